#pragma once
// Runs shaped like an exam paper, group by group with a score on every question: a past paper
// as practice (type 3) or exam (type 4), a pre-exam mock paper (type 17), the smart paper
// (type 5); and the past-paper list with the user's progress and participant counts.
#include "core/models/paper_list_data.h"
#include "practice/builders/built_run.h"
#include "practice/run/run_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

struct PaperRunOptions
{
    qint64 paperId = 0;
    qint64 categoryId = 0;
    int type = 3;        // 3 practice, 4 exam
    bool isZti = false;  // exam run: timed, no earlier answers, no paper record
};

// A mock paper whose record came from the service, in a category.
struct MockPaperRunOptions
{
    PaperListData paper;
    qint64 categoryId = 0;
};

// The smart paper's choices, in the dialog's order.
struct SmartPaperOptions
{
    qint64 categoryId = 0;
    bool wrongFirst = false;      // up to 10 wrongly answered questions first
    int level = 0;                // 0 random, 1 easy, 2 medium, 3 hard
    bool randOption = false;      // shuffle the options
    bool showAnalysis = false;    // show the analysis while answering
    bool unansweredFirst = false; // up to 15 never answered questions first
    int pastPaperShare = 0;       // percent of each group taken from past papers
};

class PaperBuilders
{
public:
    // A past paper of the bank. Practice restores its past-paper history; the exam run starts
    // empty. Nothing when the bank has no such paper; a paper without questions gives groups
    // without questions.
    static QCoro::Task<BuiltRun> getPaperData(PaperRunOptions options, RunContext context);
    // A mock paper whose record came from the service: an exam run of practice type 17.
    static QCoro::Task<BuiltRun> getPaperWithPaperInfo(MockPaperRunOptions options, RunContext context);
    // Composed from the category's paper layout; nothing when a group cannot be filled.
    static QCoro::Task<BuiltRun> getUTiData(SmartPaperOptions options, RunContext context);

    // The category's past papers, newest year first, with total (question count), doneCount
    // (answered in past-paper practice), com (participant count, seeded 5000-9999) and
    // lastScore (latest exam run) filled in.
    static QCoro::Task<QList<PaperListData>> getZTiData(qint64 categoryId, RunContext context);

    // Preference key of a paper's participant counter.
    static QString participantKey(qint64 paperId);
};
