/*
 * Translates what the paper pages ask for into calls to the builders and stores of the practising
 * side. The run methods share one path: fill an options struct, call m_runs for the context, await
 * the build, and wrap the handler with startableRun. The past-paper list and the preparation of
 * the quality sets use the same context source but yield no run.
 */
#include "catalogue/papers/paper_runs.h"

#include "practice/assembly/question_database.h"
#include "practice/builders/paper_builders.h"
#include "practice/builders/quality_sets.h"
#include "practice/run/practice_type.h"
#include "practice/run/question_handler.h"

QCoro::Task<QList<PaperListData>> BuilderPaperRuns::loadPastPapers(qint64 categoryId)
{
    co_return co_await PaperBuilders::getZTiData(categoryId, m_runs());
}

RunBuild BuilderPaperRuns::buildPastPaper(qint64 paperId, qint64 categoryId, bool exam)
{
    PaperRunOptions o;
    o.paperId = paperId;
    o.categoryId = categoryId;
    // The exam flag sets two options that must agree: the practice type and isZti.
    o.type = exam ? int(PracticeType::PastPaperExam) : int(PracticeType::PastPaperPractice);
    o.isZti = exam;
    auto build = PaperBuilders::getPaperData(o, m_runs());
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

QCoro::Task<void> BuilderPaperRuns::prepareQualitySets(qint64 categoryId)
{
    co_await QualitySets::generateQualityQuestionByCategory(categoryId, m_runs());
}

RunBuild BuilderPaperRuns::buildQualitySet(QualityRunRequest r)
{
    QuestionByIdsOptions o;
    o.ids = r.ids;
    o.categoryId = r.categoryId;
    o.practiceType = int(PracticeType::Quality);
    o.name = r.name;
    // QualityCards::load looks up a card's record by the set's uuid, so the run has to carry that
    // same one for its progress to show on the card.
    o.uuid = r.uuid;
    auto build = QuestionDatabase::getQuestionByIds(o, m_runs());
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

RunBuild BuilderPaperRuns::buildQualityReport(QString uuid, qint64 categoryId)
{
    // No question ids are passed here, unlike in buildQualitySet: the uuid picks the stored run.
    ResultRunOptions o;
    o.uuid = std::move(uuid);
    o.categoryId = categoryId;
    auto build = QuestionDatabase::generateResultByUuid(std::move(o), m_runs());
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}

RunBuild BuilderPaperRuns::buildMockPaper(PaperListData paper, qint64 categoryId)
{
    MockPaperRunOptions o;
    o.paper = std::move(paper);
    o.categoryId = categoryId;
    auto build = PaperBuilders::getPaperWithPaperInfo(std::move(o), m_runs());
    QuestionHandler *run = co_await std::move(build);
    co_return startableRun(run);
}
