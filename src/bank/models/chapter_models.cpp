/*
 * Builds chapters from decoded maps. A list entry that is no map, or holds a wrongly typed id or
 * name, throws and so rejects the whole chapter.
 */
#include "bank/models/chapter_models.h"

using namespace bankjson;

ChapterKnData ChapterKnData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("knowledge point: expected a map");
    ChapterKnData k;
    k.id = optInt(map, "id");
    checkText(map, "name");
    return k;
}

ChapterData ChapterData::fromJson(const Json &map)
{
    if (!map.is_object())
        throw BankModelError("chapter: expected a map");
    ChapterData c;
    c.name = optText(map, "name");
    c.parentId = optInt(map, "parentId");
    c.sort = optInt(map, "sort");
    // "0,12,34" gives {12, 34}; a piece that does not parse arrives as 0 and is dropped too.
    for (qint64 p : textIntList(map, "parentIds"))
        if (p != 0)
            c.parentIds.append(p);
    c.id = optInt(map, "id");
    if (const Json *l = json::find(map, "list"); l && l->is_array())
        for (const Json &m : *l)
            c.list.append(ChapterKnData::fromJson(m));
    return c;
}
