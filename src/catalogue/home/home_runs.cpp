#include "catalogue/home/home_runs.h"

#include "practice/builders/chapter_builders.h"
#include "practice/run/question_handler.h"
#include "practice/run/run_ticker.h"

#include <QPointer>

namespace {

class HandlerRun final : public StartableRun
{
public:
    explicit HandlerRun(BuiltRun run)
        : m_run(std::move(run))
        , m_handler(&*m_run)
    {
    }
    QList<std::optional<qint64>> questionDataIds() const override
    {
        QList<std::optional<qint64>> ids;
        if (m_handler)
            for (const QuestionListData &q : m_handler->questionList())
                ids.append(q.dataId);
        return ids;
    }
    std::optional<int> sortType() const override
    {
        return m_handler ? m_handler->questionDetail().sortType : std::nullopt;
    }
    void discard() override
    {
        if (m_handler)
            m_handler->discard();
    }
    bool enterQuestionPage(int index) override
    {
        return m_handler && m_handler->enterQuestionPage(index);
    }

private:
    BuiltRun m_run;
    QPointer<QuestionHandler> m_handler;
};

} // namespace

std::unique_ptr<StartableRun> HomeRuns::wrap(BuiltRun run)
{
    if (!run)
        return nullptr;
    return std::make_unique<HandlerRun>(std::move(run));
}

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::dailySet(qint64 categoryId)
{
    co_return wrap(co_await ChapterBuilders::getDailyQuestionByCategory(categoryId));
}

QCoro::Task<std::unique_ptr<StartableRun>> HomeRuns::smartPaper(SmartPaperOptions options)
{
    co_return wrap(co_await PaperBuilders::getUTiData(options));
}

// Fallback definitions of the run's QML entry points, kept beside the home page's use of the
// run so that the application links. Weak: the run's own definitions take their place.
__attribute__((weak)) void QuestionHandler::requestSubmit(const QString &route)
{
    handleSubmit(route.isEmpty() ? std::nullopt : std::optional<QString>(route));
}

__attribute__((weak)) void QuestionHandler::requestBack(const QString &route)
{
    handleback(route.isEmpty() ? std::nullopt : std::optional<QString>(route));
}

__attribute__((weak)) void QuestionHandler::pauseTimer()
{
    if (RunTicker *t = timer())
        t->pause();
}

__attribute__((weak)) void QuestionHandler::resumeTimer()
{
    if (RunTicker *t = timer())
        t->start();
}
