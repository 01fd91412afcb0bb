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

// The result of a case question judged from its children: none while any child is still
// unanswered, then false when a child is wrong and true when every child is right. A case
// without children keeps its own record's result.
std::optional<bool> caseResult(const QuestionResultData &record);
// Whether any child of the record has an answer.
bool anyChildAnswered(const QuestionResultData &record);

// A type introduction ("题型介绍") is no question: it is never answered, right, wrong or
// unanswered.
bool isQuestion(const QuestionResultData &record);

// The judgement a top-level record counts with on every view: none for a type introduction;
// a case question's from its children, so none while a child is open (a restored one none of
// whose children were restored keeps its own result); any other record's own result. The run
// keeps each record's result equal to this as it is answered.
std::optional<bool> judgement(const QuestionResultData &record);

// The run's figures over its top-level records, type introductions left out.
struct RunCounts
{
    int answered = 0;      // with a judgement, restored answers included
    int unanswered = 0;    // without one
    int right = 0;
    int wrong = 0;
    int answeredInRun = 0; // answered and not restored
    int rightInRun = 0;
    int wrongInRun = 0;
    bool operator==(const RunCounts &) const = default;
};
RunCounts count(const QList<QuestionResultData> &results);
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

// The run's figures, as every view reads them.
using RunCounts = RunScoring::RunCounts;
