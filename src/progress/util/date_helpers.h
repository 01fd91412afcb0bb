#pragma once
// Small date helpers: the service-time offset and the short relative labels ("刚刚", "昨天 08:15").
#include <QDateTime>
#include <QString>

namespace DateTimeExtension {
// The time plus the server-time offset (zero unless set).
QDateTime toServerTime(const QDateTime &t);
void setServerOffsetMs(qint64 offsetMs);
qint64 serverOffsetMs();
} // namespace DateTimeExtension

namespace RelativeDateUtil {
// A past time as a short label relative to now (local time).
QString format(const QDateTime &t);
QString format(const QDateTime &t, const QDateTime &now);
} // namespace RelativeDateUtil
