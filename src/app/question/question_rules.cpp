#include "app/question/question_rules.h"

#include "core/ui/basic_theme.h"
#include "practice/run/practice_type.h"
#include "progress/sync/record_data.h"

#include <algorithm>

namespace QuestionRules {

Badge optionBadge(bool ticked, bool answered, bool examStyle, bool recite, bool correct)
{
    const QColor white(Qt::white);
    if (ticked && (!answered || examStyle))
        return {BasicTheme::primaryColor(), white};
    if (ticked)
        return {correct ? BasicTheme::successColor() : BasicTheme::errorColor(), white};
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
    std::sort(out.begin(), out.end());
    return out;
}

bool judge(const QStringList &checked, const QStringList &rightList) { return checked == rightList; }

namespace {

UserResult runValues(const QuestionDetailData &detail, const QDateTime &now)
{
    UserResult u;
    u.uuid = detail.id.value_or(QString());
    u.chapterId = detail.chapterId;
    u.chapterName = detail.chapterName;
    u.paperId = detail.paperId;
    u.paperName = detail.paperName;
    u.categoryId = detail.categoryId;
    u.paperType = detail.type;
    u.isHistory = true;
    u.createdAt = now;
    return u;
}

std::optional<Json> randMapJson(const QuestionResultData &r)
{
    if (!r.randMap)
        return std::nullopt;
    Json m = Json::object();
    for (auto it = r.randMap->cbegin(); it != r.randMap->cend(); ++it)
        m[json::s(it.key())] = json::s(it.value());
    return m;
}

} // namespace

Json answerRecord(const QuestionDetailData &detail, const QuestionResultData &result,
                  const std::optional<qint64> &dataId, qint64 parentId, const QDateTime &now)
{
    UserResult u = runValues(detail, now);
    u.topicId = result.id;
    u.parentId = parentId;
    u.dataId = dataId;
    u.randMap = randMapJson(result);
    u.result = result.result.value_or(false) ? 1 : 0;
    u.type = result.type;
    u.checked = result.checked;
    u.answer = result.answer;
    u.isError = !result.result.value_or(false);
    return u.toMap();
}

Json parentRecord(const QuestionDetailData &detail, const QuestionResultData &parent, const QDateTime &now)
{
    UserResult u = runValues(detail, now);
    u.topicId = parent.id;
    u.parentId = 0;
    u.dataId = parent.dataId;
    u.randMap = randMapJson(parent);
    u.result = 1;
    u.type = parent.type;
    u.checked = parent.checked;
    u.answer = parent.answer;
    u.isError = false;
    return u.toMap();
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
        out.append({QStringLiteral("daily_%1").arg(category), value});
        break;
    case ::PracticeType::Chapter:
        for (qint64 chapter : q.chapterPath)
            out.append({QStringLiteral("chapter_%1").arg(chapter), value});
        break;
    case ::PracticeType::PastPaperPractice:
        if (q.paperId)
            out.append({QStringLiteral("zti_%1").arg(*q.paperId), value});
        break;
    case ::PracticeType::Special:
        if (q.type)
            out.append({QStringLiteral("type_%1").arg(*q.type), value});
        break;
    case ::PracticeType::TopError:
        out.append({QStringLiteral("error_top_%1").arg(category), value});
        break;
    case ::PracticeType::Quality:
        if (detail.id)
            out.append({QStringLiteral("quality_") + *detail.id, value});
        break;
    default:
        break;
    }
    return out;
}

QString removalCounterKey(qint64 questionId) { return QStringLiteral("error_remove_num_%1").arg(questionId); }

int remainingSeconds(const QuestionDetailData &detail, int usedSec)
{
    return detail.answerTime.value_or(30) * 60 - usedSec;
}

QString clockText(int remaining)
{
    const int r = std::max(0, remaining);
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

Counters count(const QList<QuestionResultData> &results)
{
    Counters c;
    for (const QuestionResultData &r : results) {
        if (!r.result) {
            ++c.unanswered;
            continue;
        }
        ++c.answered;
        if (*r.result)
            ++c.right;
        else
            ++c.wrong;
    }
    return c;
}

} // namespace QuestionRules
