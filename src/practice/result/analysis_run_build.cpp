// Kept apart from the pure steps of analysis_run.cpp: this one reaches the bank and the run.
#include "practice/result/analysis_run.h"

#include "bank/query/question_queries.h"
#include "practice/assembly/question_database.h"

namespace AnalysisRun {

QCoro::Task<QuestionHandler *> build(FinishedRun run, QList<qint64> questionIds, RunContext context)
{
    QuestionDetailData detail = header(run);
    QList<QuestionListData> questions;
    if (!questionIds.isEmpty()) {
        BankHandle db = co_await QuestionDatabase::bank();
        questions = QuestionQueries::getByIds(*db, questionIds, run.detail.categoryId);
    }
    if (questions.isEmpty())
        co_return nullptr;
    detail.groups = QuestionDatabase::groupByType(questions, true);
    // The task is made outside the co_await: GCC 12 destroys temporaries of such a call twice.
    EarlierAnswers answers = answersFor(run, questionIds);
    auto task = QuestionDatabase::handOver(std::move(detail), std::move(answers), std::move(context));
    co_return co_await std::move(task);
}

} // namespace AnalysisRun
