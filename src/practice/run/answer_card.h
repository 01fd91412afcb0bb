#pragma once
// What the small shared display parts show, decided here so the views only bind: the
// answer-card item (circle and number colours, border, the number), the lit stars of the
// difficulty display, and the tag's colours.
#include "bank/models/question_models.h"

#include <QColor>
#include <optional>

struct AnswerCardLook
{
    QColor circle;
    QColor number;
    bool border = false;      // 1-pixel border in the number's colour (the shown question)
    int label = 1;            // the number written in the circle
};

namespace AnswerCard {

enum class State { ExamAnswered, ExamOpen, Right, Wrong, Open };

// The run's judgement of the record (a case question's from its children); exam runs show an
// answered question alike whether it is right or wrong.
State state(bool isExam, const QuestionResultData &record);
// index: the running number to show as it stands; none: the question's index + 1 (1 without one).
AnswerCardLook look(bool isExam, const QuestionListData &question, const QuestionResultData &record,
                    std::optional<int> index = std::nullopt, bool isActive = false);

} // namespace AnswerCard

namespace DifficultyStars {
constexpr int count = 5;
constexpr double defaultSize = 15;
constexpr double defaultSpacing = 4;
// Star i (from 0) is lit when clamp(value - i, 0, 1) is not 0, i.e. when value > i.
bool isLit(double value, int star);
int litCount(double value);
// The value shown for a question: its level + 1 (level 0 when none).
double questionValue(const QuestionListData &question);
// The value shown for a paper card: the paper's level, 3 when none.
double paperValue(std::optional<int> level);
} // namespace DifficultyStars

