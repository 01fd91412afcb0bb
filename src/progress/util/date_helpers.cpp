/*
 * Shifts times by the server offset and turns past times into short labels. The label code tests
 * from the most recent case to the oldest and returns at the first that fits, so the order of the
 * tests matters.
 */
#include "progress/util/date_helpers.h"

#include "progress/wiring/progress_context.h"

namespace DateTimeExtension {
QDateTime toServerTime(const QDateTime &t) { return t.addMSecs(serverOffsetMs()); }
qint64 serverOffsetMs() { return ProgressContext::current().serverOffsetMs; }
} // namespace DateTimeExtension

namespace RelativeDateUtil {

QString format(const QDateTime &t) { return format(t, ProgressContext::current().clockOrSystem().now()); }

QString format(const QDateTime &t, const QDateTime &now)
{
    static const char *const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDate today = now.date();
    const QString hm = t.toString(QStringLiteral("HH:mm"));
    // Elapsed time is tested before the date: 23:59:30 seen at 00:00:10 is 40 seconds old and
    // still "刚刚", though its date is yesterday's.
    if (now.toMSecsSinceEpoch() - t.toMSecsSinceEpoch() < 60000)
        return QStringLiteral("刚刚");
    if (t.date() == today)
        return hm;
    // 24, 48 or 72 hours later is at most four calendar days later, whatever the clocks do in
    // between: an older time is spared the three conversions.
    const qint64 daysAgo = t.date().daysTo(today);
    if (daysAgo > 5 || daysAgo < 0) {
        if (t.date().year() == today.year())
            return t.toString(QStringLiteral("M/d HH:mm"));
        return t.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    }
    if (t.addSecs(24 * 3600).date() == today)
        return QStringLiteral("昨天 ") + hm;
    // Two or three days ago: on Friday, Wednesday 08:15 becomes "周三 08:15". dayOfWeek() counts
    // from 1 for Monday, hence the - 1.
    if (t.addSecs(72 * 3600).date() == today || t.addSecs(48 * 3600).date() == today)
        return QString::fromUtf8(weekdays[t.date().dayOfWeek() - 1]) + QLatin1Char(' ') + hm;
    // Reached by times four or five days old, which may lie in the previous year.
    if (t.date().year() == today.year())
        return t.toString(QStringLiteral("M/d HH:mm"));
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

} // namespace RelativeDateUtil
