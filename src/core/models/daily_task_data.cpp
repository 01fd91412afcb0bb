/*
 * Converts a daily task to and from its JSON object, with strict numbers but a tolerant list of
 * sub-chapters.
 */
#include "core/models/daily_task_data.h"

#include "core/models/model_parse.h"

using namespace modelparse;

DailyTaskData DailyTaskData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw ModelError(QStringLiteral("a daily task must be an object"));
    DailyTaskData t;
    t.chapterId = strictInt(map, "chapterId");
    if (const Json *ids = value(map, "subIds")) {
        if (!ids->is_array())
            fail("subIds", "a list");
        for (const auto &e : *ids) {
            // Entries that are no integer text are skipped without an error: [5, "6", 7.0, null]
            // gives 5 and 6. Order and duplicates are kept.
            if (auto n = parseInt(textForm(&e)))
                t.subIds.append(*n);
        }
    }
    t.sort = strictInt(map, "sort");
    t.parentSort = strictInt(map, "parentSort");
    return t;
}

Json DailyTaskData::toMap() const
{
    Json j = Json::object();
    j["chapterId"] = chapterId;
    Json ids = Json::array();
    for (qint64 id : subIds)
        ids.push_back(id);
    j["subIds"] = ids;
    j["sort"] = sort;
    j["parentSort"] = parentSort;
    return j;
}
