// Reads of the snapshot in the service's reply shape, and the check of the select lists and
// group-by columns that callers may name.
#include "progress/snapshot/snapshot_database_service.h"

#include "progress/snapshot/snapshot_sql.h"
#include "progress/util/mysql_to_sqlite_converter.h"

#include <QScopeGuard>
#include <QSet>

using namespace SnapshotSql;
using SnapshotSchema::kPaperTable;
using SnapshotSchema::kResultTable;

namespace {

bool isIdentifierStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentifierChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

bool isColumnName(const QString &table, const QString &name)
{
    return SnapshotSchema::hasColumn(table, name.trimmed());
}

// The words a select list may hold besides the table's columns and aliases.
const QSet<QString> &selectWords()
{
    static const QSet<QString> words{
        "count", "sum", "min", "max", "avg", "total", "distinct", "case", "when", "then", "else", "end",
        "as", "and", "or", "not", "is", "null", "in", "between", "like", "date", "datetime", "time",
        "strftime", "julianday", "ifnull", "coalesce", "abs", "round", "cast", "integer", "real", "text"};
    return words;
}

// The "fields" select list: rewritten from MySQL, evaluated in local time, then checked.
QString selectList(const QString &table, const Json &filter)
{
    QString fields = SnapshotDatabaseService::readText(filter, "fields");
    if (fields.isEmpty())
        fields = QStringLiteral("*");
    QString sql = MySQLToSQLiteConverter::convert(fields);
    // The snapshot's stamps are local time; SQLite's 'now' is UTC unless told otherwise.
    sql.replace(QStringLiteral("'now'"), QStringLiteral("'now','localtime'"));
    SnapshotDatabaseService::checkSelectList(table, sql);
    return sql;
}

// question_ids as the paper reads answer them: a stored list as "1,2,3", none or anything else
// as [].
void joinQuestionIds(Json &rows)
{
    for (auto &row : rows) {
        auto it = row.find("question_ids");
        if (it == row.end())
            continue;
        if (it->is_null()) {
            *it = Json::array();
            continue;
        }
        auto decoded = json::parse(json::text(*it));
        if (decoded && decoded->is_array()) {
            QStringList items;
            for (const auto &item : *decoded)
                items << json::text(item);
            *it = json::s(items.join(QLatin1Char(',')));
        } else {
            *it = Json::array();
        }
    }
}

// The rows of a paper read kept prepared, in the reply shape; the statement is left reset.
Reply keptPaperRows(SqliteStatement &st)
{
    const auto release = qScopeGuard([&st] { st.reset(); });
    Json rows = readRows(st);
    joinQuestionIds(rows);
    return Reply::success(std::move(rows));
}

QString groupByList(const QString &table, const Json &filter)
{
    const QString group = SnapshotDatabaseService::readText(filter, "group_by");
    if (group.isEmpty())
        return {};
    QStringList columns;
    for (const QString &piece : group.split(QLatin1Char(','))) {
        const QString column = piece.trimmed();
        if (!isColumnName(table, column))
            invalid(QStringLiteral("cannot group by \"%1\"").arg(column));
        columns << column;
    }
    return columns.join(QStringLiteral(", "));
}

} // namespace

void SnapshotDatabaseService::checkSelectList(const QString &table, const QString &fields)
{
    auto reject = [&](const QString &why) {
        invalid(QStringLiteral("select list not allowed (%1): %2").arg(why, fields.left(200)));
    };
    const QString s = fields;
    const qsizetype n = s.size();
    bool afterAs = false;
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (isIdentifierStart(c)) {
            qsizetype j = i;
            while (j < n && isIdentifierChar(s[j]))
                ++j;
            const QString word = s.mid(i, j - i);
            const QString lower = word.toLower();
            if (afterAs) {
                afterAs = false;
            } else if (lower == QLatin1String("as")) {
                afterAs = true;
            } else if (!selectWords().contains(lower) && !SnapshotSchema::hasColumn(table, word)) {
                reject(QStringLiteral("unknown name \"%1\"").arg(word));
            }
            i = j;
            continue;
        }
        if (afterAs)
            reject(QStringLiteral("AS without a name"));
        if (c.isDigit()) {
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            if (i < n && isIdentifierStart(s[i]))
                reject(QStringLiteral("malformed number"));
            continue;
        }
        if (c == QLatin1Char('\'')) {
            const qsizetype close = s.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0)
                reject(QStringLiteral("unclosed text"));
            i = close + 1;
            if (i < n && s[i] == QLatin1Char('\''))
                reject(QStringLiteral("quote inside text"));
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-'))
            reject(QStringLiteral("comment"));
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*'))
            reject(QStringLiteral("comment"));
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')')) {
            if (--depth < 0)
                reject(QStringLiteral("unbalanced parentheses"));
        } else if (!QStringLiteral("=!<>+-*/%|,").contains(c)) {
            reject(QStringLiteral("character '%1'").arg(c));
        }
        ++i;
    }
    if (afterAs)
        reject(QStringLiteral("AS without a name"));
    if (depth != 0)
        reject(QStringLiteral("unbalanced parentheses"));
}

Reply SnapshotDatabaseService::getResultWithCategoryId(const Json &filter)
{
    auto st = resultStatement(filter);
    return Reply::success(readRows(st));
}

Json SnapshotDatabaseService::rowMap(const SqliteStatement &st)
{
    Json row = Json::object();
    const int n = st.columnCount();
    for (int i = 0; i < n; ++i)
        row[json::s(st.columnName(i))] = columnJson(st, i);
    return row;
}

SqliteStatement SnapshotDatabaseService::resultStatement(const Json &filter)
{
    const QString select = selectList(kResultTable, filter);
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    auto intUnless = [&](const char *key, const char *column, qint64 dflt) {
        const qint64 v = readInt(filter, key, dflt);
        if (v != dflt)
            w.add(QLatin1String(column) + QStringLiteral(" = ?"), Json(static_cast<long long>(v)));
    };
    const QString group = groupByList(kResultTable, filter);
    // Grouped by question, the rows are read in the question index's order, which carries the
    // category and the filtered columns: the category term is kept from its own index ("+"),
    // through which the grouping would sort every row of the category first.
    intUnless("category_id", group == QLatin1String("topic_id") ? "+category_id" : "category_id", -1);
    // parent_id is 0 on nearly every row: through its index an equality finds nearly the whole
    // table, row by row, so the term is kept from any index ("+") and the planner seeks by the
    // other terms (the category, chapter and paper indexes carry parent_id for their counts).
    intUnless("parent_id", "+parent_id", -1);
    intUnless("is_error", "is_error", -1);
    intUnless("is_history", "is_history", -1);
    intUnless("type", "type", 0);
    w.addList(QStringLiteral("type"), readList(filter, "type_list"));
    intUnless("paper_type", "paper_type", 0);
    w.addList(QStringLiteral("paper_type"), readList(filter, "paper_type_list"));
    if (const QString uuid = readText(filter, "uuid"); !uuid.isEmpty())
        w.add(QStringLiteral("uuid = ?"), Json(json::s(uuid)));
    intUnless("result", "result", 0);
    if (readFlag(filter, "is_today"))
        w.add(QStringLiteral("date('now','localtime') = date(created_at)"));
    if (readFlag(filter, "is_week"))
        w.add(QStringLiteral("strftime('%Y-%W','now','localtime') = strftime('%Y-%W', created_at)"));
    if (readFlag(filter, "is_day7"))
        w.add(QStringLiteral("created_at >= date('now','localtime','-7 day')"));
    if (const QString column = readText(filter, "not_empty"); !column.isEmpty()) {
        if (!isColumnName(kResultTable, column))
            invalid(QStringLiteral("not_empty names no column: \"%1\"").arg(column));
        w.add(QStringLiteral("%1 is not null and %1 != '' and %1 != 0").arg(column));
    }
    w.addList(QStringLiteral("chapter_id"), readList(filter, "chapter_ids"));
    w.addList(QStringLiteral("paper_id"), readList(filter, "paper_ids"));
    w.addList(QStringLiteral("topic_id"), readList(filter, "topic_ids"));
    w.addList(QStringLiteral("data_id"), readList(filter, "data_ids"));

    QString sql = QStringLiteral("SELECT ") + select + QStringLiteral(" FROM app_user_result WHERE ") + w.sql();
    if (!group.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + group;

    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(sql);
    w.bindAll(st);
    return st;
}

Json SnapshotDatabaseService::historyTotalsOn(SqliteDatabase &db, qint64 categoryId)
{
    // Today's first and next day's dates, this week's number, and the days of this week that are
    // in this year (the week of the year starts on Monday; the days before the year's first
    // Monday are its week 0). Taken once, from the clock the counts compare with.
    auto bounds = db.prepare(QStringLiteral(
        "SELECT date('now','localtime'), date('now','localtime','+1 day'), strftime('%Y-%W','now','localtime'), "
        "max(date('now','localtime','-6 days','weekday 1'), date('now','localtime','start of year')), "
        "min(date('now','localtime','-6 days','weekday 1','+7 days'), date('now','localtime','start of year','+1 year'))"));
    if (!bounds.step())
        invalid(QStringLiteral("the local date is not known"));
    const QString today = bounds.text(0), tomorrow = bounds.text(1), week = bounds.text(2), weekFirst = bounds.text(3),
                  weekEnd = bounds.text(4);
    // Every count is a range of the history index, stepped without reading a row. The right
    // answers are the rest of the range once the others are counted (a result is NULL, below 1,
    // 1 or above it), so only the wrong ones are stepped twice. The stamps are local time texts
    // that begin with their date: a day's stamps sort from its date's text to the next date's,
    // and only those are asked for their date (which a stamp with a time zone may move to
    // another day).
    static const QString history = QStringLiteral(
        "SELECT count(1) FROM app_user_result WHERE category_id = ?1 AND paper_type = 2 AND is_history = 1 "
        "AND parent_id = 0 AND deleted_at IS NULL");
    static const QString sql =
        QStringLiteral("SELECT com, com - (") + history + QStringLiteral(" AND result IS NULL) - (") + history +
        QStringLiteral(" AND result < 1) - (") + history + QStringLiteral(" AND result > 1), (") + history +
        QStringLiteral(" AND result = 1 AND created_at >= ?2 AND created_at < ?3 AND date(created_at) = ?2), (") +
        history +
        QStringLiteral(" AND result = 1 AND created_at >= ?4 AND created_at < ?5 AND strftime('%Y-%W', created_at) = ?6)"
                       " FROM (") +
        QString(history).replace(QStringLiteral("count(1)"), QStringLiteral("count(1) AS com")) + QStringLiteral(")");
    auto st = db.prepare(sql);
    st.bind(1, std::int64_t(categoryId)).bind(2, today).bind(3, tomorrow).bind(4, weekFirst).bind(5, weekEnd).bind(6, week);
    if (!st.step())
        invalid(QStringLiteral("the history counts answered no row"));
    return Json{{"com", st.int64(0)}, {"total", st.int64(1)}, {"todayTotal", st.int64(2)}, {"weekTotal", st.int64(3)}};
}

Reply SnapshotDatabaseService::getPaperWithCategoryId(const Json &filter)
{
    const QString select = selectList(kPaperTable, filter);
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    w.add(QStringLiteral("category_id = ?"), Json(static_cast<long long>(readInt(filter, "category_id", 0))));
    w.addList(QStringLiteral("uuid"), readList(filter, "uuids", true));
    if (const qint64 type = readInt(filter, "type", 0); type != 0)
        w.add(QStringLiteral("type = ?"), Json(static_cast<long long>(type)));
    w.addList(QStringLiteral("type"), readList(filter, "_type_in"));
    w.addList(QStringLiteral("type"), readList(filter, "_type_not_in"), true);
    if (const QString before = readText(filter, "_time_before"); !before.isEmpty())
        w.add(QStringLiteral("created_at < ?"), Json(json::s(before)));
    if (readFlag(filter, "_complete"))
        w.add(QStringLiteral("(success + error > 0)"));
    w.addList(QStringLiteral("paper_id"), readList(filter, "paper_ids"));
    if (const QString month = readText(filter, "_month"); !month.isEmpty()) {
        const std::string first = json::s(month + QStringLiteral("-01"));
        w.conditions << QStringLiteral("date(created_at) BETWEEN ? AND date(?,'+1 month','-1 day')");
        w.params.push_back(Json(first));
        w.params.push_back(Json(first));
    }
    if (const QString day = readText(filter, "_date"); !day.isEmpty())
        w.add(QStringLiteral("date(created_at) = ?"), Json(json::s(day)));
    if (!readText(filter, "_today").isEmpty())
        w.add(QStringLiteral("date('now','localtime') = date(created_at)"));

    QString sql = QStringLiteral("SELECT ") + select + QStringLiteral(" FROM app_user_paper WHERE ") + w.sql();
    if (const QString group = groupByList(kPaperTable, filter); !group.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + group;
    sql += QStringLiteral(" ORDER BY id DESC");
    if (const qint64 limit = readInt(filter, "limit", -1); limit != -1)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);

    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(sql);
    w.bindAll(st);
    Json rows = readRows(st);
    joinQuestionIds(rows);
    return Reply::success(std::move(rows));
}

// The statements are those getPaperWithCategoryId makes of the same filters, word for word.
Reply SnapshotDatabaseService::papersOfType(qint64 categoryId, qint64 type)
{
    static const QString ofType = QStringLiteral(
        "SELECT * FROM app_user_paper WHERE deleted_at IS NULL AND category_id = ? AND type = ? ORDER BY id DESC");
    static const QString ofAnyType =
        QStringLiteral("SELECT * FROM app_user_paper WHERE deleted_at IS NULL AND category_id = ? ORDER BY id DESC");
    SqliteStatement &st = SnapshotDatabaseProvider::db().keptStatements().get(type != 0 ? ofType : ofAnyType);
    st.bind(1, std::int64_t(categoryId));
    if (type != 0)
        st.bind(2, std::int64_t(type));
    return keptPaperRows(st);
}

Reply SnapshotDatabaseService::paperWithUuid(qint64 categoryId, const QString &uuid)
{
    static const QString byUuid = QStringLiteral("SELECT * FROM app_user_paper WHERE deleted_at IS NULL AND category_id = ?"
                                                 " AND uuid IN (?) ORDER BY id DESC LIMIT 1");
    SqliteStatement &st = SnapshotDatabaseProvider::db().keptStatements().get(byUuid);
    st.bind(1, std::int64_t(categoryId)).bind(2, uuid);
    return keptPaperRows(st);
}

Reply SnapshotDatabaseService::getCollectQuestionIds(qint64 categoryId)
{
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(
        QStringLiteral("SELECT question_id FROM app_user_collect WHERE deleted_at IS NULL AND category_id = ?"));
    st.bind(1, std::int64_t(categoryId));
    return Reply::success(readRows(st));
}
