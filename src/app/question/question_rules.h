#pragma once
// The rules of the question view and page that need no window: option badge colours, the
// submit rules, resume positions and the exam clock. Judging and recording are the run's.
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

// The resume positions the shown top-level question writes, as (key, data id); empty for the
// practice types that keep none or a question without a data id.
QList<QPair<QString, qint64>> resumePositions(const QuestionDetailData &detail, const QuestionListData &question);

// Remaining exam seconds: answerTime (30 when none) minutes less the seconds used.
int remainingSeconds(const QuestionDetailData &detail, int usedSec);
// "mm:ss" with at least two digits each; never below "00:00".
QString clockText(int remainingSeconds);

} // namespace QuestionRules
