// The records area of the local service: the user's snapshot store and its sync endpoints.
//
// Each user's rows live in an SQLite file "<data>/records/user_<id>.db" with the three snapshot
// tables (app_user_collect, app_user_paper, app_user_result). Its path is published in
// state("records")["stores"]["<id>"]. Stamps are local-time texts "yyyy-MM-dd HH:mm:ss".
//
//   GET  qmr_user_record/check_is_online   data: true when the store holds any row
//   GET  qmr_user_snapshot/download        gzip of an SQLite copy of the store
//   POST qmr_user_snapshot/check_update    rows changed since last_sync_time, minus the rows the
//                                          client's Bloom filters name
//   POST qmr_user_record/track             applies change records to the store
//   POST qmr_user_record/upload            takes a legacy database (gzip) and builds the store
//
// Clears recorded by the bank area in state("bank")["clears"] are applied here before any of
// these endpoints answers.
//
// With --sample-answers the default user starts with chapter-practice answers (right and wrong)
// to the first questions of the first exam's bank; the other exams' banks use the same row ids
// for other questions, so their figures must stay at nothing.
#include "bank_files.h"
#include "devservice.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <cmath>
#include <sqlite3.h>
#include <stdexcept>
#include <zlib.h>

namespace {

// These names are put into SQL text and also serve as the keys of "update_data" and of the
// client's filters, so they must match the schema and uniqueKey().
const char *const kTables[] = {"app_user_collect", "app_user_paper", "app_user_result"};

// Run at every openStore(). IF NOT EXISTS leaves an existing table as it is, so a column added
// here does not reach store files that are already there. Each UNIQUE list must name the same
// columns as uniqueKey(), or the ON CONFLICT clause of upsert() finds no matching index and the
// statement fails.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS app_user_collect (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL,"
    " question_id INTEGER NOT NULL, question_type INTEGER, paper_type INTEGER, category_id INTEGER, bundle_id TEXT,"
    " group_name TEXT, created_at TEXT DEFAULT (datetime('now','localtime')),"
    " updated_at TEXT DEFAULT (datetime('now','localtime')), deleted_at TEXT NULL,"
    " UNIQUE(question_id, user_id, bundle_id))",
    "CREATE TABLE IF NOT EXISTS app_user_paper (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
    " user_id INTEGER NOT NULL, name TEXT, question_ids TEXT, type INTEGER, score INTEGER, last_score INTEGER,"
    " total INTEGER, level INTEGER, success INTEGER, error INTEGER, used_sec INTEGER, paper_id INTEGER,"
    " paper_name TEXT, chapter_id INTEGER, chapter_name TEXT, category_id INTEGER, bundle_id TEXT,"
    " created_at TEXT DEFAULT (datetime('now','localtime')), complete_at TEXT,"
    " updated_at TEXT DEFAULT (datetime('now','localtime')), deleted_at TEXT NULL,"
    " UNIQUE(uuid, user_id, bundle_id))",
    "CREATE TABLE IF NOT EXISTS app_user_result (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT NOT NULL,"
    " user_id INTEGER NOT NULL, paper_id INTEGER, paper_name TEXT, paper_type INTEGER, chapter_id INTEGER,"
    " chapter_name TEXT, rand_map TEXT, topic_id INTEGER NOT NULL, data_id INTEGER, type INTEGER,"
    " parent_id INTEGER DEFAULT 0, result INTEGER, checked TEXT, answer TEXT, is_history INTEGER DEFAULT 1,"
    " is_error INTEGER DEFAULT 0, bundle_id TEXT, category_id INTEGER,"
    " created_at TEXT DEFAULT (datetime('now','localtime')), updated_at TEXT DEFAULT (datetime('now','localtime')),"
    " deleted_at TEXT NULL, UNIQUE(uuid, user_id, data_id, bundle_id))",
};

// Serves three purposes: the conflict target in upsert(), the column order of the key text tested
// against the Bloom filters, and the check for a known table name, where an empty list means
// unknown. Changing the order changes the filter keys.
QStringList uniqueKey(const QString &table)
{
    if (table == QLatin1String("app_user_collect"))
        return {"question_id", "user_id", "bundle_id"};
    if (table == QLatin1String("app_user_paper"))
        return {"uuid", "user_id", "bundle_id"};
    if (table == QLatin1String("app_user_result"))
        return {"uuid", "user_id", "data_id", "bundle_id"};
    return {};
}

// With this layout the order of the texts is the order of the times, so SQL can compare stamps as
// plain text. The resolution is one second.
QString localNow()
{
    return devNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// ---- a minimal SQLite wrapper of this service's own ----

struct Db
{
    // Db owns one connection and reports errors as exceptions, which guarded() turns into replies.
    // Statements must be finalized before their Db closes, so each Stmt is declared after the Db
    // it uses.
    sqlite3 *h = nullptr;
    explicit Db(const QString &path, bool readOnly = false)
    {
        // Without the read-only flag a missing file is created, so callers that must not create a
        // store test for the file first.
        const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr) != SQLITE_OK) {
            std::string msg = h ? sqlite3_errmsg(h) : "cannot open";
            // The destructor does not run when a constructor throws, so the handle is closed here.
            // The message was copied before, because it belongs to the handle.
            sqlite3_close(h);
            h = nullptr;
            throw std::runtime_error(msg);
        }
        // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(h, 5000);
    }
    ~Db() { sqlite3_close(h); }
    // A copy would close the same handle a second time.
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    void exec(const QString &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "sqlite error";
            // SQLite allocated this text, so it has to be released with sqlite3_free, after it was
            // copied into msg.
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }
};

// A prepared statement tied to a Db. Parameters count from 1 and result columns from 0, as in
// SQLite itself.
struct Stmt
{
    sqlite3 *db;
    sqlite3_stmt *s = nullptr;
    Stmt(Db &d, const QString &sql) : db(d.h)
    {
        const QByteArray utf8 = sql.toUtf8();
        // A syntax error or an unknown table or column shows up here, before any row is touched.
        // The SQL is added to the message to make the resulting error 500 readable.
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + utf8.toStdString());
    }
    ~Stmt() { sqlite3_finalize(s); }
    // Maps JSON types to SQLite ones: true becomes 1, and a list or object is stored as its JSON
    // text, so [3,5] is bound as "[3,5]". json_each() can read that text back.
    void bind(int i, const Json &v)
    {
        int rc = SQLITE_OK;
        if (v.is_null())
            rc = sqlite3_bind_null(s, i);
        else if (v.is_boolean())
            rc = sqlite3_bind_int64(s, i, v.get<bool>() ? 1 : 0);
        else if (v.is_number_integer() || v.is_number_unsigned())
            rc = sqlite3_bind_int64(s, i, v.get<long long>());
        else if (v.is_number_float())
            rc = sqlite3_bind_double(s, i, v.get<double>());
        else {
            const std::string t = v.is_string() ? v.get<std::string>() : v.dump();
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because t ends with
            // this block, before the statement is stepped.
            rc = sqlite3_bind_text(s, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    // True means a row is ready to be read, false that the statement has finished. Everything
    // else, such as a broken constraint or a lock that outlasted the wait, throws.
    bool step()
    {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    void reset() { sqlite3_reset(s); sqlite3_clear_bindings(s); }
    Json column(int i) const
    {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return Json(static_cast<long long>(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT:
            return Json(sqlite3_column_double(s, i));
        case SQLITE_NULL:
            return Json(nullptr);
        default: {
            // The text is fetched before its length, the order SQLite asks for, since the fetch
            // may convert the value. Blobs take this branch as well and come back as strings.
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
            return Json(std::string(p ? p : "", size_t(sqlite3_column_bytes(s, i))));
        }
        }
    }
    // Builds an object keyed by the result's column names. If a query yields the same name twice,
    // the later column replaces the earlier one.
    Json row() const
    {
        Json r = Json::object();
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            r[sqlite3_column_name(s, i)] = column(i);
        return r;
    }
};

// Reads the columns from the database itself, so upsert() follows the real table. An unknown table
// gives an empty list, with which upsert() writes nothing.
QStringList tableColumns(Db &db, const QString &table)
{
    QStringList cols;
    Stmt st(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    while (st.step())
        cols << QString::fromStdString(st.column(0).get<std::string>());
    return cols;
}

// ---- gzip ----

std::optional<QByteArray> gunzip(const QByteArray &in)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, not a bare zlib
    // stream.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Only the filled part of the buffer is taken: its size less the room inflate left over.
        // The buffer is reused in each round, so output of any length is collected in pieces of at
        // most 64 KB.
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts. Input cut short stops without Z_STREAM_END and
    // gives no value, even if part of it could be unpacked.
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// ---- the Bloom filter as the client builds it ----

std::uint32_t stringHash(const QString &text)
{
    // Works on UTF-16 units in unsigned 32-bit arithmetic, where overflow wraps by definition. The
    // result must equal the client's bit for bit, or names() looks at the wrong slots.
    std::uint32_t x = 0;
    for (QChar c : text) {
        x += c.unicode();
        x += x << 10;
        x ^= x >> 6;
    }
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    // Keeps the low 30 bits, and a zero becomes 1. For "a" the mixing gives 0xCA2E9442, and the
    // mask leaves 0x0A2E9442. Results lie between 1 and 2^30 - 1.
    x &= (1u << 30) - 1u;
    return x == 0 ? 1u : x;
}

// Tells whether a row's key is among those the client put in its filter. One zero slot proves that
// the key was not added. If all k slots are filled the key is taken as known, which can also
// happen by chance, as with every Bloom filter.
struct Filter
{
    std::vector<std::int32_t> slots_;
    int k = 0;
    bool names(const QString &key) const
    {
        // A table without a filter, or with a count of zero, names no row, so all of its changed
        // rows are sent. The test also keeps the modulo below from dividing by zero.
        if (slots_.empty() || k <= 0)
            return false;
        // The key is hashed with MD5 once, and each probe appends its number to the hex text: hex
        // + "0", hex + "1" and so on up to k - 1.
        const QString hex = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
        for (int i = 0; i < k; ++i)
            if (slots_[size_t(stringHash(hex + QString::number(i)) % slots_.size())] == 0)
                return false;
        return true;
    }
};

// Joins the key values with "|" in the order of cols. Question 15 of user 10001 in bundle b gives
// "15|10001|b". A null or absent value leaves its place empty but keeps the separators, so the
// other values stay in position.
QString keyText(const Json &row, const QStringList &cols)
{
    QStringList parts;
    for (const QString &c : cols) {
        const Json &v = row.contains(c.toStdString()) ? row[c.toStdString()] : Json(nullptr);
        if (v.is_null())
            parts << QString();
        else if (v.is_string())
            parts << QString::fromStdString(v.get<std::string>());
        else if (v.is_number_integer())
            parts << QString::number(v.get<long long>());
        else
            parts << QString::fromStdString(v.dump());
    }
    return parts.join(QLatin1Char('|'));
}

// ---- the store ----

// The area's state, always an object.
Json &recordsState(DevService &svc)
{
    Json &st = svc.state(QStringLiteral("records"));
    if (!st.is_object())
        st = Json::object();
    return st;
}

// Does more than build a name: it creates the folder and publishes the path in the state, even
// when no file exists yet. The reset handler finds the files to delete through these entries.
QString storePath(DevService &svc, qint64 user)
{
    const QString dir = svc.dataDir() + QStringLiteral("/records");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/user_%1.db").arg(user);
    recordsState(svc)["stores"][std::to_string(user)] = path.toStdString();
    return path;
}

// Creates the file and tables when absent, so the caller can query all three tables at once. Each
// call opens a connection of its own, which closes with the returned pointer.
std::unique_ptr<Db> openStore(DevService &svc, qint64 user)
{
    auto db = std::make_unique<Db>(storePath(svc, user));
    for (const char *sql : kSchema)
        db->exec(QString::fromUtf8(sql));
    return db;
}

// Inserts or updates one row by the table's unique key; unknown columns are left out.
void upsert(Db &db, const QString &table, Json row, const QStringList &columns)
{
    // A row's id comes from another database, where it may belong to a different row. The store
    // assigns its own ids and finds rows by the unique key.
    row.erase("id");
    // The column holds JSON text. A list such as [1,2] is stored as "[1,2]", any other value that
    // is neither text nor null as "[]".
    if (table == QLatin1String("app_user_paper") && row.contains("question_ids") && !row["question_ids"].is_string()
        && !row["question_ids"].is_null())
        row["question_ids"] = row["question_ids"].is_array() ? row["question_ids"].dump() : std::string("[]");
    QStringList names;
    std::vector<Json> values;
    // Names and values are collected in step, so the nth placeholder belongs to the nth name.
    // Names go into the SQL text, and only those found among the table's columns get that far.
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (columns.contains(name)) {
            names << name;
            values.push_back(it.value());
        }
    }
    if (names.isEmpty())
        return;
    const QStringList key = uniqueKey(table);
    // On a conflict "excluded" stands for the row that was to be inserted. A paper row with its
    // key and a score yields "score = excluded.score"; columns the row does not mention keep their
    // stored values.
    QStringList sets;
    for (const QString &n : names)
        if (!key.contains(n))
            sets << n + QStringLiteral(" = excluded.") + n;
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(QStringLiteral(", ")),
                           QStringList(QList<QString>(names.size(), QStringLiteral("?"))).join(QStringLiteral(", ")));
    // A row holding nothing but key columns leaves SET empty, which is not valid SQL, so an
    // existing row is then left alone.
    sql += sets.isEmpty() ? QStringLiteral(" ON CONFLICT(%1) DO NOTHING").arg(key.join(QStringLiteral(", ")))
                          : QStringLiteral(" ON CONFLICT(%1) DO UPDATE SET %2").arg(key.join(QStringLiteral(", ")),
                                                                                      sets.join(QStringLiteral(", ")));
    Stmt st(db, sql);
    for (size_t i = 0; i < values.size(); ++i)
        st.bind(int(i) + 1, values[i]);
    st.step();
}

// Tests for the file first, so that the question alone does not create a store. Rows marked as
// deleted count as rows here.
bool storeHasRows(DevService &svc, qint64 user)
{
    if (!QFile::exists(storePath(svc, user)))
        return false;
    auto db = openStore(svc, user);
    for (const char *t : kTables) {
        Stmt st(*db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QString::fromLatin1(t)));
        if (st.step())
            return true;
    }
    return false;
}

// Clears recorded by the bank area ("qmr_user_record/clear"): the user's answers and runs of
// those categories leave the store.
void applyPendingClears(DevService &svc)
{
    // The bank area appends to its list, and this area remembers how many entries it has dealt
    // with. With three clears and one applied, entries 1 and 2 run and the count becomes 3.
    Json &bank = svc.state(QStringLiteral("bank"));
    Json &mine = recordsState(svc);
    if (!bank.is_object() || !bank.contains("clears") || !bank["clears"].is_array())
        return;
    size_t done = mine.value("clears_applied", size_t(0));
    const Json &clears = bank["clears"];
    for (; done < clears.size(); ++done) {
        const Json &c = clears[done];
        const qint64 user = c.value("userId", qint64(0));
        const QString ids = QString::fromStdString(c.value("category_ids", std::string()));
        Json list = Json::array();
        // "3, 5" becomes [3,5]: blanks are trimmed and empty parts dropped.
        for (const QString &p : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
            list.push_back(p.trimmed().toLongLong());
        // Nothing to delete, yet the entry still counts as dealt with, because continue goes on to
        // ++done.
        if (list.empty() || !QFile::exists(storePath(svc, user)))
            continue;
        auto db = openStore(svc, user);
        for (const char *t : {"app_user_result", "app_user_paper"}) {
            // Binding the ids as one JSON list lets a single placeholder carry any number of them.
            // These rows are really removed, not marked, so check_update has nothing to report for
            // them. Collected questions stay.
            Stmt st(*db, QStringLiteral("DELETE FROM %1 WHERE category_id IN (SELECT value FROM json_each(?))")
                             .arg(QString::fromLatin1(t)));
            st.bind(1, list.dump());
            st.step();
        }
    }
    // Stored only after the whole loop. If a delete throws, the next call repeats the entries from
    // the old count, and deleting the same categories again does no harm.
    mine["clears_applied"] = done;
}

// Reads numbers leniently: 12.9 gives 12, "12" gives 12, while "12x", null and booleans give the
// fallback.
qint64 toInt(const Json &v, qint64 fallback = 0)
{
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    if (v.is_number_float())
        return qint64(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

// Applies one list of change records the way the client does, stamping updated_at now.
int applyRecords(Db &db, qint64 user, const QString &bundle, const Json &records)
{
    std::map<QString, QStringList> cols;
    for (const char *t : kTables)
        cols[QString::fromLatin1(t)] = tableColumns(db, QString::fromLatin1(t));
    const QString now = localNow();
    int applied = 0;
    // IMMEDIATE takes the write lock at once instead of at the first write. The records of one
    // request are applied together or not at all.
    db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        for (const Json &rec : records) {
            // An entry without a text type is passed over and not counted; the rest of the list
            // still applies.
            if (!rec.is_object() || !rec.contains("type") || !rec["type"].is_string())
                continue;
            const std::string type = rec["type"].get<std::string>();
            Json p = rec.contains("properties") && rec["properties"].is_object() ? rec["properties"] : Json::object();
            if (!p.contains("created_at"))
                p["created_at"] = now.toStdString();
            // User, bundle and updated_at are set here whatever the record says, so a record
            // cannot write to another user's rows, and each change becomes visible to
            // check_update. created_at is filled in only when absent.
            p["user_id"] = user;
            p["bundle_id"] = bundle.toStdString();
            p["updated_at"] = now.toStdString();
            // The statements passed in must keep this numbering: ?1 the time, ?2 the id, ?3 the
            // user, ?4 the bundle. A numbered parameter may occur twice, as ?1 does where
            // deleted_at and updated_at get the same stamp.
            auto softUpdate = [&](const QString &sql, const Json &id) {
                Stmt st(db, sql);
                st.bind(1, Json(now.toStdString()));
                st.bind(2, id);
                st.bind(3, Json(user));
                st.bind(4, Json(bundle.toStdString()));
                st.step();
            };
            if (type == "add_result") {
                upsert(db, QStringLiteral("app_user_result"), p, cols["app_user_result"]);
            } else if (type == "add_collect") {
                // An explicit null brings back a question that was collected and removed before:
                // the upsert meets the marked row and clears its deletion.
                p["deleted_at"] = nullptr;
                upsert(db, QStringLiteral("app_user_collect"), p, cols["app_user_collect"]);
            } else if (type == "add_paper" || type == "edit_paper") {
                upsert(db, QStringLiteral("app_user_paper"), p, cols["app_user_paper"]);
            } else if (type == "del_error") {
                // The answers stay and only lose their error mark. The match is on the question
                // and not on one run, so its answers from all runs in this bundle are changed.
                softUpdate(QStringLiteral("UPDATE app_user_result SET is_error = 0, updated_at = ?1 WHERE topic_id = ?2"
                                          " AND user_id = ?3 AND bundle_id = ?4"),
                           p.value("topic_id", Json(nullptr)));
            } else if (type == "del_collect") {
                // Marks the row instead of removing it. With the new updated_at it is selected by
                // check_update, which is how another client can learn of the removal. An absent
                // question_id is bound as null, which equals nothing in SQL, so no row changes.
                softUpdate(QStringLiteral("UPDATE app_user_collect SET deleted_at = ?1, updated_at = ?1 WHERE"
                                          " question_id = ?2 AND user_id = ?3 AND bundle_id = ?4"),
                           p.value("question_id", Json(nullptr)));
            } else if (type == "del_paper") {
                softUpdate(QStringLiteral("UPDATE app_user_paper SET deleted_at = ?1, updated_at = ?1 WHERE"
                                          " uuid = ?2 AND user_id = ?3 AND bundle_id = ?4"),
                           p.value("uuid", Json(nullptr)));
            } else {
                continue;
            }
            // Counts the records of a known type, not the rows changed: removing something that is
            // not in the store counts too.
            ++applied;
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // The exception is passed on after the rollback, so the caller's guarded() still answers
        // with its message.
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return applied;
}

QString bundleOf(const DevRequest &r)
{
    // The fallback is the same bundle seedSampleAnswers() writes, so requests that name no bundle
    // work on the sample rows.
    const Json b = r.param("bundle_id");
    return b.is_string() ? QString::fromStdString(b.get<std::string>()) : QStringLiteral("com.plimb.tiku.vorlanex");
}

// Builds the user's store from an uploaded legacy database: its runs and its answers.
void importLegacy(DevService &svc, qint64 user, const QString &bundle, const QString &legacyPath)
{
    // Opened read-only, so the import cannot alter the uploaded file. Closing is left to the
    // destructor, also when an exception ends the import.
    Db legacy(legacyPath, true);
    auto db = openStore(svc, user);
    std::map<QString, QStringList> cols;
    for (const char *t : kTables)
        cols[QString::fromLatin1(t)] = tableColumns(*db, QString::fromLatin1(t));
    const QString now = localNow();
    db->exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        {
            // The columns are named one by one, so a database without the paper table, or lacking
            // one of them, fails here and the import is rolled back.
            Stmt st(legacy, QStringLiteral("SELECT uuid, name, question_ids, type, score, total, level, success, error,"
                                           " used_sec, last_score, paper_id, paper_name, category_id, chapter_id,"
                                           " chapter_name, created_at, complete_at FROM paper"));
            while (st.step()) {
                Json row = st.row();
                row["user_id"] = user;
                row["bundle_id"] = bundle.toStdString();
                row["updated_at"] = now.toStdString();
                // Since rows are matched by uuid, user and bundle, uploading the same database
                // again updates its runs instead of doubling them.
                upsert(*db, QStringLiteral("app_user_paper"), row, cols["app_user_paper"]);
            }
        }
        // The history table may be absent. Preparing a query on a missing table throws, so it is
        // looked up first and the answers are skipped without it.
        Stmt hasHistory(legacy, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'history'"));
        if (hasHistory.step()) {
            Stmt st(legacy, QStringLiteral("SELECT uuid, paper_id, paper_name, chapter_id, rand_map, chapter_name, topic_id,"
                                           " data_id, parent_id, result, type, paper_type, category_id, created_at,"
                                           " checked, answer FROM history"));
            while (st.step()) {
                Json row = st.row();
                // The store's uuid column is NOT NULL. A null would fail the insert and undo the
                // whole import.
                if (row["uuid"].is_null())
                    row["uuid"] = "";
                row["user_id"] = user;
                row["bundle_id"] = bundle.toStdString();
                row["is_history"] = 1;
                row["updated_at"] = now.toStdString();
                upsert(*db, QStringLiteral("app_user_result"), row, cols["app_user_result"]);
            }
        }
        db->exec(QStringLiteral("COMMIT"));
    } catch (...) {
        db->exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

// Returns the store as the bytes of a separate SQLite file. openStore() creates the store if
// needed, so a user without records gets a valid database with empty tables.
QByteArray snapshotFile(DevService &svc, qint64 user)
{
    auto db = openStore(svc, user);
    QTemporaryFile tmp(svc.dataDir() + QStringLiteral("/records/dl-XXXXXX.db"));
    tmp.setAutoRemove(true);
    if (!tmp.open())
        throw std::runtime_error("cannot make a temporary file");
    const QString path = tmp.fileName();
    tmp.close();
    // VACUUM INTO refuses a target that already has content. The temporary file only lends its
    // unique name and makes way for the copy.
    QFile::remove(path);
    // Writes a compact copy with the committed content into a single file, while the store itself
    // stays as it is. This cannot run inside a transaction.
    Stmt st(*db, QStringLiteral("VACUUM INTO ?"));
    st.bind(1, Json(path.toStdString()));
    st.step();
    {
        // The version is set on the copy alone. The braces close this connection before the file
        // is read below, so the change is complete on disk.
        Db copy(path);
        copy.exec(QStringLiteral("PRAGMA user_version = 1"));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the snapshot copy");
    QByteArray bytes = f.readAll();
    f.close();
    QFile::remove(path);
    return bytes;
}

// The sample answers of --sample-answers: the first 12 answerable top-level questions of
// questions_101.db, filed in a chapter, answered in one chapter run, every third one wrong.
void seedSampleAnswers(DevService &svc)
{
    // Without this bank file nothing is seeded, and the service goes on without an error.
    const QString bank = QDir(devBanksDir(svc)).filePath(QStringLiteral("questions_101.db"));
    if (!QFile::exists(bank))
        return;
    Db source(bank, true);
    // A question can be filed in several chapters. GROUP BY keeps one row for each, so the limit
    // counts 12 different questions.
    Stmt pick(source, QStringLiteral(
        "SELECT q.id, q.questionId, q.categoryId, q.type, t.chapterId, t.chapterName FROM app_question q"
        " JOIN app_topic_question t ON t.questionId = q.id"
        " WHERE q.parentId = 0 AND q.status = 1 AND q.type >= 0 AND q.type <> 6"
        " GROUP BY q.id ORDER BY q.id LIMIT 12"));
    auto db = openStore(svc, 10001);
    const QStringList cols = tableColumns(*db, QStringLiteral("app_user_result"));
    const QString now = localNow();
    db->exec(QStringLiteral("BEGIN IMMEDIATE"));
    int i = 0;
    while (pick.step()) {
        const Json q = pick.row();
        // The counter runs from 0, so questions 0, 3, 6 and 9 are wrong: with the full 12 that
        // makes 4 wrong and 8 right answers.
        const bool right = i++ % 3 != 0;
        Json row = Json::object();
        // A fixed run id together with data_id forms the unique key, so seeding over an existing
        // store updates these rows instead of adding more.
        row["uuid"] = "sample-chapter-run";
        row["user_id"] = 10001;
        row["bundle_id"] = "com.plimb.tiku.vorlanex";
        // Two different ids are kept: topic_id takes the bank's questionId column, data_id the id
        // of the bank's row. del_error matches on the former, the unique key uses the latter.
        row["topic_id"] = q["questionId"];
        row["data_id"] = q["id"];
        row["parent_id"] = 0;
        row["result"] = right ? 1 : 0;
        row["type"] = q["type"];
        // The letters are not compared with the bank's correct answer. Right or wrong is carried
        // by result and is_error.
        row["checked"] = right ? "A" : "D";
        row["chapter_id"] = q["chapterId"];
        row["chapter_name"] = q["chapterName"];
        row["category_id"] = q["categoryId"];
        row["paper_type"] = 2;
        row["is_history"] = 1;
        row["is_error"] = right ? 0 : 1;
        row["created_at"] = now.toStdString();
        row["updated_at"] = now.toStdString();
        upsert(*db, QStringLiteral("app_user_result"), row, cols);
    }
    db->exec(QStringLiteral("COMMIT"));
}

// Lets the store code report trouble by throwing: the message becomes an error 500 reply. Handlers
// that open a store run their work inside this.
DevReply guarded(const std::function<DevReply()> &f)
{
    try {
        return f();
    } catch (const std::exception &e) {
        return DevReply::error(500, QString::fromUtf8(e.what()));
    }
}

} // namespace

static DevRouteRegistrar recordsRoutes([](DevService &s) {
    s.onReset([](DevService &svc) {
        Json &st = recordsState(svc);
        // The files are found through the published paths, so this loop must run before the state
        // is emptied below.
        if (st.is_object() && st.contains("stores"))
            for (auto &p : st["stores"])
                if (p.is_string()) {
                    const QString path = QString::fromStdString(p.get<std::string>());
                    QFile::remove(path);
                    // SQLite would take a leftover journal for an interrupted transaction of the
                    // next database with the same name and try to roll it back.
                    QFile::remove(path + QStringLiteral("-journal"));
                }
        // Clears recorded so far concerned the stores just deleted. Counting them as applied keeps
        // them from running against the fresh rows.
        const size_t clears = svc.state(QStringLiteral("bank")).is_object()
                                  ? svc.state(QStringLiteral("bank")).value("clears", Json::array()).size()
                                  : 0;
        st = Json::object();
        st["clears_applied"] = clears;
        // Comes after the state was replaced, because seeding publishes the new store's path in
        // it.
        if (svc.hasFlag(QStringLiteral("--sample-answers")))
            seedSampleAnswers(svc);
    });
    if (s.hasFlag(QStringLiteral("--sample-answers")))
        seedSampleAnswers(s);

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_user_record/check_is_online"), [](const DevRequest &r, DevService &svc) {
        qint64 user = 0;
        // A request without an accepted user gets the reply requireUser() made; otherwise user is
        // filled in for the work below.
        if (auto denied = svc.requireUser(r, &user))
            return *denied;
        return guarded([&] {
            applyPendingClears(svc);
            // /__dev/records/online {"reply": body}: an odd answer in place of the store's.
            Json &st = recordsState(svc);
            if (st.contains("online_reply")) {
                // A copy, because the erase below removes the stored body before it is returned.
                const Json body = st["online_reply"];
                // With times 2, the first check answers the body and lowers the count to 1, and
                // the second answers it and erases it. The third sees the store again.
                if (st.value("online_reply_times", 1) <= 1)
                    st.erase("online_reply");
                else
                    st["online_reply_times"] = st.value("online_reply_times", 1) - 1;
                return DevReply::json(body);
            }
            return DevReply::ok(storeHasRows(svc, user));
        });
    });

    s.api(QStringLiteral("GET"), QStringLiteral("qmr_user_snapshot/download"), [](const DevRequest &r, DevService &svc) {
        qint64 user = 0;
        if (auto denied = svc.requireUser(r, &user))
            return *denied;
        return guarded([&] {
            applyPendingClears(svc);
            Json &st = recordsState(svc);
            QByteArray bytes = devGzip(snapshotFile(svc, user));
            // /__dev/records/fail {"download": "truncated" | "garbage"}
            if (st.contains("fail_download") && st["fail_download"].is_string()) {
                const std::string how = st["fail_download"].get<std::string>();
                // The two modes fail at different points in a client: half a gzip stream cannot be
                // fully unpacked, while "garbage" unpacks well and then proves to be no database.
                if (how == "truncated")
                    bytes.truncate(bytes.size() / 2);
                else if (how == "garbage")
                    bytes = devGzip("this is not an SQLite file");
                // Counted down in the same way as the scripted online reply, once for each
                // download answered.
                if (st.value("fail_download_times", 1) <= 1)
                    st.erase("fail_download");
                else
                    st["fail_download_times"] = st.value("fail_download_times", 1) - 1;
            }
            DevReply reply = DevReply::raw(bytes, "application/octet-stream");
            reply.headers.push_back({"content-disposition", "attachment; filename=snapshot.db.gz"});
            return reply;
        });
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_user_snapshot/check_update"), [](const DevRequest &r, DevService &svc) {
        qint64 user = 0;
        if (auto denied = svc.requireUser(r, &user))
            return *denied;
        return guarded([&] {
            applyPendingClears(svc);
            const Json last = r.param("last_sync_time");
            // An absent value is null and is refused here too, so a first sync has to send a
            // number, for instance 0, to get all rows.
            if (!last.is_number())
                return DevReply::error(400, QStringLiteral("last_sync_time must be a number"));
            const Json filtersText = r.param("blacklist_filters");
            Json filters = Json::object();
            if (filtersText.is_string()) {
                // The last argument turns parse exceptions off. Bad text comes back as a discarded
                // value, which leads to the 400 reply and not to guarded()'s 500.
                filters = Json::parse(filtersText.get<std::string>(), nullptr, false);
                if (filters.is_discarded() || !filters.is_object())
                    return DevReply::error(400, QStringLiteral("blacklist_filters must be a JSON object text"));
            } else if (!filtersText.is_null()) {
                // Leaving the filters out is allowed and means that no row is held back; only a
                // value of another type is refused.
                return DevReply::error(400, QStringLiteral("blacklist_filters must be text"));
            }
            const qint64 lastMs = last.is_number_float() ? qint64(std::floor(last.get<double>())) : last.get<qint64>();
            // Milliseconds are converted to the local-time layout of the stored stamps and lose
            // their fraction. The comparison below is strict, so with "12:00:05" rows stamped
            // 12:00:06 or later are selected.
            const QString since = QDateTime::fromMSecsSinceEpoch(lastMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The time of this answer: the client sends it back at its next sync.
            const qint64 nowMs = devNow().toMSecsSinceEpoch();

            auto db = openStore(svc, user);
            Json update = Json::object();
            for (const char *t : kTables) {
                const QString table = QString::fromLatin1(t);
                Filter f;
                if (filters.contains(t)) {
                    const QByteArray raw =
                        QByteArray::fromBase64(QByteArray::fromStdString(filters[t].get<std::string>()));
                    // Four bytes make one slot, and a remainder of up to three bytes is ignored.
                    f.slots_.resize(size_t(raw.size() / 4));
                    for (size_t i = 0; i < f.slots_.size(); ++i) {
                        const auto *b = reinterpret_cast<const uchar *>(raw.constData()) + i * 4;
                        // The slots are little-endian: the bytes 01 02 00 00 give 1 + 2 * 256 =
                        // 513. Putting them together one by one works for any host byte order and
                        // alignment.
                        f.slots_[i] = std::int32_t(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16)
                                                   | (quint32(b[3]) << 24));
                    }
                    // The number of probes comes under the table's name plus "_num". If it is
                    // missing it is 0, and the filter then holds nothing back.
                    f.k = int(toInt(filters.value(std::string(t) + "_num", Json(0))));
                }
                const QStringList key = uniqueKey(table);
                Json rows = Json::array();
                // Rows with a deleted_at are included on purpose of the sync: the client needs
                // them to drop its own copies.
                Stmt st(*db, QStringLiteral("SELECT * FROM %1 WHERE updated_at > ? ORDER BY id").arg(table));
                st.bind(1, Json(since.toStdString()));
                while (st.step()) {
                    Json row = st.row();
                    // The key text must be built exactly as the client built it for its filter,
                    // with the same columns, order and separator.
                    if (f.names(keyText(row, key)))
                        continue;
                    rows.push_back(std::move(row));
                }
                // Each table gets an entry, an empty list when nothing changed.
                update[t] = std::move(rows);
            }
            Json data = Json::object();
            data["update_data"] = std::move(update);
            data["last_sync_time"] = nowMs;
            return DevReply::ok(data);
        });
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_user_record/track"), [](const DevRequest &r, DevService &svc) {
        qint64 user = 0;
        if (auto denied = svc.requireUser(r, &user))
            return *denied;
        return guarded([&] {
            applyPendingClears(svc);
            const Json records = r.param("records");
            if (!records.is_array())
                return DevReply::error(400, QStringLiteral("records must be a list"));
            auto db = openStore(svc, user);
            const int n = applyRecords(*db, user, bundleOf(r), records);
            Json &st = recordsState(svc);
            // A running total over all users since the last reset, to be read through
            // records/state.
            st["tracked"] = st.value("tracked", 0) + n;
            return DevReply::ok(Json{{"applied", n}});
        });
    });

    s.api(QStringLiteral("POST"), QStringLiteral("qmr_user_record/upload"), [](const DevRequest &r, DevService &svc) {
        qint64 user = 0;
        if (auto denied = svc.requireUser(r, &user))
            return *denied;
        return guarded([&] {
            const DevFilePart *file = nullptr;
            // If several parts are named "file", the last one is used. The pointer refers into the
            // request, which outlives this work.
            for (const auto &f : r.files)
                if (f.name == QLatin1String("file"))
                    file = &f;
            if (!file)
                return DevReply::error(400, QStringLiteral("file part \"file\" required"));
            auto plain = gunzip(file->bytes);
            // Both checks come before anything is written, so a refused upload changes neither the
            // store nor the disk.
            if (!plain || !plain->startsWith("SQLite format 3"))
                return DevReply::error(400, QStringLiteral("the file is not a gzip-compressed SQLite database"));
            const QString path = svc.dataDir() + QStringLiteral("/records/upload_%1.db").arg(user);
            // The folder is otherwise made by storePath(), which may not have run yet for a first
            // upload.
            QDir().mkpath(svc.dataDir() + QStringLiteral("/records"));
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return DevReply::error(500, QStringLiteral("cannot store the upload"));
            out.write(*plain);
            // Closing flushes the data, so SQLite finds the complete file when importLegacy()
            // opens it by name.
            out.close();
            importLegacy(svc, user, bundleOf(r), path);
            // Reached only when the import succeeded, so a failed upload leaves no entry. The size
            // noted is that of the compressed part.
            Json &st = recordsState(svc);
            Json entry = Json::object();
            entry["userId"] = user;
            entry["fileName"] = file->fileName.toStdString();
            entry["contentType"] = file->contentType.toStdString();
            entry["size"] = file->bytes.size();
            st["uploads"].push_back(entry);
            return DevReply::ok(nullptr);
        });
    });

    // ---- controls ----

    // GET /__dev/records/rows?user=N&table=T: the store's rows of that table, in id order.
    s.control(QStringLiteral("GET"), QStringLiteral("records/rows"), [](const DevRequest &r, DevService &svc) {
        return guarded([&] {
            applyPendingClears(svc);
            const qint64 user = toInt(r.param("user"));
            const QString table = QString::fromStdString(r.param("table").is_string() ? r.param("table").get<std::string>() : "");
            // The name goes into the SQL text below, so only the three names uniqueKey() knows are
            // let through.
            if (uniqueKey(table).isEmpty())
                return DevReply::error(400, QStringLiteral("unknown table"));
            Json rows = Json::array();
            // A user without a store gets an empty list, and looking does not create the file.
            if (QFile::exists(storePath(svc, user))) {
                auto db = openStore(svc, user);
                Stmt st(*db, QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
                while (st.step())
                    rows.push_back(st.row());
            }
            return DevReply::ok(rows);
        });
    });

    // POST /__dev/records/seed {"user", "table", "rows": [...]}: upserts the rows as given
    // (user_id set to the user; updated_at now unless a row names it).
    s.control(QStringLiteral("POST"), QStringLiteral("records/seed"), [](const DevRequest &r, DevService &svc) {
        return guarded([&] {
            const qint64 user = toInt(r.param("user"));
            const QString table = QString::fromStdString(r.param("table").is_string() ? r.param("table").get<std::string>() : "");
            const Json rows = r.param("rows");
            if (uniqueKey(table).isEmpty() || !rows.is_array())
                return DevReply::error(400, QStringLiteral("table and rows required"));
            auto db = openStore(svc, user);
            const QStringList cols = tableColumns(*db, table);
            const QString now = localNow();
            // If a row throws, the commit is skipped and closing the connection drops the
            // transaction, so none of the rows are kept.
            db->exec(QStringLiteral("BEGIN IMMEDIATE"));
            for (Json row : rows) {
                row["user_id"] = user;
                if (!row.contains("updated_at"))
                    row["updated_at"] = now.toStdString();
                upsert(*db, table, row, cols);
            }
            db->exec(QStringLiteral("COMMIT"));
            return DevReply::ok(Json{{"count", rows.size()}});
        });
    });

    // POST /__dev/records/fail {"download": "truncated" | "garbage" | null, "times": n}: the next
    // n snapshot downloads answer a broken file (HTTP statuses and broken bodies: /__dev/script).
    s.control(QStringLiteral("POST"), QStringLiteral("records/fail"), [](const DevRequest &r, DevService &svc) {
        Json &st = recordsState(svc);
        const Json how = r.param("download");
        // A text arms the failure, and anything else, null or absent, disarms it. The text itself
        // is not checked: with an unknown word the download stays whole but is still counted.
        if (how.is_string()) {
            st["fail_download"] = how;
            st["fail_download_times"] = toInt(r.param("times"), 1);
        } else {
            st.erase("fail_download");
        }
        return DevReply::ok(nullptr);
    });

    // POST /__dev/records/online {"reply": body | null, "times": n}: the next n online checks
    // answer that JSON body as it stands (HTTP 200), whatever the store holds.
    s.control(QStringLiteral("POST"), QStringLiteral("records/online"), [](const DevRequest &r, DevService &svc) {
        Json &st = recordsState(svc);
        const Json reply = r.param("reply");
        // Null or an absent reply cancels the script. Any other JSON value is accepted, including
        // false and 0.
        if (reply.is_null()) {
            st.erase("online_reply");
        } else {
            st["online_reply"] = reply;
            st["online_reply_times"] = toInt(r.param("times"), 1);
        }
        return DevReply::ok(nullptr);
    });

    // GET /__dev/records/state: uploads and counters.
    s.control(QStringLiteral("GET"), QStringLiteral("records/state"), [](const DevRequest &, DevService &svc) {
        // Answers the area's whole state, so store paths, applied clears and still armed scripts
        // appear next to the uploads and the tracked total.
        return DevReply::ok(recordsState(svc));
    });
});
