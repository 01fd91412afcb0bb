/*
 * Turns the loosely typed JSON of a question's detail reply into comments and counts, and counts
 * into the texts the panel shows. Nothing is remembered between calls, so a function can run on a
 * worker as long as its arguments stay unchanged meanwhile. Unusable input becomes 0, an empty
 * list or a left out entry rather than an error. Counts below zero are kept as they are and only
 * raised to 0 when they are turned into text.
 */
#include "app/question/question_detail.h"

#include "core/util/extensions.h"
#include "core/util/ratio.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A count the service may send as a number or as a text ("10"); anything else is 0.
qint64 countOf(const Json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key))
        return 0;
    const Json &v = map[key];
    // Unsigned goes first because the integer test below is true for unsigned numbers too, and a
    // value above the qint64 range would wrap there.
    if (v.is_number_unsigned())
        return v.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) ? v.get<qint64>() : 0;
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        // Only a value a qint64 holds: the conversion of any other is undefined.
        const double d = v.get<double>();
        // 10.0 gives 10 and 10.5 gives 0; NaN fails the comparisons and gives 0 as well.
        return d >= -0x1p63 && d < 0x1p63 && d == std::trunc(d) ? qint64(d) : 0;
    }
    if (v.is_string()) {
        bool ok = false;
        // The whole text must be a number: " 10 " gives 10, while "", "10.0" and "10次" give 0.
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

QString timesText(qint64 n) { return QString::number(std::max<qint64>(0, n)) + QStringLiteral("次"); }

} // namespace

namespace QuestionDetail {

QList<CommentListData> comments(const Json &data)
{
    QList<CommentListData> out;
    if (!data.is_object() || !data.contains("commentList") || !data["commentList"].is_array())
        return out;
    for (const Json &entry : data["commentList"]) {
        try {
            if (entry.is_object() && (!entry.contains("created_at") || entry["created_at"].is_null())) {
                // Read with a stand-in time, then shown without one.
                Json copy = entry;
                copy["created_at"] = "2000-01-01 00:00:00";
                CommentListData c = CommentListData::fromJson(copy);
                c.createdAt = QDateTime();
                out.append(c);
                continue;
            }
            out.append(CommentListData::fromJson(entry));
        } catch (const std::exception &) {
            // left out
        }
    }
    return out;
}

StatisticData statistic(const Json &data, std::optional<qint64> ownCom, std::optional<qint64> ownTotal)
{
    StatisticData s;
    const Json stat = data.is_object() && data.contains("statistic") ? data["statistic"] : Json();
    s.com = countOf(stat, "com");
    s.success = countOf(stat, "success");
    // One of the two is enough, the other then counts as 0. Service counts of 10 and 7 with own
    // counts of 2 and 1 give com 12, success 8, selfCom 2 and selfSuccess 1.
    if (ownCom || ownTotal) {
        s.selfCom = ownCom.value_or(0);
        s.selfSuccess = ownTotal.value_or(0);
        s.com += s.selfCom;
        s.success += s.selfSuccess;
    }
    return s;
}

// The user's own answers are part of com and success, so both pairs go up together.
void countAnswer(StatisticData &s, bool right)
{
    ++s.com;
    ++s.selfCom;
    if (right) {
        ++s.success;
        ++s.selfSuccess;
    }
}

QString selfAnswersText(const StatisticData &s) { return timesText(s.selfCom); }
QString selfWrongText(const StatisticData &s) { return timesText(s.selfCom - s.selfSuccess); }
QString allAnswersText(const StatisticData &s) { return timesText(s.com); }

QString errorRateText(const StatisticData &s)
{
    if (s.com <= 0)
        return QStringLiteral("0%");
    // More right answers than answers (or fewer than none) cannot be meant: the rate stays
    // within 0% and 100%.
    const qint64 wrong = std::clamp<qint64>(s.com - s.success, 0, s.com);
    // Basis points carry the two decimals: 1 wrong answer of 8 is 1250, passed on as 12.5.
    const qint64 bp = Ratio::basisPoints(wrong, s.com);
    return DoubleExtension::gz(double(bp) / 100.0) + QStringLiteral("%");
}

QString analysisHtml(const QString &analysis)
{
    QString s = analysis;
    if (s.contains(QLatin1String("<td"))) {
        // A cell on one line, as "." of the classic pattern never crosses a line break.
        static const QRegularExpression cell(
            QStringLiteral("<td(?:[\\s/][^>\\n\\r\\x{2028}\\x{2029}]*)?>([^\\n\\r\\x{2028}\\x{2029}]*?)</td>"));
        QString out;
        out.reserve(s.size() + 64);
        qsizetype last = 0;
        for (auto it = cell.globalMatch(s); it.hasNext();) {
            const auto m = it.next();
            out += QStringView(s).mid(last, m.capturedStart() - last);
            // The second pass takes out markup that the first uncovered by decoding entities; what
            // is left is escaped below, so a "<" in the text starts no tag.
            const QString text = HtmlExtension::textContent(HtmlExtension::textContent(m.captured(0)));
            out += QStringLiteral("<td style='border:1px solid #e8e8e8;'>") + text.toHtmlEscaped() +
                   QStringLiteral("</td>");
            last = m.capturedEnd();
        }
        out += QStringView(s).mid(last);
        s = out;
    }
    if (s.isEmpty())
        return QStringLiteral("<p>该题目暂无讲解～</p>");
    return s;
}

QList<ShuffleColumn> shuffleColumns(const QMap<QString, QString> &randMap)
{
    QList<ShuffleColumn> out;
    for (auto it = randMap.cbegin(); it != randMap.cend(); ++it) // QMap: ascending keys
        out.append({it.key(), it.value()});
    return out;
}

} // namespace QuestionDetail
