/*
 * Rewrites MySQL query text into SQLite's dialect by a chain of regular expressions, without
 * parsing the SQL. Each pass takes the text the previous one left, and some patterns match only
 * what an earlier pass produced, so the order in convert() is part of the logic. Text that no
 * pattern matches passes through unchanged.
 */
#include "progress/util/mysql_to_sqlite_converter.h"

#include <QRegularExpression>

namespace {

QRegularExpression rx(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// Replaces every match, left to right, by the text that build() makes of it.
template <typename Build>
QString replaceAll(const QString &text, const QRegularExpression &re, Build build)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += build(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// The patterns keep an optional plural S outside the captured group, so both DAY and DAYS give
// "days".
QString unitOf(const QRegularExpressionMatch &m, int group) { return m.captured(group).toLower() + QLatin1Char('s'); }

} // namespace

// Backticks go first, since the column patterns accept bare identifiers only. NOW() must be
// rewritten before the date arithmetic, which looks for date('now') or datetime('now').
QString MySQLToSQLiteConverter::convert(const QString &sql)
{
    QString s = removeBackticks(sql);
    s = convertDateTimeFunctions(s);
    s = convertDateFormat(s);
    s = convertDateArithmetic(s);
    s = convertConcat(s);
    s = convertLimit(s);
    return s;
}

QString MySQLToSQLiteConverter::removeBackticks(const QString &sql)
{
    QString s = sql;
    s.remove(QLatin1Char('`'));
    return s;
}

QString MySQLToSQLiteConverter::convertDateTimeFunctions(const QString &sql)
{
    static const QRegularExpression dateNow = rx(R"(DATE\s*\(\s*NOW\s*\(\s*\)\s*\))");
    static const QRegularExpression now = rx(R"(NOW\s*\(\s*\))");
    static const QRegularExpression curdate = rx(R"(CURDATE\s*\(\s*\))");
    static const QRegularExpression curtime = rx(R"(CURTIME\s*\(\s*\))");
    static const QRegularExpression dateOf = rx(R"(DATE\s*\(\s*([a-zA-Z_][a-zA-Z0-9_]*)\s*\))");
    QString s = sql;
    // Must run before the plain NOW() replacement. Otherwise DATE(NOW()) would turn into
    // DATE(datetime('now')), which the DATE_SUB and DATE_ADD patterns do not recognise.
    s.replace(dateNow, QStringLiteral("date('now')"));
    s.replace(now, QStringLiteral("datetime('now')"));
    s.replace(curdate, QStringLiteral("date('now')"));
    s.replace(curtime, QStringLiteral("time('now')"));
    s = replaceAll(s, dateOf, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("date(") + m.captured(1) + QLatin1Char(')');
    });
    return s;
}

// The replacements are case-sensitive, so %m (month) stays as it is: "%Y-%m-%d %H:%i:%s" becomes
// "%Y-%m-%d %H:%M:%S".
QString MySQLToSQLiteConverter::convertDateFormatString(const QString &format)
{
    QString f = format;
    f.replace(QStringLiteral("%i"), QStringLiteral("%M"));
    f.replace(QStringLiteral("%s"), QStringLiteral("%S"));
    return f;
}

QString MySQLToSQLiteConverter::convertDateFormat(const QString &sql)
{
    // The first argument may hold no comma, as the comma ends it, and the format must be a
    // non-empty literal in single quotes.
    static const QRegularExpression re = rx(R"(DATE_FORMAT\s*\(\s*([^,]+?)\s*,\s*'([^']+)'\s*\))");
    QString s = sql;
    // Each round removes one DATE_FORMAT call, so this ends.
    while (true) {
        auto m = re.match(s);
        if (!m.hasMatch())
            break;
        const QString expression = m.captured(1).trimmed();
        const QString format = convertDateFormatString(m.captured(2));
        const QString whole = m.captured(0);
        const qsizetype at = s.indexOf(whole);
        // strftime takes the format first, so the arguments change places: DATE_FORMAT(created_at,
        // '%H:%i') becomes strftime('%H:%M', created_at). The two-argument arg() fills both places
        // in one pass, so a % in the format is not taken for a placeholder.
        s.replace(at, whole.size(), QStringLiteral("strftime('%1', %2)").arg(format, expression));
    }
    return s;
}

QString MySQLToSQLiteConverter::convertDateArithmetic(const QString &sql)
{
    static const QRegularExpression subNow = rx(
        R"(DATE_SUB\s*\(\s*(date|datetime)\s*\(\s*'now'\s*\)\s*,\s*INTERVAL\s+(\d+)\s+(DAY|MONTH|YEAR|HOUR|MINUTE|SECOND)S?\s*\))");
    static const QRegularExpression addNow = rx(
        R"(DATE_ADD\s*\(\s*(date|datetime)\s*\(\s*'now'\s*\)\s*,\s*INTERVAL\s+(\d+)\s+(DAY|MONTH|YEAR|HOUR|MINUTE|SECOND)S?\s*\))");
    // Takes a bare column name and a literal number: DATE_SUB(created_at, INTERVAL 3 MONTH)
    // becomes date(created_at, '-3 months').
    static const QRegularExpression subColumn = rx(
        R"(DATE_SUB\s*\(\s*([a-zA-Z_][a-zA-Z0-9_]*)\s*,\s*INTERVAL\s+(\d+)\s+(DAY|MONTH|YEAR|HOUR|MINUTE|SECOND)S?\s*\))");
    QString s = replaceAll(sql, subNow, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("date('now', '-%1 %2')").arg(m.captured(2), unitOf(m, 3));
    });
    s = replaceAll(s, addNow, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("date('now', '+%1 %2')").arg(m.captured(2), unitOf(m, 3));
    });
    s = replaceAll(s, subColumn, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("date(%1, '-%2 %3')").arg(m.captured(1), m.captured(2), unitOf(m, 3));
    });
    return s;
}

// Splits at commas outside parentheses only, by counting the depth: "a, IFNULL(b, c), d" gives
// three parts, the middle one whole.
QStringList MySQLToSQLiteConverter::splitConcatArgs(const QString &args)
{
    QStringList parts;
    QString current;
    int depth = 0;
    for (QChar c : args) {
        if (c == QLatin1Char('(')) {
            ++depth;
            current += c;
        } else if (c == QLatin1Char(')')) {
            --depth;
            current += c;
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // Empty input gives no parts, and a comma at the very end adds none.
    if (!current.isEmpty())
        parts << current.trimmed();
    return parts;
}

QString MySQLToSQLiteConverter::convertConcat(const QString &sql)
{
    static const QRegularExpression re = rx(R"(CONCAT\s*\(([^)]+)\))");
    return replaceAll(sql, re, [](const QRegularExpressionMatch &m) {
        // CONCAT(a, '-', b) becomes a || '-' || b; a single argument is left standing alone.
        return splitConcatArgs(m.captured(1)).join(QStringLiteral(" || "));
    });
}

// MySQL's comma form names the offset first, so the captures are swapped: LIMIT 20, 10 becomes
// LIMIT 10 OFFSET 20. A plain LIMIT 10 does not match and stays.
QString MySQLToSQLiteConverter::convertLimit(const QString &sql)
{
    static const QRegularExpression re = rx(R"(LIMIT\s+(\d+)\s*,\s*(\d+))");
    return replaceAll(sql, re, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("LIMIT %1 OFFSET %2").arg(m.captured(2), m.captured(1));
    });
}
