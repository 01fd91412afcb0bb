#pragma once
// A local date and time as a snapshot row holds it, read as a QDateTime only where a caller asks
// for it: most readers of an answer row never look at its time, and building a local time asks
// the system zone. Rows keep the fields of a plain "yyyy-MM-dd HH:mm:ss" in an hour the clock
// runs evenly through (no text kept), or else their checked text. Each read converts anew (the
// value holds no cache, so copies may be read on any thread).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace StoreSupport {
class LocalHours;
}

class LocalTimeText
{
public:
    LocalTimeText() = default;
    LocalTimeText(const QDateTime &time) : m_time(time) {}
    // For the row readers (StoreSupport::StatementRow::requireTime): the fields of a plain text
    // in an even hour, or a text that reads as a local time.
    static LocalTimeText ofEvenFields(QDate date, QTime time);
    static LocalTimeText ofText(QString text);

    // The time as StoreSupport::parseLocalTime reads the row's text.
    QDateTime dateTime() const;
    operator QDateTime() const { return dateTime(); }
    // The instant, the offsets taken hour by hour from `hours`.
    qint64 msecsSinceEpoch(StoreSupport::LocalHours &hours) const;

    bool isValid() const { return dateTime().isValid(); }
    qint64 toMSecsSinceEpoch() const { return dateTime().toMSecsSinceEpoch(); }
    QString toString(Qt::DateFormat format = Qt::TextDate) const { return dateTime().toString(format); }
    QString toString(const QString &format) const { return dateTime().toString(format); }
    friend bool operator==(const LocalTimeText &a, const QDateTime &b) { return a.dateTime() == b; }
    friend bool operator!=(const LocalTimeText &a, const QDateTime &b) { return a.dateTime() != b; }

private:
    enum class Kind : quint8 { Time, EvenFields, Text };
    Kind m_kind = Kind::Time;
    QDate m_date;
    QTime m_clock;
    QString m_text;
    QDateTime m_time;
};
