#pragma once
// Small date helpers: the service-time offset and the short relative labels ("刚刚", "昨天 08:15").
#include <QDateTime>
#include <QString>

namespace DateTimeExtension {
// The time plus the server-time offset (ProgressContext::serverOffsetMs).
QDateTime toServerTime(const QDateTime &t);
qint64 serverOffsetMs();
} // namespace DateTimeExtension

namespace RelativeDateUtil {
// A past time as a short label relative to now (local time, the ProgressContext clock).
QString format(const QDateTime &t);
QString format(const QDateTime &t, const QDateTime &now);
} // namespace RelativeDateUtil
