#pragma once
// The view-only runs the result page opens for the analysis of a finished run ("错题解析",
// "全部解析", a tap on the answer card): the given questions read afresh from the bank, grouped
// by ascending question type, showing the answers the finished run holds in memory, so they
// never depend on its records having reached the snapshot yet.
#include "practice/result/finished_run.h"
#include "practice/run/question_handler.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

namespace AnalysisRun {

// The finished run's answers of the given questions as earlier answers of the new run: keyed
// by question id, and the answers of case children by the child's data id. Layout the new run
// makes itself (correct letters, child list) is left out.
EarlierAnswers answersFor(const FinishedRun &run, const QList<qint64> &questionIds);

// The header of a view-only answer-analysis run (practice type 7) in the finished run's category.
QuestionDetailData header(const FinishedRun &run);

// The view-only run of those questions (in the order given, grouped by ascending type), or
// nullptr when none of them is in the bank. The caller enters it or discards it.
QCoro::Task<QuestionHandler *> build(FinishedRun run, QList<qint64> questionIds, RunContext context);

// Where the new run opens: at the question with that id (its order is by type, not the
// finished run's), else at its first question.
int openingIndex(const QList<QuestionListData> &newRunQuestions, std::optional<qint64> questionId);

} // namespace AnalysisRun
