#pragma once
// Scoring of a handed-in run: the score with partial credit for multiple and indefinite choice
// answers, and the right and wrong counts. Pure functions of the run's lists and header.
#include "bank/models/question_models.h"

#include <QList>
#include <QString>
#include <QStringList>

struct RunScore
{
    double score = 0.0;
    int success = 0; // right answers (a partially credited answer counts as wrong)
    int error = 0;   // wrong answers
    int answered() const { return success + error; }
};

namespace RunScoring {

// The credit of a wrong multiple or indefinite choice answer whose every ticked letter is one
// of the correct ones (compared in the letters as shown, so shuffled options score alike);
// 0 when a ticked letter is not correct or nothing is ticked.
//   choiceType 1: ticked x choiceScore; reaching or above the question's score: score - choiceScore
//   choiceType 2: choiceScore when at least two letters are ticked
//   choiceType 3: score / correct letters x ticked letters
double partialCredit(const QStringList &checked, const QStringList &rightLetters, std::optional<int> choiceType,
                     std::optional<double> choiceScore, std::optional<double> questionScore);

// The result of a case question judged from its children: none while no child is answered,
// true when every child is answered right, false otherwise. A case without children keeps its
// own record's result.
std::optional<bool> caseResult(const QuestionResultData &record);
// The score a case question earns: the sum over its children answered right (their score,
// 0 when none) plus their partial credit.
double caseScore(const QuestionResultData &record, const QuestionDetailData &detail);

// The score one top-level record earns (0 when unanswered or wrong without credit).
double recordScore(const QuestionResultData &record, const QuestionDetailData &detail);

// Scores the run. Restored answers of chapter and special practice are skipped.
RunScore score(const QList<QuestionListData> &questions, const QList<QuestionResultData> &results,
               const QuestionDetailData &detail);

// The ids of the questions in run order, type introductions left out, joined with ",".
QString questionIdText(const QList<QuestionListData> &questions);
int questionIdCount(const QList<QuestionListData> &questions);

} // namespace RunScoring
