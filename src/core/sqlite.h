#pragma once
// A thin RAII layer over the SQLite C API. Errors are thrown as SqliteError.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteError : public std::runtime_error
{
public:
    SqliteError(int code, const std::string &message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Parameters are 1-based, as in SQLite.
    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    SqliteStatement &bind(int index, double value);
    SqliteStatement &bind(int index, const QString &value);
    SqliteStatement &bind(int index, const char *value) { return bind(index, QString::fromUtf8(value)); }
    SqliteStatement &bind(int index, const QByteArray &blob);
    // A text given as UTF-8 bytes, bound as they are.
    SqliteStatement &bindUtf8(int index, const char *utf8, qsizetype size);
    SqliteStatement &bind(int index, const QVariant &value); // null, integers, reals, texts, byte arrays
    SqliteStatement &bindNull(int index);

    // Advances to the next row; false when done.
    bool step();
    // Runs a statement that returns no rows (or ignores them).
    void run();
    void reset();

    int columnCount() const;
    QString columnName(int i) const;
    bool isNull(int i) const;
    int columnType(int i) const; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    std::int64_t int64(int i) const;
    int integer(int i) const { return int(int64(i)); }
    double real(int i) const;
    QString text(int i) const;
    QByteArray blob(int i) const;
    QVariant value(int i) const; // by the column's storage class

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    void check(int rc) const;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class SqliteDatabase
{
public:
    // ReadOnlyOneThread: read-only, and SQLite takes no lock of its own on each call; the
    // connection must never be used by two threads at once.
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate, ReadOnlyOneThread };

    SqliteDatabase() = default;
    explicit SqliteDatabase(const QString &path, Mode mode = Mode::ReadWriteCreate);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    void close();
    QString path() const { return m_path; }

    // Runs one or more statements without parameters.
    void exec(const QString &sql);
    SqliteStatement prepare(const QString &sql);
    // First column of the first row, or nullopt when there is no row.
    std::optional<QVariant> scalar(const QString &sql);
    std::int64_t lastInsertRowId() const;
    int changes() const;
    bool hasTable(const QString &name);
    QStringList columns(const QString &table);

    sqlite3 *handle() const { return m_db; }

    // Checks that the SQLite library works (opens and disposes of an in-memory database).
    static bool selfCheck();

private:
    sqlite3 *m_db = nullptr;
    QString m_path;
};

// BEGIN on construction; ROLLBACK unless commit() was called.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase &db, bool immediate = false);
    ~SqliteTransaction();
    void commit();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

private:
    SqliteDatabase &m_db;
    bool m_done = false;
};

// SAVEPOINT on construction; ROLLBACK TO + RELEASE unless release() was called.
class SqliteSavepoint
{
public:
    SqliteSavepoint(SqliteDatabase &db, const QString &name);
    ~SqliteSavepoint();
    void release();
    SqliteSavepoint(const SqliteSavepoint &) = delete;
    SqliteSavepoint &operator=(const SqliteSavepoint &) = delete;

private:
    SqliteDatabase &m_db;
    QString m_name;
    bool m_done = false;
};
