#pragma once
// One category (subject) of an exam, with its paper layout and question groups.
#include "core/json.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <map>
#include <optional>

// One question group of a paper: all questions of one question type.
struct PaperGroupData
{
    double score = 0;    // "questionScore": score of each question of the group
    int qType = 0;       // "qtype": question type
    int total = 0;       // "questionTotal"
    QString name;        // "groupName" (text form, "null" when missing)
    QString desc;        // "groupDesc" (text form)

    // Lenient; never throws.
    static PaperGroupData fromJson(const Json &map);
    // {"questionScore", "questionTotal", "groupName", "groupDesc", "qtype"}
    Json toMap() const;
    QVariantMap toVariantMap() const;
};

// A category's paper layout: the template of a full paper and of generated papers.
struct PaperTypeData
{
    double score = 0;        // "score"
    int choiceType = 0;      // "choiceType": how wrong multiple-choice answers are scored
    double choiceScore = 0;  // "choiceScore"
    int answerTime = 30;     // "answerTime", minutes
    int total = 0;           // "total"
    QList<PaperGroupData> groupList; // "group"

    // Lenient fields; throws ModelError when "group" is not a list of objects.
    static PaperTypeData fromJson(const Json &map);
    Json toJson() const;
    QVariantMap toVariantMap() const;
};

struct CategoryListData
{
    QString title;
    qint64 id = 0;
    QString name;
    // Question totals by belong value; none until the bank has been counted (keys 0 and 2 are
    // present once filled).
    std::optional<std::map<int, qint64>> belongTotals;
    bool enableTopError = false;
    bool enableZti = false;
    bool enableSecret = false;
    bool enableQuality = false;
    PaperTypeData questionType; // "questionType", a JSON text
    bool isPublic = false;

    // Throws ModelError on a broken strict rule (title, id, name, questionType).
    static CategoryListData fromJson(const Json &map);
    // The service's form ("questionType" as JSON text); belong totals are not part of it.
    Json toJson() const;
    // For views: id, title, name, the flags, isPublic, belongTotals ({"0": n, ...}), questionType.
    QVariantMap toVariantMap() const;
    // Total of the given belong values (0 when not counted).
    qint64 belongTotal(std::initializer_list<int> belongs) const;
};
