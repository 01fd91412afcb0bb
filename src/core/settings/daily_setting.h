#pragma once
// The daily-practice setting, stored as preference "daily_setting".
#include "core/json.h"

#include <QString>

struct DailySetting
{
    int number = 10;              // questions in a daily set
    QString pushAt = QStringLiteral("20:00");
    bool calendarEnable = false;
    int getType = 1;              // 1 by chapter order, 2 at random including past-paper questions

    // All four keys are required with their types (ModelError otherwise).
    static DailySetting fromJson(const Json &map);
    // {"number", "pushAt", "calendarEnable", "getType"}
    Json toMap() const;
    DailySetting clone() const { return fromJson(toMap()); }
    bool operator==(const DailySetting &) const = default;
};
