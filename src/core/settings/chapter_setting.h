#pragma once
// The chapter-practice setting of one category; the settings provider keeps one per category in
// preference "chapter_setting".
#include "core/json.h"

#include <QList>

struct ChapterSetting
{
    bool topicSort = false;  // order each question-type group by test-point name
    int getType = 1;         // 1 by question type, 2 unanswered questions first
    QList<int> typeList;     // question types to practise; empty = all

    // "topicSort" (boolean) and "getType" (integer) are required; "typeList", when present, is a
    // list whose elements are integers or integer texts. ModelError otherwise.
    static ChapterSetting fromJson(const Json &map);
    // {"topicSort", "getType", "typeList"}
    Json toMap() const;
    // An independent copy (value semantics already keep the default untouched).
    ChapterSetting clone() const { return fromJson(toMap()); }
    bool operator==(const ChapterSetting &) const = default;
};
