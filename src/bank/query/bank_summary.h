#pragma once
// What the pools, the chapter trees and the high-frequency sets read of a whole bank, kept in
// memory for as long as the bank stays as it was: the active top-level questions ("题型介绍"
// headings left out) of belong 0, 1 and 2 with the columns those reads use, each question's
// first paper link and first chapter filing, and every chapter's filings. Read once per bank
// connection (about 120,000 rows of a large bank in three statements) instead of on every tree
// and every set; a bank that changed since (another connection's or this connection's writes, a
// changed schema, another file at the same place) is read again.
//
// Values are read as the statements that once served these reads read them: an integer column
// holding NULL reads as 0 where those statements read 0 (type, com, success, sort), a level of
// NULL as none. A question's category, and a filing's chapter and question, count only as
// integers (the bank's columns are integers; any other value matched no id).
//
// The summary can be read ahead (BankSummary::readAhead, when the bank is opened): a worker
// thread reads it over a read-only connection of its own to the same file, and the first of()
// takes what it read, or waits for it, instead of reading it again. What it read is taken only
// while the bank is as it was when the read was started.
#include "core/sqlite.h"

#include <QHash>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BankSummaryReadAhead;

class BankSummary
{
public:
    struct Question
    {
        qint64 rowId = 0;
        qint64 questionId = 0;
        qint64 com = 0;
        qint64 success = 0;
        qint64 sort = 0;
        qint64 firstPaper = 0;     // valid with hasPaper
        qint64 firstPastPaper = 0; // valid with hasPastPaper: through a paper that exists and is no mock paper
        qint64 firstChapter = 0;   // valid with hasChapter
        quint32 idPlace = 0;       // the place of questionId among the summary's distinct question ids
        int type = 0;
        int level = 0; // valid with hasLevel
        qint8 belong = 0;
        bool hasQuestionId = false;
        bool hasType = false;
        bool hasLevel = false;
        bool hasPaper = false;
        bool hasPastPaper = false;
        bool hasChapter = false;
    };

    // A filing as the chapter trees read it: what they need of the filed question, kept beside
    // the filing so that a chapter's questions are read in one pass over its filings.
    struct FiledQuestion
    {
        qint64 questionId = 0;
        quint32 idPlace = 0;
        int type = 0;
        qint8 belong = 0;
        bool hasQuestionId = false;
        bool hasType = false;
    };

    // The summary of the bank open on db, read now when there is none or the bank changed
    // since. Throws SqliteError as the statements do. The summary stays valid while it is held,
    // even when a later call reads another.
    static std::shared_ptr<const BankSummary> of(SqliteDatabase &db);

    // Fault tests: called on the worker at "opened" (its connection open, nothing read yet) and
    // "read" (the summary read, not handed over yet).
    using ReadAheadHook = std::function<void(const char *stage)>;
    // Starts reading the summary of the bank open on db on a worker thread, over a read-only
    // connection of its own to db's file; call it on the thread that uses db, right after
    // opening it. The read is kept until the returned object ends, which stops it and waits
    // for the worker (close the bank after that, never before a file is put in its place).
    // None for a database without a file, one inside a transaction and one that cannot be read.
    [[nodiscard]] static std::unique_ptr<BankSummaryReadAhead> readAhead(SqliteDatabase &db, ReadAheadHook hook = {});

    const std::vector<Question> &questions() const { return m_questions; }
    // How many distinct question ids the questions hold: every idPlace is below it, and two
    // questions share a place exactly when they share a question id.
    quint32 distinctIds() const { return m_distinctIds; }

    // A category's questions in the bank's order: by sort, rows of one sort value in stored
    // order. None when the category has no question.
    const std::vector<quint32> *bySort(qint64 categoryId) const;
    // The same, one row per question id (its first), a question of belong 1 only when it has a
    // past-paper link; and that list again ordered by type (stable).
    const std::vector<quint32> *firstPerQuestion(qint64 categoryId) const;
    const std::vector<quint32> *firstPerQuestionByType(qint64 categoryId) const;

    // Every question of a category, ordered by question id (rows of one id in stored order).
    const std::vector<quint32> *byQuestionId(qint64 categoryId) const;

    // The questions filed under a chapter, in the order of the filing table (a question filed
    // twice is listed twice); filings of rows that are no question of the summary are left out.
    const std::vector<quint32> *filedUnder(qint64 chapterId) const;
    // The same filings, each with its question's FiledQuestion.
    const std::vector<FiledQuestion> *filedQuestions(qint64 chapterId) const;

private:
    friend class BankSummaryReadAhead;
    struct Category
    {
        std::vector<quint32> bySort, first, firstByType, byQuestionId;
    };
    void read(SqliteDatabase &db);

    void placeIds();
    // rows ordered by their questions' type, rows of one type in the order given.
    std::vector<quint32> byType(const std::vector<quint32> &rows) const;

    std::vector<Question> m_questions;
    quint32 m_distinctIds = 0;
    QHash<qint64, Category> m_categories;
    struct Filings
    {
        std::vector<quint32> rows;
        std::vector<FiledQuestion> questions;
    };
    QHash<qint64, Filings> m_filings;
};

// A read of a bank's summary on a worker thread (BankSummary::readAhead).
class BankSummaryReadAhead
{
public:
    struct Job;
    explicit BankSummaryReadAhead(std::shared_ptr<Job> job);
    // Stops the read and waits for the worker; what it read is never taken.
    ~BankSummaryReadAhead();
    BankSummaryReadAhead(const BankSummaryReadAhead &) = delete;
    BankSummaryReadAhead &operator=(const BankSummaryReadAhead &) = delete;

    // Asks the worker to stop without waiting for it; its summary is then never taken.
    void stop();
    // Waits for the worker; the summary it read, none when it was stopped or the read failed.
    std::shared_ptr<const BankSummary> wait() const;

private:
    static void run(const std::shared_ptr<Job> &job);
    friend class BankSummary;
    std::shared_ptr<Job> m_job;
};
