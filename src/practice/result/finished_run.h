#pragma once
// What the result page reads of a finished run, and the four classes of answer it counts by.
// Built from the run at every use; the run itself stays the owner of its lists.
#include "bank/models/question_models.h"
#include "practice/run/run_scoring.h"

#include <QList>
#include <optional>

class QuestionHandler;

struct FinishedRun
{
    // The run's header, lists, mode and time as they stand now.
    static FinishedRun of(const QuestionHandler &run);

    QuestionDetailData detail;
    QList<QuestionListData> questionList;  // top-level questions in run order
    QList<QuestionResultData> resultList;  // parallel to questionList
    bool isExam = false;
    int usedSec = 0;
};

namespace AnswerClass {

// The result an answer counts with: the run's judgement of it (a case question's from its
// children; a restored one whose children were not restored keeps its own result).
inline std::optional<bool> effectiveResult(const QuestionResultData &r) { return RunScoring::judgement(r); }

// A type introduction is not a question: it is never answered, right, wrong or unanswered.
inline bool isQuestion(const QuestionResultData &r) { return RunScoring::isQuestion(r); }

inline bool answeredInRun(const QuestionResultData &r)
{
    return isQuestion(r) && !r.isHistory && effectiveResult(r).has_value();
}
inline bool rightInRun(const QuestionResultData &r)
{
    return isQuestion(r) && !r.isHistory && effectiveResult(r) == std::optional<bool>(true);
}
inline bool wrongInRun(const QuestionResultData &r)
{
    return isQuestion(r) && !r.isHistory && effectiveResult(r) == std::optional<bool>(false);
}
inline bool unanswered(const QuestionResultData &r)
{
    return isQuestion(r) && !effectiveResult(r).has_value();
}

} // namespace AnswerClass
