#pragma once
// Chapter practice (practice type 2) and the daily set (practice type 1) of a category.
#include "practice/builders/built_run.h"
#include "practice/run/run_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class Preferences;

struct ChapterRunOptions
{
    QList<qint64> chapterIds; // the chapter's own id and those of its sub-chapters
    qint64 categoryId = 0;
    qint64 chapterId = 0;
    QString chapterName;
    int total = 0;            // the chapter's question total, shown in the header
};

// The daily set of a category (its options are the category's daily setting, in the context).
struct DailyRunOptions
{
    qint64 categoryId = 0;
};

class ChapterBuilders
{
public:
    // The chapters' questions shaped by the category's chapter setting (types, test-point
    // order, unanswered-first), with the chapter-practice history restored. Never nothing: an
    // empty chapter gives a run without groups.
    static QCoro::Task<BuiltRun> getQuestionByChapters(ChapterRunOptions options, RunContext context);

    // Today's daily set again (same UUID, questions and answers) or a new one, chapter by
    // chapter from the stored task list or at random per the daily setting. Nothing when the
    // category is unknown or no question was found. The run trims the task list when it is
    // scored (finishDailySet).
    static QCoro::Task<BuiltRun> getDailyQuestionByCategory(DailyRunOptions options, RunContext context);

    // Preference key of the daily task list of a category.
    static QString taskListKey(qint64 categoryId);

    // The end of a daily set in prefs: once every question is answered, more than 80 % of them
    // right removes the set's chapter from the task list (entries this version cannot read stay
    // as they are), and the set's resume position goes. Nothing while questions are left.
    static void finishDailySet(Preferences &prefs, qint64 categoryId, std::optional<qint64> chapterId,
                               const RunScore &score, bool complete);
};
