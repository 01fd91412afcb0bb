/*
 * Turns answer records into verdicts, counts and points. judgement() settles whether a record is
 * right, wrong or still open, taking a case question from its children through caseResult();
 * count() and score() both build on it, so they agree on what is answered. Points come from
 * recordScore(), which uses the full score for a right answer and partialCredit() for a wrong
 * multiple or indefinite choice. The functions keep no state and leave the records unchanged.
 */
#include "practice/run/run_scoring.h"

#include "practice/run/practice_type.h"

#include <algorithm>

namespace RunScoring {

double partialCredit(const QStringList &checked, const QStringList &rightLetters, std::optional<int> choiceType,
                     std::optional<double> choiceScore, std::optional<double> questionScore)
{
    if (checked.isEmpty())
        return 0.0;
    // A single wrong tick forfeits all credit, so below this loop the ticked letters are a subset
    // of the right ones.
    for (const QString &letter : checked)
        if (!rightLetters.contains(letter))
            return 0.0;
    const double per = choiceScore.value_or(0.5);
    const double full = questionScore.value_or(0.0);
    const qsizetype ticked = checked.size();
    switch (choiceType.value_or(0)) {
    case 1: {
        // With full 2 and per 0.5, three ticks earn 1.5. With per 1, two ticks would reach 2 and
        // are cut to 1.
        const double c = double(ticked) * per;
        // A partial answer must earn less than a complete one: reaching the full score is
        // capped as going over it is. Never below nothing.
        return std::max(0.0, c >= full ? full - per : c);
    }
    case 2:
        // A flat amount: two ticks earn the same as three.
        return ticked >= 2 ? per : 0.0;
    case 3: {
        // The full score is shared among the right letters: full 3 with three of them gives 2 for
        // two ticks. Empty entries are left out of the divisor.
        qsizetype correct = 0;
        for (const QString &l : rightLetters)
            correct += l.isEmpty() ? 0 : 1;
        return correct > 0 ? full / double(correct) * double(ticked) : 0.0;
    }
    default:
        return 0.0;
    }
}

namespace {
bool isChoiceWithCredit(int type) { return type == QuestionType::Multiple || type == QuestionType::Indefinite; }

double creditOf(const QuestionResultData &r, const QuestionDetailData &detail)
{
    if (!r.result.has_value())
        return 0.0;
    if (*r.result)
        return r.score.value_or(0.0);
    if (!isChoiceWithCredit(r.type))
        return 0.0;
    return partialCredit(r.checked.value_or(QStringList()), r.rightList, detail.choiceType, detail.choiceScore, r.score);
}
} // namespace

// One open child leaves the whole case open, even if another is already wrong.
std::optional<bool> caseResult(const QuestionResultData &record)
{
    if (record.subList.isEmpty())
        return record.result;
    bool right = true;
    for (const QuestionResultData &child : record.subList) {
        if (!child.result.has_value())
            return std::nullopt; // judged only once every child is answered
        right = right && *child.result;
    }
    return right;
}

bool anyChildAnswered(const QuestionResultData &record)
{
    return std::any_of(record.subList.cbegin(), record.subList.cend(),
                       [](const QuestionResultData &child) { return child.result.has_value(); });
}

bool isQuestion(const QuestionResultData &record) { return record.type != QuestionType::Introduction; }

std::optional<bool> judgement(const QuestionResultData &record)
{
    if (!isQuestion(record))
        return std::nullopt;
    if (record.type != QuestionType::Case || record.subList.isEmpty())
        return record.result;
    // A restored case whose children came without answers keeps its stored verdict; its children
    // alone would make it look unanswered.
    if (record.isHistory && !anyChildAnswered(record))
        return record.result;
    return caseResult(record);
}

RunCounts count(const QList<QuestionResultData> &results)
{
    RunCounts c;
    for (const QuestionResultData &r : results) {
        if (!isQuestion(r))
            continue;
        const std::optional<bool> j = judgement(r);
        if (!j) {
            ++c.unanswered;
            continue;
        }
        ++c.answered;
        ++(*j ? c.right : c.wrong);
        // Restored answers count in the totals but not in the in-run figures: three right answers,
        // one of them restored, give right 3 and rightInRun 2.
        if (r.isHistory)
            continue;
        ++c.answeredInRun;
        ++(*j ? c.rightInRun : c.wrongInRun);
    }
    return c;
}

double caseScore(const QuestionResultData &record, const QuestionDetailData &detail)
{
    double sum = 0.0;
    for (const QuestionResultData &child : record.subList)
        sum += creditOf(child, detail);
    return sum;
}

double recordScore(const QuestionResultData &record, const QuestionDetailData &detail)
{
    // A case earns nothing until each child is answered, then the sum of their credits: children
    // worth 2 (right) and 0.5 (partial) give 2.5, although score() counts the case as an error.
    if (record.type == QuestionType::Case && !record.subList.isEmpty())
        return judgement(record).has_value() ? caseScore(record, detail) : 0.0;
    return creditOf(record, detail);
}

RunScore score(const QList<QuestionListData> &questions, const QList<QuestionResultData> &results,
               const QuestionDetailData &detail)
{
    Q_UNUSED(questions);
    RunScore out;
    const bool skipRestored = detail.type == PracticeType::Chapter || detail.type == PracticeType::Special;
    for (const QuestionResultData &r : results) {
        if (r.id == 0 || !isQuestion(r))
            continue;
        // In chapter and special runs, restored answers add neither points nor counts.
        if (skipRestored && r.isHistory)
            continue;
        const std::optional<bool> result = judgement(r);
        if (!result.has_value())
            continue;
        out.score += recordScore(r, detail);
        if (*result)
            ++out.success;
        else
            ++out.error;
    }
    return out;
}

// Uses the same filter as questionIdCount, which writeOutcome relies on to tell whether a run is
// complete; change both together. A missing id is written as 0.
QString questionIdText(const QList<QuestionListData> &questions)
{
    QStringList ids;
    for (const QuestionListData &q : questions)
        if (q.typeOr(0) != QuestionType::Introduction)
            ids << QString::number(q.id.value_or(0));
    return ids.join(QLatin1Char(','));
}

int questionIdCount(const QList<QuestionListData> &questions)
{
    int n = 0;
    for (const QuestionListData &q : questions)
        n += q.typeOr(0) != QuestionType::Introduction ? 1 : 0;
    return n;
}

} // namespace RunScoring
