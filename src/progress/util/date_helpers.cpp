#include "progress/util/date_helpers.h"

#include <atomic>

namespace DateTimeExtension {
namespace {
std::atomic<qint64> g_offsetMs{0};
}
QDateTime toServerTime(const QDateTime &t) { return t.addMSecs(g_offsetMs.load()); }
void setServerOffsetMs(qint64 offsetMs) { g_offsetMs = offsetMs; }
qint64 serverOffsetMs() { return g_offsetMs.load(); }
} // namespace DateTimeExtension

namespace RelativeDateUtil {

QString format(const QDateTime &t) { return format(t, QDateTime::currentDateTime()); }

QString format(const QDateTime &t, const QDateTime &now)
{
    static const char *const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDate today = now.date();
    const QString hm = t.toString(QStringLiteral("HH:mm"));
    if (now.toMSecsSinceEpoch() - t.toMSecsSinceEpoch() < 60000)
        return QStringLiteral("刚刚");
    if (t.date() == today)
        return hm;
    if (t.addSecs(24 * 3600).date() == today)
        return QStringLiteral("昨天 ") + hm;
    if (t.addSecs(72 * 3600).date() == today || t.addSecs(48 * 3600).date() == today)
        return QString::fromUtf8(weekdays[t.date().dayOfWeek() - 1]) + QLatin1Char(' ') + hm;
    if (t.date().year() == today.year())
        return t.toString(QStringLiteral("M/d HH:mm"));
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

} // namespace RelativeDateUtil
