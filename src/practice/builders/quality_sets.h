#pragma once
// The high-frequency sets of a category: sets of up to 100 question ids, stored once per
// category in the preference "quality_question_ids_<category id>" (one JSON text
// {"uuid","ids"} per set) and later only topped up towards 100 ids.
#include "practice/run/run_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <utility>

struct QualitySet
{
    QString uuid;        // the set's run id
    QList<qint64> ids;   // question ids, at most 100
};

class QualitySets
{
public:
    // Builds the sets when none are stored, otherwise tops up the short ones. Always true.
    static QCoro::Task<bool> generateQualityQuestionByCategory(qint64 categoryId, RunContext context);

    // The sets stored in prefs, in order; a malformed entry is skipped.
    static QList<QualitySet> storedSets(const Preferences &prefs, qint64 categoryId);
    // Replaces the stored sets (e.g. a set restarted with a new uuid).
    static void storeSets(Preferences &prefs, qint64 categoryId, const QList<QualitySet> &sets);
    static QString prefKey(qint64 categoryId);

    // Set arithmetic, in whole numbers: how many sets a number of picked questions makes
    // (picked / 100, halves up: 249 make 2, 250 make 3, 49 none), and how many of a chapter's
    // n candidates are picked when the category files `filed` questions in chapters
    // (ceil(n x 0.4) up to 1000 questions, else ceil(n x 700 / filed)).
    static int setCount(qint64 picked);
    // The picked questions (question id, type) dealt into `sets` sets: each set takes, type by
    // type in order of first appearance, the next ceil(type count / sets) questions of that
    // type, keeps the first 100 of them, and fills up to 100 with the first questions still
    // left (which stay available to later sets).
    static QList<QList<qint64>> splitIntoSets(const QList<std::pair<qint64, int>> &picked, int sets);
    static qint64 chapterShare(qint64 n, qint64 filed);
};
