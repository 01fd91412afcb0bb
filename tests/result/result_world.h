#pragma once
// Result-page tests: the sample bank of exam 101 (category 1011), a signed-in snapshot whose
// outbox only records (so a run's answers have not reached the snapshot when the page reads),
// and runs built from the bank's questions with the run engine.
#include "../practice_builders/builder_fixture.h"

#include "bank/query/question_queries.h"
#include "core/nav/navigator.h"
#include "core/ui/loading_manager.h"
#include "core/ui/overlay_manager.h"
#include "practice/assembly/question_database.h"
#include "app/startup/app_context.h"
#include "practice/run/question_handler.h"

#include <QPointer>

// A run stays alive while a page holds it (its question page, its result page, the result page
// under an analysis run): one freed under its page fails here instead of being read once gone.
#define QVERIFY_RUN_HELD(run) \
    QVERIFY2(!(run).isNull(), "a run stays alive while a page holds it: " #run " was freed under its page")

namespace testsupport {

constexpr qint64 resultCategory = 1011;

struct ResultWorld : AppBuilderWorld
{
    QList<QPointer<QuestionHandler>> runs;

    // The application's pages, dialogs, settings, categories and preferences: the result page
    // tests drive the real navigator and the pages read the process's stores.
    std::shared_ptr<const RunContext> app = AppContext::standard()->runs;

    ResultWorld() : AppBuilderWorld(101, resultCategory) { Navigator::instance()->clear(); }

    // The application's run context on this world's clock, ids and seed, with the stores' sink.
    RunContext context() const
    {
        RunContext c = *app;
        c.environment = fakes.environment;
        c.records = std::make_shared<StoresRecordSink>();
        return c;
    }
    ~ResultWorld()
    {
        OverlayManager::instance()->reset();
        LoadingManager::hide();
        Navigator::instance()->clear();
        for (const QPointer<QuestionHandler> &run : runs)
            if (run && !run->isEntered())
                delete run.data();
    }

    QList<QuestionListData> chapterQuestions(qint64 chapterId) const
    {
        return QuestionQueries::getByChapterIds(*bank, {chapterId}, resultCategory);
    }

    // A run of those questions; groups by type, in ascending type unless told otherwise.
    // Held by a guarded pointer: a run freed early reads as null (QVERIFY_RUN_HELD), not as freed memory.
    QPointer<QuestionHandler> makeRun(QuestionDetailData header, const QList<QuestionListData> &questions,
                             EarlierAnswers earlier = {}, bool sortGroups = true)
    {
        header.groups = QuestionDatabase::groupByType(questions, sortGroups);
        QuestionHandler *run = awaitTask(QuestionDatabase::handOver(std::move(header), std::move(earlier), context()));
        runs.append(run);
        return run;
    }

    static QuestionDetailData header(int practiceType, bool isZti = false)
    {
        QuestionDetailData h(resultCategory, isZti, QStringLiteral("测试练习"), practiceType);
        h.id = QStringLiteral("finished-run");
        h.isSave = false;
        return h;
    }

    // Answers question i of the run (for a case question: its children, first right, the rest
    // wrong, and its own record judged from them as the run keeps it).
    static void give(QuestionHandler *run, int i, bool right)
    {
        QuestionResultData *r = run->resultAt(i);
        if (r->type == QuestionType::Case && !r->subList.isEmpty()) {
            for (int k = 0; k < r->subList.size(); ++k)
                run->childResultAt(i, k)->result = k == 0;
            r->result = RunScoring::caseResult(*r);
        } else {
            r->result = right;
            r->checked = QStringList{QStringLiteral("A")};
        }
        run->notifyAnswerChanged(i);
    }

    // The route shown and its "handler".
    static QuestionHandler *shownRun()
    {
        return qobject_cast<QuestionHandler *>(
            Navigator::instance()->currentArguments().value(QStringLiteral("handler")).value<QObject *>());
    }
};

} // namespace testsupport
