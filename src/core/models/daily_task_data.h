#pragma once
// One daily-practice task: a chapter and the chapters its questions are drawn from. Stored as
// the JSON text of toMap() in the string list "daily_task_list_" + category id.
#include "core/json.h"

#include <QList>

struct DailyTaskData
{
    qint64 chapterId = 0;
    QList<qint64> subIds;
    qint64 sort = 0;
    qint64 parentSort = 0;

    // Throws ModelError when chapterId, sort or parentSort is missing or no integer.
    static DailyTaskData fromJson(const Json &map);
    // {"chapterId", "subIds", "sort", "parentSort"}
    Json toMap() const;
    bool operator==(const DailyTaskData &) const = default;
};
