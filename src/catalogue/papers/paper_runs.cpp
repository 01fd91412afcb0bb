#include "catalogue/papers/paper_runs.h"

#include "practice/assembly/question_database.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"
#include "practice/run/question_handler.h"

PaperRunHooks &PaperRuns::hooks()
{
    static PaperRunHooks h;
    return h;
}

namespace {

QCoro::Task<QList<PaperListData>> pastPapers(qint64 categoryId)
{
    co_return co_await PaperBuilders::getZTiData(categoryId);
}

RunBuild pastPaper(qint64 paperId, qint64 categoryId, bool exam)
{
    PaperRunOptions o;
    o.paperId = paperId;
    o.categoryId = categoryId;
    o.type = exam ? int(PracticeType::PastPaperExam) : int(PracticeType::PastPaperPractice);
    o.isZti = exam;
    auto build = PaperBuilders::getPaperData(o);
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

QCoro::Task<void> prepareSets(qint64 categoryId)
{
    co_await QualitySets::generateQualityQuestionByCategory(categoryId);
}

RunBuild qualitySet(QualityRunRequest r)
{
    QuestionByIdsOptions o;
    o.ids = r.ids;
    o.categoryId = r.categoryId;
    o.practiceType = int(PracticeType::Quality);
    o.name = r.name;
    o.uuid = r.uuid;
    auto build = QuestionDatabase::getQuestionByIds(o);
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

RunBuild qualityReport(QString uuid, qint64 categoryId)
{
    auto build = QuestionDatabase::generateResultByUuid(uuid, categoryId);
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

RunBuild mockPaper(PaperListData paper, qint64 categoryId)
{
    auto build = PaperBuilders::getPaperWithPaperInfo(paper, categoryId);
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

template <typename F>
F pick(F PaperRunHooks::*member)
{
    const F &f = PaperRuns::hooks().*member;
    return f ? f : PaperRuns::defaults().*member;
}

} // namespace

PaperRunHooks PaperRuns::defaults()
{
    PaperRunHooks d;
    d.loadPastPapers = &pastPapers;
    d.buildPastPaper = &pastPaper;
    d.prepareQualitySets = &prepareSets;
    d.buildQualitySet = &qualitySet;
    d.buildQualityReport = &qualityReport;
    d.buildMockPaper = &mockPaper;
    return d;
}

QCoro::Task<QList<PaperListData>> PaperRuns::loadPastPapers(qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::loadPastPapers);
    co_return co_await f(categoryId);
}

RunBuild PaperRuns::buildPastPaper(qint64 paperId, qint64 categoryId, bool exam)
{
    auto f = pick(&PaperRunHooks::buildPastPaper);
    co_return co_await f(paperId, categoryId, exam);
}

QCoro::Task<void> PaperRuns::prepareQualitySets(qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::prepareQualitySets);
    co_await f(categoryId);
}

RunBuild PaperRuns::buildQualitySet(QualityRunRequest request)
{
    auto f = pick(&PaperRunHooks::buildQualitySet);
    auto task = f(std::move(request));
    co_return co_await std::move(task);
}

RunBuild PaperRuns::buildQualityReport(QString uuid, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::buildQualityReport);
    auto task = f(std::move(uuid), categoryId);
    co_return co_await std::move(task);
}

RunBuild PaperRuns::buildMockPaper(PaperListData paper, qint64 categoryId)
{
    auto f = pick(&PaperRunHooks::buildMockPaper);
    auto task = f(std::move(paper), categoryId);
    co_return co_await std::move(task);
}
