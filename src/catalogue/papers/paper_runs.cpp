#include "catalogue/papers/paper_runs.h"

PaperRunHooks &PaperRuns::hooks()
{
    static PaperRunHooks h;
    return h;
}

PaperRunHooks PaperRuns::defaults()
{
    PaperRunHooks d;
    d.loadPastPapers = [](qint64) -> QCoro::Task<QList<PaperListData>> { co_return {}; };
    d.startPastPractice = [](qint64, qint64) -> QCoro::Task<RunStart> { co_return RunStart::NotBuilt; };
    d.startPastExam = [](qint64, qint64) -> QCoro::Task<RunStart> { co_return RunStart::NotBuilt; };
    d.prepareQualitySets = [](qint64) -> QCoro::Task<void> { co_return; };
    d.startQualitySet = [](QualityRunRequest) -> QCoro::Task<RunStart> { co_return RunStart::NotBuilt; };
    d.openQualityReport = [](QString, qint64) -> QCoro::Task<RunStart> { co_return RunStart::NotBuilt; };
    d.startMockPaper = [](PaperListData, qint64) -> QCoro::Task<RunStart> { co_return RunStart::NotBuilt; };
    return d;
}

namespace {
template <typename F>
F pick(F PaperRunHooks::*member)
{
    const F &f = PaperRuns::hooks().*member;
    return f ? f : PaperRuns::defaults().*member;
}
} // namespace

QCoro::Task<QList<PaperListData>> PaperRuns::loadPastPapers(qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::loadPastPapers);
    co_return co_await f(categoryId);
}

QCoro::Task<RunStart> PaperRuns::startPastPractice(qint64 paperId, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::startPastPractice);
    co_return co_await f(paperId, categoryId);
}

QCoro::Task<RunStart> PaperRuns::startPastExam(qint64 paperId, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::startPastExam);
    co_return co_await f(paperId, categoryId);
}

QCoro::Task<void> PaperRuns::prepareQualitySets(qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::prepareQualitySets);
    co_await f(categoryId);
}

QCoro::Task<RunStart> PaperRuns::startQualitySet(QualityRunRequest request)
{
    auto f = pick(&PaperRunHooks::startQualitySet);
    co_return co_await f(std::move(request));
}

QCoro::Task<RunStart> PaperRuns::openQualityReport(QString uuid, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::openQualityReport);
    co_return co_await f(std::move(uuid), categoryId);
}

QCoro::Task<RunStart> PaperRuns::startMockPaper(PaperListData paper, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::startMockPaper);
    co_return co_await f(std::move(paper), categoryId);
}
