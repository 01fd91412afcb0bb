#include "catalogue/special/top_error_set.h"

#include "core/util/ratio.h"
#include "practice/run/resume_keys.h"

#include <QSet>

TopErrorDiff TopErrorSet::diff(const QList<qint64> &shown, const QList<qint64> &fresh)
{
    const QSet<qint64> before(shown.cbegin(), shown.cend());
    const QSet<qint64> after(fresh.cbegin(), fresh.cend());
    TopErrorDiff d;
    for (qint64 id : fresh)
        if (!before.contains(id))
            ++d.added;
    for (qint64 id : shown)
        if (!after.contains(id))
            ++d.removed;
    return d;
}

QString TopErrorSet::updateHtml(const TopErrorDiff &d, int newTotal)
{
    return QStringLiteral("<p>本次更新将<span class='error'>移除%1道</span>,<span class='success'>新增%2道</span>"
                          "<br/>更新后合计%3道</p>")
        .arg(d.removed)
        .arg(d.added)
        .arg(newTotal);
}

int TopErrorSet::errorRate(const QList<History> &answers)
{
    qint64 wrong = 0;
    for (const History &h : answers)
        if (h.result == 0)
            ++wrong;
    return int(Ratio::percent(wrong, answers.size(), Ratio::Rounding::Down));
}

QString TopErrorSet::runName(const QDate &today, const QString &categoryName)
{
    return today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + (categoryName.isEmpty() ? QStringLiteral("--") : categoryName) + QStringLiteral(" 高频错题");
}

QString TopErrorSet::resumeKey(qint64 categoryId)
{
    return ResumeKeys::topError(categoryId);
}

QString TopErrorSet::storedTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString TopErrorSet::loadFailureToast()
{
    return QStringLiteral("试题加载失败，请联系客服");
}
