#include "progress/snapshot/snapshot_database_service.h"

#include "progress/util/mysql_to_sqlite_converter.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QSet>
#include <unordered_map>
#include <sqlite3.h>

using SnapshotSchema::kCollectTable;
using SnapshotSchema::kPaperTable;
using SnapshotSchema::kResultTable;

namespace {

std::function<QDateTime()> &clockFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}

std::chrono::milliseconds &retryDelay()
{
    static std::chrono::milliseconds delay{50};
    return delay;
}

// Above this many ids a list is bound as one JSON text through json_each (SQLite's variable limit).
constexpr int kInlineListLimit = 1000;

[[noreturn]] void invalid(const QString &message)
{
    throw SqliteError(SQLITE_ERROR, message.toStdString());
}

void bindJson(SqliteStatement &st, int index, const Json &v)
{
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        st.bindNull(index);
        break;
    case Json::value_t::boolean:
        st.bind(index, std::int64_t(v.get<bool>() ? 1 : 0));
        break;
    case Json::value_t::number_integer:
        st.bind(index, std::int64_t(v.get<long long>()));
        break;
    case Json::value_t::number_unsigned: {
        auto u = v.get<unsigned long long>();
        if (u > (unsigned long long)std::numeric_limits<std::int64_t>::max())
            st.bind(index, double(u));
        else
            st.bind(index, std::int64_t(u));
        break;
    }
    case Json::value_t::number_float:
        st.bind(index, v.get<double>());
        break;
    case Json::value_t::string: {
        const auto &text = v.get_ref<const std::string &>();
        if (int rc = sqlite3_bind_text(st.handle(), index, text.data(), int(text.size()), SQLITE_TRANSIENT); rc != SQLITE_OK)
            throw SqliteError(rc, sqlite3_errstr(rc));
        break;
    }
    default:
        throw SqliteError(SQLITE_MISMATCH, "a list or map cannot be stored in a column");
    }
}

Json columnJson(const SqliteStatement &st, int i)
{
    switch (st.columnType(i)) {
    case SQLITE_INTEGER:
        return Json(static_cast<long long>(st.int64(i)));
    case SQLITE_FLOAT:
        return Json(st.real(i));
    case SQLITE_TEXT:
        return Json(json::s(st.text(i)));
    case SQLITE_BLOB:
        return Json(st.blob(i).toStdString());
    default:
        return Json(nullptr);
    }
}

Json readRows(SqliteStatement &st)
{
    Json rows = Json::array();
    const int n = st.columnCount();
    QList<std::string> names;
    for (int i = 0; i < n; ++i)
        names << json::s(st.columnName(i));
    while (st.step()) {
        Json row = Json::object();
        for (int i = 0; i < n; ++i)
            row[names[i]] = columnJson(st, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Conditions and their parameters, collected in order.
struct Where
{
    QStringList conditions;
    std::vector<Json> params;

    void add(const QString &condition) { conditions << condition; }
    void add(const QString &condition, Json param)
    {
        conditions << condition;
        params.push_back(std::move(param));
    }
    // "column IN (?,?,...)" (or NOT IN) for the pieces; nothing for an empty list.
    void addList(const QString &column, const Json &pieces, bool negate = false)
    {
        if (!pieces.is_array() || pieces.empty())
            return;
        const QString op = negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (");
        if (int(pieces.size()) > kInlineListLimit) {
            conditions << column + op + QStringLiteral("SELECT value FROM json_each(?))");
            params.push_back(Json(pieces.dump()));
            return;
        }
        QStringList marks;
        for (const auto &p : pieces) {
            marks << QStringLiteral("?");
            params.push_back(p);
        }
        conditions << column + op + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    QString sql() const { return conditions.join(QStringLiteral(" AND ")); }
    int bindAll(SqliteStatement &st, int first = 1) const
    {
        int i = first;
        for (const auto &p : params)
            bindJson(st, i++, p);
        return i;
    }
};

std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> integerOf(const Json *v)
{
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<long long>();
    if (v->is_number_unsigned())
        return qint64(v->get<unsigned long long>());
    return parseInteger(json::text(*v));
}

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

// question_ids as the paper store writes them: a list becomes its JSON text, a text or none
// stays, anything else becomes [].
void normaliseQuestionIds(Json &row)
{
    auto it = row.find("question_ids");
    if (it == row.end())
        return;
    if (it->is_array())
        *it = it->dump();
    else if (!it->is_string() && !it->is_null())
        *it = "[]";
}

// Prepared statements of one batch, by their text (or by a caller's signature of it).
class StatementCache
{
public:
    explicit StatementCache(SqliteDatabase &db) : m_db(db) {}
    SqliteStatement &get(const QString &sql)
    {
        const std::string key = sql.toStdString();
        if (SqliteStatement *st = find(key))
            return *st;
        return add(key, sql);
    }
    // The cached statement, reset for new parameters; nullptr when there is none.
    SqliteStatement *find(const std::string &key)
    {
        auto it = m_statements.find(key);
        if (it == m_statements.end())
            return nullptr;
        it->second.reset();
        return &it->second;
    }
    SqliteStatement &add(const std::string &key, const QString &sql)
    {
        return m_statements.insert_or_assign(key, m_db.prepare(sql)).first->second;
    }

private:
    SqliteDatabase &m_db;
    std::unordered_map<std::string, SqliteStatement> m_statements;
};

// INSERT ... ON CONFLICT(key) DO UPDATE SET every other named column (DO NOTHING when none).
QString upsertSql(const QString &table, const QStringList &keys, const QStringList &conflict,
                  const QSet<QString> &keepOnConflict)
{
    QStringList marks, updates;
    for (const QString &k : keys) {
        marks << QStringLiteral("?");
        if (k != QLatin1String("id") && !conflict.contains(k) && !keepOnConflict.contains(k))
            updates << k + QStringLiteral(" = excluded.") + k;
    }
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + keys.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(") ON CONFLICT(") +
                  conflict.join(QStringLiteral(", ")) + QStringLiteral(")");
    if (updates.isEmpty())
        sql += QStringLiteral(" DO NOTHING");
    else
        sql += QStringLiteral(" DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    return sql;
}

void upsertRow(StatementCache &cache, const QString &table, const Json &row, const QSet<QString> &keepOnConflict)
{
    // The statement depends only on the table, the row's keys and what is kept on conflict.
    std::string signature = table.toStdString();
    for (const QString &k : keepOnConflict)
        signature += '!' + k.toStdString();
    for (auto it = row.begin(); it != row.end(); ++it)
        signature += '|' + it.key();
    SqliteStatement *st = cache.find(signature);
    if (!st) {
        QStringList keys;
        keys.reserve(int(row.size()));
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString key = json::q(it.key());
            if (!SnapshotSchema::hasColumn(table, key))
                invalid(QStringLiteral("%1 has no column \"%2\"").arg(table, key));
            keys << key;
        }
        if (keys.isEmpty())
            invalid(QStringLiteral("a row for %1 names no column").arg(table));
        st = &cache.add(signature, upsertSql(table, keys, SnapshotSchema::uniqueKey(table), keepOnConflict));
    }
    int i = 1;
    for (auto it = row.begin(); it != row.end(); ++it)
        bindJson(*st, i++, it.value());
    st->run();
}

struct RecordContext
{
    SqliteDatabase &db;
    StatementCache &cache;
    qint64 userId;
    QString bundleId;
    QString now;
};

// Applies one change record; throws when the record is malformed or its statement fails.
// Answers false for a type that writes nothing.
bool applyRecord(RecordContext &ctx, const Json &record)
{
    if (!record.is_object())
        invalid(QStringLiteral("a change record is not a map"));
    QString type;
    if (auto t = json::find(record, "type"); t && !t->is_null()) {
        if (!t->is_string())
            invalid(QStringLiteral("the record type is not text"));
        type = json::q(t->get<std::string>());
    }
    Json row = Json::object();
    if (auto p = json::find(record, "properties"); p && !p->is_null()) {
        if (!p->is_object())
            invalid(QStringLiteral("the record properties are not a map"));
        row = *p;
    }
    QSet<QString> keepOnConflict;
    if (!row.contains("created_at")) {
        row["created_at"] = json::s(ctx.now);
        // A record that does not say when it was made leaves the stored time as it is.
        keepOnConflict.insert(QStringLiteral("created_at"));
    }
    row["user_id"] = ctx.userId;
    row["bundle_id"] = json::s(ctx.bundleId);

    auto softDelete = [&](const QString &table, const char *idKey, bool textId) {
        const Json *id = json::find(row, idKey);
        if (!id || (textId ? !id->is_string() : !(id->is_number_integer() || id->is_number_unsigned())))
            invalid(QStringLiteral("%1 record without a valid %2").arg(type, QLatin1String(idKey)));
        auto &st = ctx.cache.get(QStringLiteral("UPDATE %1 SET deleted_at = ?, updated_at = ? WHERE %2 IN (?) "
                                                "AND user_id = ? AND bundle_id = ?")
                                     .arg(table, QLatin1String(idKey)));
        st.bind(1, ctx.now).bind(2, ctx.now);
        bindJson(st, 3, *id);
        st.bind(4, std::int64_t(ctx.userId)).bind(5, ctx.bundleId);
        st.run();
    };

    if (type == QLatin1String("add_result")) {
        row.erase("id");
        row["updated_at"] = json::s(ctx.now);
        upsertRow(ctx.cache, kResultTable, row, keepOnConflict);
    } else if (type == QLatin1String("add_collect")) {
        row.erase("id");
        row["deleted_at"] = nullptr;
        row["updated_at"] = json::s(ctx.now);
        upsertRow(ctx.cache, kCollectTable, row, keepOnConflict);
    } else if (type == QLatin1String("add_paper") || type == QLatin1String("edit_paper")) {
        row.erase("id");
        row["updated_at"] = json::s(ctx.now);
        normaliseQuestionIds(row);
        upsertRow(ctx.cache, kPaperTable, row, keepOnConflict);
    } else if (type == QLatin1String("del_error")) {
        const Json *id = json::find(row, "topic_id");
        if (!id || !(id->is_number_integer() || id->is_number_unsigned()))
            invalid(QStringLiteral("del_error record without a valid topic_id"));
        auto &st = ctx.cache.get(QStringLiteral(
            "UPDATE app_user_result SET is_error = ?, updated_at = ? WHERE topic_id IN (?) AND user_id = ? AND bundle_id = ?"));
        st.bind(1, std::int64_t(0)).bind(2, ctx.now);
        bindJson(st, 3, *id);
        st.bind(4, std::int64_t(ctx.userId)).bind(5, ctx.bundleId);
        st.run();
    } else if (type == QLatin1String("del_collect")) {
        softDelete(kCollectTable, "question_id", false);
    } else if (type == QLatin1String("del_paper")) {
        softDelete(kPaperTable, "uuid", true);
    } else {
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- clock

QString SnapshotDatabaseService::now()
{
    const QDateTime t = clockFn() ? clockFn()() : QDateTime::currentDateTime();
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void SnapshotDatabaseService::setClock(std::function<QDateTime()> clock) { clockFn() = std::move(clock); }

void SnapshotDatabaseService::setRetryDelay(std::chrono::milliseconds delay) { retryDelay() = delay; }

// ---------------------------------------------------------------- readings

qint64 SnapshotDatabaseService::readInt(const Json &filter, const char *key, qint64 defaultValue)
{
    return integerOf(json::find(filter, key)).value_or(defaultValue);
}

std::optional<qint64> SnapshotDatabaseService::readOptionalInt(const Json &filter, const char *key)
{
    return integerOf(json::find(filter, key));
}

QString SnapshotDatabaseService::readText(const Json &filter, const char *key)
{
    const Json *v = json::find(filter, key);
    if (!v || v->is_null())
        return {};
    return json::text(*v).trimmed();
}

bool SnapshotDatabaseService::readFlag(const Json &filter, const char *key, bool defaultValue)
{
    const Json *v = json::find(filter, key);
    if (!v || v->is_null())
        return defaultValue;
    if (v->is_boolean())
        return v->get<bool>();
    const QString text = json::text(*v).toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return defaultValue;
}

Json SnapshotDatabaseService::readList(const Json &filter, const char *key, bool textOnly)
{
    Json pieces = Json::array();
    const QString text = readText(filter, key);
    if (text.isEmpty())
        return pieces;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        if (!textOnly)
            if (auto n = parseInteger(piece)) {
                pieces.push_back(static_cast<long long>(*n));
                continue;
            }
        pieces.push_back(json::s(piece));
    }
    return pieces;
}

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

// ---------------------------------------------------------------- reads

Reply SnapshotDatabaseService::getResultWithCategoryId(const Json &filter)
{
    const QString select = selectList(kResultTable, filter);
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    auto intUnless = [&](const char *key, const char *column, qint64 dflt) {
        const qint64 v = readInt(filter, key, dflt);
        if (v != dflt)
            w.add(QLatin1String(column) + QStringLiteral(" = ?"), Json(static_cast<long long>(v)));
    };
    intUnless("category_id", "category_id", -1);
    intUnless("parent_id", "parent_id", -1);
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
    if (const QString group = groupByList(kResultTable, filter); !group.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + group;

    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(sql);
    w.bindAll(st);
    return Reply::success(readRows(st));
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
    return Reply::success(std::move(rows));
}

Reply SnapshotDatabaseService::getCollectQuestionIds(qint64 categoryId)
{
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(
        QStringLiteral("SELECT question_id FROM app_user_collect WHERE deleted_at IS NULL AND category_id = ?"));
    st.bind(1, std::int64_t(categoryId));
    return Reply::success(readRows(st));
}

// ---------------------------------------------------------------- direct writes

QCoro::Task<Reply> SnapshotDatabaseService::hisResultWithCategoryId(Json filter)
{
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    w.add(QStringLiteral("category_id = ?"), Json(static_cast<long long>(readInt(filter, "category_id", 0))));
    w.add(QStringLiteral("is_history = 1"));
    if (auto type = readOptionalInt(filter, "type"))
        w.add(QStringLiteral("type = ?"), Json(static_cast<long long>(*type)));
    if (const qint64 paperType = readInt(filter, "paper_type", 0); paperType != 0)
        w.add(QStringLiteral("paper_type = ?"), Json(static_cast<long long>(paperType)));
    if (const QString uuid = readText(filter, "uuid"); !uuid.isEmpty())
        w.add(QStringLiteral("uuid = ?"), Json(json::s(uuid)));
    w.addList(QStringLiteral("chapter_id"), readList(filter, "chapter_ids"));
    w.addList(QStringLiteral("paper_id"), readList(filter, "paper_ids"));
    w.addList(QStringLiteral("topic_id"), readList(filter, "topic_ids"));

    SnapshotDatabaseProvider::db().database(); // fails the call when the file cannot be opened
    const QString sql =
        QStringLiteral("UPDATE app_user_result SET is_history = ?, updated_at = ? WHERE ") + w.sql();
    QString lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            co_await QCoro::sleepFor(retryDelay());
        try {
            auto &db = SnapshotDatabaseProvider::db().database();
            SqliteTransaction tx(db, true);
            auto st = db.prepare(sql);
            st.bind(1, std::int64_t(0)).bind(2, now());
            w.bindAll(st, 3);
            st.run();
            tx.commit();
            co_return Reply::success(Json::array());
        } catch (const std::exception &e) {
            lastError = QString::fromUtf8(e.what());
        }
    }
    qDebug().noquote() << "Clearing answer history failed: " + lastError;
    Reply failed = Reply::failure(-1, QStringLiteral("清除记录失败"));
    failed.data = Json::array();
    failed.hasData = true;
    co_return failed;
}

Reply SnapshotDatabaseService::delPaperWithCategoryId(const Json &filter)
{
    Where w;
    w.add(QStringLiteral("deleted_at IS NULL"));
    w.add(QStringLiteral("category_id = ?"), Json(static_cast<long long>(readInt(filter, "category_id", 0))));
    if (const qint64 type = readInt(filter, "type", 0); type != 0)
        w.add(QStringLiteral("type = ?"), Json(static_cast<long long>(type)));
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(QStringLiteral("UPDATE app_user_paper SET deleted_at = ?, updated_at = ? WHERE ") + w.sql());
    const QString stamp = now();
    st.bind(1, stamp).bind(2, stamp);
    w.bindAll(st, 3);
    st.run();
    return Reply::success(Json::array());
}

// ---------------------------------------------------------------- change records

TrackSummary SnapshotDatabaseService::trackRecords(const Json &records)
{
    TrackSummary summary;
    auto &provider = SnapshotDatabaseProvider::db();
    const auto user = provider.currentUserId();
    if (!user)
        return summary;
    if (!records.is_array()) {
        qDebug().noquote() << "Change records skipped: not a list";
        return summary;
    }
    if (records.empty())
        return summary;
    auto &db = provider.database();
    StatementCache cache(db);
    RecordContext ctx{db, cache, *user, provider.currentBundleId(), now()};
    SqliteTransaction tx(db, true);
    // Every record is one statement (validation throws before it runs), and a failing
    // statement is undone on its own by SQLite, so a bad record is skipped without a savepoint
    // per record. An error that ends the whole transaction (a full disk, say) fails the batch.
    for (const auto &record : records) {
        try {
            if (applyRecord(ctx, record))
                ++summary.applied;
            else
                ++summary.ignored;
        } catch (const std::exception &e) {
            if (sqlite3_get_autocommit(db.handle()))
                throw;
            ++summary.skipped;
            qDebug().noquote() << QStringLiteral("Change record skipped: %1: %2")
                                      .arg(QString::fromUtf8(e.what()), QString::fromStdString(record.dump()).left(300));
        }
    }
    tx.commit();
    return summary;
}

void SnapshotDatabaseService::incrementalSync(const Json &update, const SnapshotSchema::KeyMap &keys)
{
    if (!update.is_object())
        throw SnapshotError("the pulled rows are not a map of tables");
    auto &db = SnapshotDatabaseProvider::db().database();
    std::optional<std::string> firstError;
    for (auto entry = update.begin(); entry != update.end(); ++entry) {
        const QString table = json::q(entry.key());
        const Json &rows = entry.value();
        if (!rows.is_array())
            continue;
        QStringList conflict;
        for (const auto &[name, columns] : keys)
            if (name == table)
                conflict = columns;
        if (conflict.isEmpty() || rows.empty() || !SnapshotSchema::isTable(table))
            continue;
        try {
            SqliteTransaction tx(db, true);
            StatementCache cache(db);
            for (const auto &pulled : rows) {
                if (!pulled.is_object())
                    invalid(QStringLiteral("a pulled %1 row is not a map").arg(table));
                Json row = pulled;
                row.erase("id");
                if (table == kPaperTable)
                    normaliseQuestionIds(row);
                upsertRow(cache, table, row, {});
            }
            tx.commit();
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Pulled rows of %1 not written: %2").arg(table, QString::fromUtf8(e.what()));
            if (!firstError)
                firstError = std::string(e.what());
        }
    }
    if (firstError)
        throw SnapshotError(*firstError);
}

Json SnapshotDatabaseService::getUpdatedRowsSince(const QString &since)
{
    auto &db = SnapshotDatabaseProvider::db().database();
    auto st = db.prepare(QStringLiteral(
        "SELECT 'app_user_collect' AS _table_name, question_id, user_id, bundle_id, NULL AS uuid, NULL AS data_id "
        "FROM app_user_collect WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_paper' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, NULL AS data_id "
        "FROM app_user_paper WHERE updated_at > ? "
        "UNION ALL "
        "SELECT 'app_user_result' AS _table_name, NULL AS question_id, user_id, bundle_id, uuid, data_id "
        "FROM app_user_result WHERE updated_at > ?"));
    st.bind(1, since).bind(2, since).bind(3, since);
    return readRows(st);
}
