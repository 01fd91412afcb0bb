#pragma once
// One past paper or mock paper, from a paper row of the bank or a paper map of the service.
#include "core/json.h"
#include "core/models/category_list_data.h"

#include <QList>
#include <QString>
#include <optional>

struct PaperListData
{
    std::optional<QString> name;
    std::optional<QString> remark;
    std::optional<qint64> id;
    std::optional<qint64> com;        // how many people have done the paper
    qint64 total = 0;                 // number of questions (required)
    qint64 doneCount = 0;             // filled by the paper lists
    std::optional<qint64> paperYear;
    std::optional<qint64> categoryId;
    std::optional<qint64> examId;
    std::optional<qint64> answerTime; // minutes
    double paperScore = 0;
    std::optional<double> lastScore;  // filled by the mock-paper page
    std::optional<qint64> level;
    qint64 status = 0;                // required
    QList<PaperGroupData> groupList;  // "groupList", a JSON text of a list of objects

    // Throws ModelError on a broken strict rule.
    static PaperListData fromJson(const Json &map);
    QVariantMap toVariantMap() const;
};
