/*
 * Wraps the SQLite C API in objects that own their handles and report errors as SqliteError. A
 * SqliteDatabase opens the connection and prepares statements; a SqliteStatement is bound, stepped
 * row by row and read by column, and can be used again after reset(). Moving either one empties
 * the source, so a handle is released once. SqliteTransaction and SqliteSavepoint start their
 * scope in the constructor and undo it in the destructor unless commit() or release() succeeded.
 * Both hold a reference to the database, which must outlive them.
 */
#include "core/sqlite.h"

#include <QStringList>
#include <sqlite3.h>

namespace {
// The message belongs to the connection and changes with later calls on it, so it is copied at
// once. Without a connection, only the general text for the code is available.
[[noreturn]] void raise(sqlite3 *db, int rc)
{
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc, msg);
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    QByteArray utf8 = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Built before the finalize call, which could change the connection's message. At most the
        // first 200 bytes of the SQL are quoted.
        std::string msg = std::string(sqlite3_errmsg(db)) + " in: " + utf8.left(200).toStdString();
        // The destructor does not run for an object whose constructor throws, so the cleanup
        // happens here.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw SqliteError(rc, msg);
    }
}

SqliteStatement::~SqliteStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&o) noexcept : m_db(o.m_db), m_stmt(o.m_stmt)
{
    o.m_stmt = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&o) noexcept
{
    if (this != &o) {
        // The statement held so far must be finalised before its pointer is overwritten, or it
        // would leak.
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = o.m_stmt;
        o.m_stmt = nullptr;
    }
    return *this;
}

void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        raise(m_db, rc);
}

// Parameter numbers start at 1 in all bind functions, while column numbers start at 0. Returning
// the statement lets the calls be chained.
SqliteStatement &SqliteStatement::bind(int i, std::int64_t v)
{
    check(sqlite3_bind_int64(m_stmt, i, v));
    return *this;
}
SqliteStatement &SqliteStatement::bind(int i, double v)
{
    check(sqlite3_bind_double(m_stmt, i, v));
    return *this;
}
SqliteStatement &SqliteStatement::bind(int i, const QString &v)
{
    QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; the local buffer is gone when this function
    // returns.
    check(sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}
// Takes text that is already UTF-8, which saves the conversion from QString. The size is in bytes.
SqliteStatement &SqliteStatement::bindUtf8(int i, const char *utf8, qsizetype size)
{
    check(sqlite3_bind_text64(m_stmt, i, utf8, sqlite3_uint64(size), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}
SqliteStatement &SqliteStatement::bind(int i, const QByteArray &v)
{
    check(sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT));
    return *this;
}
SqliteStatement &SqliteStatement::bindNull(int i)
{
    check(sqlite3_bind_null(m_stmt, i));
    return *this;
}
SqliteStatement &SqliteStatement::bind(int i, const QVariant &v)
{
    // Tested before the type, so that a null variant is stored as SQL NULL and not as a converted
    // value.
    if (!v.isValid() || v.isNull())
        return bindNull(i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // SQLite has no boolean type: true is stored as 1 and false as 0.
        return bind(i, std::int64_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(i, v.toDouble());
    case QMetaType::QByteArray:
        return bind(i, v.toByteArray());
    default:
        // Types without a case above are stored as the text that QVariant makes of them.
        return bind(i, v.toString());
    }
}

bool SqliteStatement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // raise() does not return, so the function needs no return after it.
    raise(m_db, rc);
}

// Steps until SQLite reports the end, discarding any rows; an error on the way is thrown by
// step().
void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The result is not checked because sqlite3_reset() repeats the error of the last step, which
    // step() has already thrown. Resetting keeps the bound values, hence the separate clearing; a
    // parameter not bound again then counts as NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }
QString SqliteStatement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
bool SqliteStatement::isNull(int i) const { return sqlite3_column_type(m_stmt, i) == SQLITE_NULL; }
int SqliteStatement::columnType(int i) const { return sqlite3_column_type(m_stmt, i); }
std::int64_t SqliteStatement::int64(int i) const { return sqlite3_column_int64(m_stmt, i); }
double SqliteStatement::real(int i) const { return sqlite3_column_double(m_stmt, i); }
QString SqliteStatement::text(int i) const
{
    // The text is fetched before its length, because fetching may convert the value and the byte
    // count must be that of the UTF-8 form.
    auto p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
}
QByteArray SqliteStatement::blob(int i) const
{
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
    // empty array here; isNull() tells them apart.
    auto p = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
    return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, i)) : QByteArray();
}
QVariant SqliteStatement::value(int i) const
{
    // The type is that of the value in this row, not the column's declared type, so one column can
    // give different variant types from row to row.
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(int64(i));
    case SQLITE_FLOAT:
        return real(i);
    case SQLITE_TEXT:
        return text(i);
    case SQLITE_BLOB:
        return blob(i);
    default:
        return QVariant();
    }
}

SqliteDatabase::SqliteDatabase(const QString &path, Mode mode) : m_path(path)
{
    // The unlocked mode is for a connection that one thread uses at a time; the other modes have
    // SQLite serialise the calls.
    int flags = mode == Mode::ReadOnlyOneThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadOnly:
    case Mode::ReadOnlyOneThread:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which carries the message and has to be
        // closed.
        std::string msg = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, msg + ": " + path.toStdString());
    }
    // Errors then carry the detailed code: a UNIQUE violation arrives as 2067 (19 + 8 * 256)
    // instead of the plain constraint code 19. Code that compares with a primary code must mask
    // with 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    // Waits up to 5000 milliseconds for another connection's lock before giving up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteDatabase::~SqliteDatabase() { close(); }

SqliteDatabase::SqliteDatabase(SqliteDatabase &&o) noexcept : m_db(o.m_db), m_path(std::move(o.m_path))
{
    o.m_db = nullptr;
}

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&o) noexcept
{
    if (this != &o) {
        close();
        m_db = o.m_db;
        m_path = std::move(o.m_path);
        o.m_db = nullptr;
    }
    return *this;
}

void SqliteDatabase::close()
{
    if (m_db) {
        // Every statement is owned by a SqliteStatement; close_v2 defers until they are finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDatabase::exec(const QString &sql)
{
    if (!m_db)
        throw SqliteError(SQLITE_MISUSE, "database is not open");
    char *err = nullptr;
    int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // SQLite allocated the text, so it is copied into the exception's message and freed before
        // the throw.
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(rc, msg);
    }
}

SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    if (!m_db)
        throw SqliteError(SQLITE_MISUSE, "database is not open");
    return SqliteStatement(m_db, sql);
}

// Reads the first column of the first row. No row gives nullopt, while a row holding NULL gives an
// invalid QVariant.
std::optional<QVariant> SqliteDatabase::scalar(const QString &sql)
{
    auto st = prepare(sql);
    if (!st.step())
        return std::nullopt;
    return st.value(0);
}

std::int64_t SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
int SqliteDatabase::changes() const { return sqlite3_changes(m_db); }

bool SqliteDatabase::hasTable(const QString &name)
{
    auto st = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    st.bind(1, name);
    return st.step();
}

QStringList SqliteDatabase::columns(const QString &table)
{
    QStringList out;
    auto st = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    st.bind(1, table);
    while (st.step())
        out << st.text(0);
    return out;
}

bool SqliteDatabase::selfCheck()
{
    try {
        // An in-memory database tests opening, preparing and stepping without touching a file.
        SqliteDatabase mem(QStringLiteral(":memory:"));
        auto v = mem.scalar(QStringLiteral("SELECT 1"));
        return v && v->toInt() == 1;
    } catch (const SqliteError &) {
        return false;
    }
}

SqliteTransaction::SqliteTransaction(SqliteDatabase &db, bool immediate) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so a conflict with another writer shows here and not at
    // the first write. If this throws, no object exists and no ROLLBACK follows.
    m_db.exec(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

SqliteTransaction::~SqliteTransaction()
{
    if (!m_done) {
        // A destructor must not let an exception out, least of all during unwinding. ROLLBACK can
        // fail when SQLite has already ended the transaction itself after an error.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
    }
}

void SqliteTransaction::commit()
{
    m_db.exec(QStringLiteral("COMMIT"));
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    m_done = true;
}

SqliteSavepoint::SqliteSavepoint(SqliteDatabase &db, const QString &name) : m_db(db), m_name(name)
{
    m_db.exec(QStringLiteral("SAVEPOINT \"%1\"").arg(m_name));
}

SqliteSavepoint::~SqliteSavepoint()
{
    if (!m_done) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE is needed
            // to remove it.
            m_db.exec(QStringLiteral("ROLLBACK TO \"%1\"; RELEASE \"%1\"").arg(m_name));
        } catch (...) {
        }
    }
}

void SqliteSavepoint::release()
{
    m_db.exec(QStringLiteral("RELEASE \"%1\"").arg(m_name));
    m_done = true;
}
