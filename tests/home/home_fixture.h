#pragma once
// The signed-in state the home page is drawn on: two exams in two groups (and one without a
// group), the current exam's three categories with their belong totals and feature flags.
#include "core/models/app_state.h"
#include "core/settings/setting_provider.h"
#include "progress/stores/paper_database.h"

#include <QDate>
#include <QDateTime>

namespace homefixture {

inline CategoryListData category(qint64 id, const QString &name, std::optional<std::map<int, qint64>> totals,
                                 bool quality, bool zti, bool topError, bool secret)
{
    CategoryListData c;
    c.id = id;
    c.name = name;
    c.title = name + QStringLiteral("（全科）");
    c.belongTotals = std::move(totals);
    c.enableQuality = quality;
    c.enableZti = zti;
    c.enableTopError = topError;
    c.enableSecret = secret;
    return c;
}

inline ExamListData exam(qint64 id, const QString &title, std::optional<QString> group, QList<CategoryListData> cats = {})
{
    ExamListData e;
    e.id = id;
    e.title = title;
    e.sort = id;
    e.catName = std::move(group);
    e.cats = std::move(cats);
    return e;
}

// Exam 101 "一级建造师（建筑工程）" with
//   1011 建设工程经济: totals {0: 6, 1: 5, 2: 2}, every feature
//   1012 建设工程法规: totals {0: 20, 2: 10}, no feature
//   1013 建筑工程实务: no totals (no question in the bank), zti only
inline void signIn()
{
    const QList<CategoryListData> cats{
        category(1011, QStringLiteral("建设工程经济"), std::map<int, qint64>{{0, 6}, {1, 5}, {2, 2}}, true, true, true, true),
        category(1012, QStringLiteral("建设工程法规"), std::map<int, qint64>{{0, 20}, {2, 10}}, false, false, false, false),
        category(1013, QStringLiteral("建筑工程实务"), std::nullopt, false, true, false, false),
    };
    const ExamListData current = exam(101, QStringLiteral("一级建造师（建筑工程）"), QStringLiteral("建造师"), cats);
    const QList<ExamListData> all{
        current,
        exam(102, QStringLiteral("二级建造师（市政公用工程）"), QStringLiteral("建造师")),
        exam(201, QStringLiteral("一级造价工程师"), QStringLiteral("造价工程师")),
        exam(901, QStringLiteral("未分组考试"), std::nullopt),
    };
    AppState &s = AppState::instance();
    UserInfoData user;
    user.userId = 7;
    user.examId = 101;
    s.setUserInfo(user);
    s.setExamLists({current}, all, {{QStringLiteral("建造师"), {all[0], all[1]}}, {QStringLiteral("造价工程师"), {all[2]}}});
    s.setCurrExam(current);
    s.setCurrCategoryList(cats);
    s.setCurrCategoryId(1011);
}

inline Paper dailyRun(const QString &uuid, const QDate &day, qint64 total, qint64 success, qint64 error)
{
    Paper p;
    p.uuid = uuid;
    p.type = 1;
    p.total = total;
    p.success = success;
    p.error = error;
    p.createdAt = QDateTime(day, QTime(8, 0));
    p.completeAt = QDateTime(day, QTime(0, 0));
    return p;
}

inline void setDaily(int number, int getType)
{
    DailySetting d;
    d.number = number;
    d.getType = getType;
    SettingProvider::instance().saveDailySetting(d);
}

} // namespace homefixture
