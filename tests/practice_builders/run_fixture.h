#pragma once
// Builder tests that make runs: waits for a builder and discards its run at the end.
#include "builder_fixture.h"

#include "practice/run/question_handler.h"

namespace testsupport {

// The question ids of a run's top-level questions, in the run's order.
inline QList<qint64> runIds(const QuestionHandler *run)
{
    return idsOf(run->questionList());
}

struct RunWorld : BuilderWorld
{
    QList<QPointer<QuestionHandler>> runs;

    explicit RunWorld(int examId = 101, qint64 categoryId = 1011) : BuilderWorld(examId, categoryId) {}
    RunWorld(const QString &bankFile, int examId, qint64 categoryId) : BuilderWorld(bankFile, examId, categoryId) {}
    ~RunWorld()
    {
        for (const auto &r : runs)
            if (r)
                r->discard();
    }

    QuestionHandler *take(QCoro::Task<QuestionHandler *> &&task)
    {
        QuestionHandler *run = awaitTask(std::move(task));
        if (run)
            runs.append(run);
        return run;
    }
};

// The same for the tests of the application's pages and loaders, with fresh process stores
// (made after the world, in its data folder).
struct AppRunWorld : RunWorld
{
    FreshAppStores appStores;

    explicit AppRunWorld(int examId = 101, qint64 categoryId = 1011) : RunWorld(examId, categoryId), appStores(categoryId) {}
    AppRunWorld(const QString &bankFile, int examId, qint64 categoryId)
        : RunWorld(bankFile, examId, categoryId), appStores(categoryId)
    {
    }
};

} // namespace testsupport
