/*
 * Maps an answer record to its look on the answer card and a difficulty value to lit stars. look()
 * asks state() first and picks the colours from it; the active border and the label do not depend
 * on the state.
 */
#include "practice/run/answer_card.h"

#include "core/ui/basic_theme.h"
#include "practice/run/run_scoring.h"

#include <algorithm>

namespace AnswerCard {

State state(bool isExam, const QuestionResultData &record)
{
    const std::optional<bool> result = RunScoring::judgement(record);
    // In an exam a judged answer only shows as answered, so the card does not reveal whether it is
    // right.
    if (isExam)
        return result.has_value() ? State::ExamAnswered : State::ExamOpen;
    if (!result.has_value())
        return State::Open;
    return *result ? State::Right : State::Wrong;
}

AnswerCardLook look(bool isExam, const QuestionListData &question, const QuestionResultData &record,
                    std::optional<int> index, bool isActive)
{
    AnswerCardLook l;
    switch (state(isExam, record)) {
    case State::ExamAnswered:
        l.circle = BasicTheme::primaryBgColor();
        l.number = BasicTheme::primaryColor();
        break;
    case State::Right:
        l.circle = BasicTheme::successBgColor();
        l.number = BasicTheme::successColor();
        break;
    case State::Wrong:
        l.circle = BasicTheme::errorBgColor();
        l.number = BasicTheme::errorColor();
        break;
    case State::ExamOpen:
    case State::Open:
        l.circle = BasicTheme::basicBgColor();
        l.number = BasicTheme::basicColor();
        break;
    }
    l.border = isActive;
    // A given index is shown as it is, while the question's own index counts from 0: 4 is shown as
    // 5.
    l.label = index ? *index : (question.index ? *question.index + 1 : 1);
    return l;
}

} // namespace AnswerCard

namespace DifficultyStars {

// Stars count from 0, and a partly covered star is lit too: 2.5 lights stars 0, 1 and 2.
bool isLit(double value, int star) { return std::clamp(value - star, 0.0, 1.0) != 0.0; }

int litCount(double value)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += isLit(value, i) ? 1 : 0;
    return n;
}

// Levels of questions start at 0, so level 2 gives 3 and a missing level gives 1.
double questionValue(const QuestionListData &question) { return question.level.value_or(0) + 1; }

double paperValue(std::optional<int> level) { return level.value_or(3); }

} // namespace DifficultyStars

