#pragma once
// A checked share of the open question bank (see QuestionDatabaseProvider).
#include "bank/file/bank_error.h"
#include "bank/query/bank_summary.h"
#include "core/sqlite.h"

#include <QtGlobal>
#include <memory>

// One opened bank connection. The provider closes it at an exam switch, a bank update or a
// sign-out; the object itself lives on while any BankHandle shares it.
struct BankConnection
{
    SqliteDatabase db;
    // The bank's summary read on a worker from the opening on (stopped and waited for before db
    // closes).
    std::unique_ptr<BankSummaryReadAhead> summaryAhead;
    qint64 examId = 0;
    quint64 generation = 0;
    bool closed = false;
    // Set when the connection is a database its owner keeps elsewhere (tests, tools); db is unused.
    SqliteDatabase *borrowed = nullptr;

    SqliteDatabase &database() { return borrowed ? *borrowed : db; }
    // A connection over a database the caller owns and keeps open for as long as handles use it;
    // setting closed on it stands for the provider closing its own.
    static std::shared_ptr<BankConnection> borrowing(SqliteDatabase &owned)
    {
        auto conn = std::make_shared<BankConnection>();
        conn->borrowed = &owned;
        return conn;
    }
};

// A checked share of the open bank. Take it with QuestionDatabaseProvider::acquire() and keep it
// across co_await instead of a raw SqliteDatabase*: it never dangles. When the provider closed
// its connection meanwhile (exam switch, update, sign-out), db() throws BankError ("the question
// bank was closed while in use") instead of reading a replaced or freed file; take a new handle.
// Statements die with the connection: prepare them again after every await (or check isCurrent()).
class BankHandle
{
public:
    BankHandle() = default;

    // The handle names a connection that is still open.
    bool isCurrent() const { return m_conn && !m_conn->closed; }
    explicit operator bool() const { return isCurrent(); }
    // The handle names no connection at all (none was open when it was taken).
    bool isEmpty() const { return !m_conn; }
    // The connection; throws BankError when it has been closed since (or the handle is empty).
    SqliteDatabase &db() const
    {
        if (!m_conn)
            throw BankError("no question bank is open");
        if (m_conn->closed)
            throw BankError("the question bank was closed while in use (exam switch or update)");
        return m_conn->database();
    }
    SqliteDatabase *operator->() const { return &db(); }
    SqliteDatabase &operator*() const { return db(); }
    // The exam and the opening this handle belongs to (0 for an empty handle).
    qint64 examId() const { return m_conn ? m_conn->examId : 0; }
    quint64 generation() const { return m_conn ? m_conn->generation : 0; }

    // A handle on a connection made outside the provider (BankConnection::borrowing).
    static BankHandle over(std::shared_ptr<BankConnection> conn) { return BankHandle(std::move(conn)); }
    // A handle on a database its owner keeps open for as long as the handle is used.
    static BankHandle borrowing(SqliteDatabase &owned) { return over(BankConnection::borrowing(owned)); }

private:
    friend class QuestionDatabaseProvider;
    explicit BankHandle(std::shared_ptr<BankConnection> conn) : m_conn(std::move(conn)) {}
    std::shared_ptr<BankConnection> m_conn;
};
