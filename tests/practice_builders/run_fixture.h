#pragma once
// Builder tests that make runs: waits for a builder and discards its run at the end.
#include "builder_fixture.h"

#include "practice/run/question_handler.h"

namespace testsupport {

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
        QuestionHandler *run = QCoro::waitFor(std::move(task));
        if (run)
            runs.append(run);
        return run;
    }
};

// The same for the tests of the application's pages and loaders, with fresh process stores.
struct AppRunWorld : FreshAppStores, RunWorld
{
    explicit AppRunWorld(int examId = 101, qint64 categoryId = 1011) : FreshAppStores(categoryId), RunWorld(examId, categoryId) {}
    AppRunWorld(const QString &bankFile, int examId, qint64 categoryId)
        : FreshAppStores(categoryId), RunWorld(bankFile, examId, categoryId)
    {
    }
};

} // namespace testsupport
