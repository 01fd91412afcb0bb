#pragma once
// One chapter of a category's chapter tree (a bank app_chapter row), and a knowledge point
// listed under it. The tree builders fill in the counts, ids and children.
#include "bank/models/model_parse.h"

#include <QList>
#include <QString>
#include <optional>

struct ChapterKnData
{
    std::optional<qint64> id; // "id"; "name" must be text or missing and is not kept

    static ChapterKnData fromJson(const Json &map);
};

struct ChapterData
{
    std::optional<QString> name;
    std::optional<qint64> parentId; // 0 for a top-level chapter
    std::optional<qint64> sort;     // order among siblings
    QList<qint64> parentIds;        // "parentIds" ("0,12,34"), zeros dropped
    std::optional<qint64> id;
    QList<ChapterKnData> list;

    // Filled by the tree builders; unset counts read as 0.
    int questionCount = 0;
    int ownCount = 0;
    int com = 0;
    int correct = 0;
    QList<qint64> chapterIds;
    QList<qint64> questionIds;
    QList<ChapterData> children;

    ChapterData() = default;
    // A chapter made directly (the result page's extra row): no parent, counts 0.
    ChapterData(QString name, qint64 id, qint64 sort) : name(std::move(name)), sort(sort), id(id) {}

    static ChapterData fromJson(const Json &map);
};
