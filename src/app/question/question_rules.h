#pragma once
// The rules of the question view and page that need no window: option badge colours, judging,
// the records an answer queues, resume positions, the exam clock and the counters.
#include "bank/models/question_models.h"
#include "core/json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace QuestionRules {

struct Badge
{
    QColor background;
    QColor letter;
    bool operator==(const Badge &) const = default;
};
// The colours of one option's letter badge.
Badge optionBadge(bool ticked, bool answered, bool examStyle, bool recite, bool correct);

// Letters needed before "提交答案" commits: 2 for multiple choice, 1 for indefinite choice.
int minimumTicks(int type);
// "至少选择两个答案" / "至少选择一个答案".
QString tooFewTicksToast(int type);

// Adds letter when absent, removes it when present; the list stays in ascending order.
QStringList toggleLetter(const QStringList &checked, const QString &letter);

// Right when the ticked letters equal the correct ones, element by element (both ascending,
// both in the shown lettering).
bool judge(const QStringList &checked, const QStringList &rightList);

// The properties of the "add_result" record of one answer. parentId: the case question's id
// while one of its children is answered, else 0.
Json answerRecord(const QuestionDetailData &detail, const QuestionResultData &result,
                  const std::optional<qint64> &dataId, qint64 parentId, const QDateTime &now);
// The case question's own record, queued after its first answered child.
Json parentRecord(const QuestionDetailData &detail, const QuestionResultData &parent, const QDateTime &now);

// The resume positions the shown top-level question writes, as (key, data id); empty for the
// practice types that keep none or a question without a data id.
QList<QPair<QString, qint64>> resumePositions(const QuestionDetailData &detail, const QuestionListData &question);

// Error re-practice: the counter preference key of a question id.
QString removalCounterKey(qint64 questionId);

// Remaining exam seconds: answerTime (30 when none) minutes less the seconds used.
int remainingSeconds(const QuestionDetailData &detail, int usedSec);
// "mm:ss" with at least two digits each; never below "00:00".
QString clockText(int remainingSeconds);

struct Counters
{
    int answered = 0;   // result set
    int unanswered = 0; // result none
    int right = 0;
    int wrong = 0;
    bool operator==(const Counters &) const = default;
};
Counters count(const QList<QuestionResultData> &results);

} // namespace QuestionRules
