/*
 * Stateless helpers that turn question data and answer flags into what the question page shows or
 * stores. No function here calls another or keeps anything between calls, so their order is free.
 * The tick minimum and its toast test the same type and have to change together.
 */
#include "app/question/question_rules.h"

#include "core/ui/basic_theme.h"
#include "practice/run/practice_type.h"
#include "practice/run/resume_keys.h"

#include <algorithm>

namespace QuestionRules {

Badge optionBadge(bool ticked, bool answered, bool examStyle, bool recite, bool correct)
{
    const QColor white(Qt::white);
    if (ticked && (!answered || examStyle))
        return {BasicTheme::primaryColor(), white};
    // Only a tick answered outside exam style gets here, so the verdict colour cannot show before
    // the answer or in an exam.
    if (ticked)
        return {correct ? BasicTheme::successColor() : BasicTheme::errorColor(), white};
    // Unticked options only: reveals the right answer after answering, or in recite mode without
    // one.
    if ((answered || recite) && !examStyle && correct)
        return {BasicTheme::successColor(), white};
    return {BasicTheme::basicBgColor(), BasicTheme::basicTextColor()};
}

int minimumTicks(int type) { return type == QuestionType::Multiple ? 2 : 1; }

QString tooFewTicksToast(int type)
{
    return QStringLiteral("至少选择") + (type == QuestionType::Multiple ? QStringLiteral("两") : QStringLiteral("一")) +
           QStringLiteral("个答案");
}

QStringList toggleLetter(const QStringList &checked, const QString &letter)
{
    QStringList out = checked;
    if (out.contains(letter))
        out.removeAll(letter);
    else
        out.append(letter);
    // Ticking B after A and C gives A, C, B, sorted to A, B, C, so the order of ticking leaves no
    // trace.
    std::sort(out.begin(), out.end());
    return out;
}

QList<QPair<QString, qint64>> resumePositions(const QuestionDetailData &detail, const QuestionListData &q)
{
    QList<QPair<QString, qint64>> out;
    if (!q.dataId)
        return out;
    const qint64 value = *q.dataId;
    const qint64 category = q.categoryId.value_or(detail.categoryId);
    switch (detail.type) {
    case ::PracticeType::Daily:
        out.append({ResumeKeys::daily(category), value});
        break;
    case ::PracticeType::Chapter:
        // Each chapter on the path gets its own key with the same value; an empty path yields
        // nothing.
        for (qint64 chapter : q.chapterPath)
            out.append({ResumeKeys::chapter(chapter), value});
        break;
    case ::PracticeType::PastPaperPractice:
        if (q.paperId)
            out.append({ResumeKeys::pastPaper(*q.paperId), value});
        break;
    case ::PracticeType::Special:
        if (q.type)
            out.append({ResumeKeys::questionType(category, *q.type), value});
        break;
    case ::PracticeType::TopError:
        out.append({ResumeKeys::topError(category), value});
        break;
    case ::PracticeType::Quality:
        if (detail.id)
            out.append({ResumeKeys::quality(*detail.id), value});
        break;
    default:
        break;
    }
    return out;
}

int remainingSeconds(const QuestionDetailData &detail, int usedSec)
{
    // Without answerTime and with 100 seconds used: 30 * 60 - 100 = 1700. Overtime goes negative,
    // which clockText clamps.
    return detail.answerTime.value_or(30) * 60 - usedSec;
}

QString clockText(int remaining)
{
    const int r = std::max(0, remaining);
    // Two digits are a minimum: 3725 gives 62:05, 6000 gives 100:00.
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

} // namespace QuestionRules
