#pragma once
// Answers a run the way its pages do: choices with the right letters, typed answers written and
// judged "已掌握", case questions child by child.
#include "bank/models/question_models.h"
#include "practice/run/question_handler.h"

#include <optional>

namespace testsupport {

// Answers the question (or the case question's child); false when it takes no answer or
// already has one.
inline bool answerOne(QuestionHandler *run, int index, std::optional<int> child)
{
    if (!run->takesAnswers(index, child))
        return false;
    const QuestionResultData *r = child ? run->childResultAt(index, *child) : run->resultAt(index);
    if (!r || r->result)
        return false;
    const QuestionListData &top = run->questionList().at(index);
    const QuestionListData &q = child ? top.subList.at(*child) : top;
    QuestionHandler::Answer a;
    if (QuestionType::hasOptions(q.typeOr(0)) && !q.optionList.isEmpty()) {
        a.checked = r->rightList;
    } else {
        run->setAnswerText(index, child, QStringLiteral("按规范作答"));
        a.mastered = true;
    }
    return run->answer(index, child, a).taken;
}

// Answers the answerable questions of the run, at most limit of them (none: all); the number
// answered.
inline int answerAll(QuestionHandler *run, std::optional<int> limit = std::nullopt)
{
    int n = 0;
    for (int i = 0; i < run->questionList().size(); ++i) {
        if (limit && n >= *limit)
            break;
        const QuestionListData &q = run->questionList().at(i);
        if (q.typeOr(0) == QuestionType::Case)
            for (int c = 0; c < q.subList.size(); ++c)
                n += answerOne(run, i, c) ? 1 : 0;
        else
            n += answerOne(run, i, std::nullopt) ? 1 : 0;
    }
    return n;
}

} // namespace testsupport
