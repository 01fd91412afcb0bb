/*
 * Builds the count and filing structs from JSON maps, the list form passing each element to
 * TypeData::fromJson, so one element that is not a map fails the whole list.
 */
#include "bank/models/topic_models.h"

using namespace bankjson;

TypeData TypeData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("type count: expected a map");
    TypeData t;
    // An absent type stays unset instead of becoming 0, which keeps it apart from a real type 0.
    if (auto v = optInt(map, "type"))
        t.type = int(*v);
    t.total = optInt(map, "total").value_or(0);
    t.com = optInt(map, "com").value_or(0);
    (void)optInt(map, "success");
    return t;
}

TypeListData TypeListData::fromJson(const Json &map)
{
    TypeListData l;
    const Json *data = json::find(map, "data");
    // A missing or null list gives an empty result, not an error.
    if (!data || data->is_null())
        return l;
    if (!data->is_array())
        fail("data", "expected a list");
    for (const Json &m : *data)
        l.data.append(TypeData::fromJson(m));
    return l;
}

QuestionTopicData QuestionTopicData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("test point: expected a map");
    QuestionTopicData t;
    t.questionId = reqInt(map, "questionId");
    t.topicId = reqInt(map, "topicId");
    t.topicName = reqText(map, "topicName");
    return t;
}
