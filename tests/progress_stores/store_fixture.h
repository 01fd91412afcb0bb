#pragma once
// Store tests: a signed-in snapshot with a fixed clock, a recording double of the outbox, a
// small question bank, and a current category.
#include "../progress_core/snapshot_fixture.h"

#include "await_task.h"
#include "bank_shape.h"
#include "progress_wiring.h"
#include "progress/stores/paper_database.h"
#include "progress/stores/record_sink.h"
#include "progress/stores/store_support.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace testsupport {

struct RecordingSink : RecordSink
{
    QList<QPair<QString, Json>> records;
    int flushes = 0;
    int recordsAtFlush = -1;
    bool addRecord(Json properties, const QString &type) override
    {
        records.append({type, std::move(properties)});
        return true;
    }
    QCoro::Task<void> flush() override
    {
        ++flushes;
        recordsAtFlush = int(records.size());
        co_return;
    }
    QString types() const
    {
        QStringList t;
        for (const auto &r : records)
            t << r.first;
        return t.join(',');
    }
};

// Inserts one row; values of the Json object in its key order.
inline void insertRow(SqliteDatabase &db, const char *table, const Json &row)
{
    QStringList cols, marks;
    for (auto it = row.begin(); it != row.end(); ++it) {
        cols << json::q(it.key());
        marks << "?";
    }
    auto st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(',')));
    int i = 1;
    for (auto it = row.begin(); it != row.end(); ++it) {
        const Json &v = it.value();
        if (v.is_null())
            st.bindNull(i);
        else if (v.is_number_integer())
            st.bind(i, std::int64_t(v.get<long long>()));
        else if (v.is_number())
            st.bind(i, v.get<double>());
        else
            st.bind(i, json::q(v.get<std::string>()));
        ++i;
    }
    st.run();
}

// An answer row with the usual values, changed by the given columns.
inline Json answerRow(Json changes)
{
    Json row{{"uuid", "run-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 5},
             {"paper_type", 2}, {"chapter_id", 10}, {"chapter_name", "第一章"}, {"topic_id", 100},
             {"data_id", 1000}, {"type", 0}, {"parent_id", 0}, {"result", 1}, {"checked", "A"},
             {"is_history", 1}, {"is_error", 0}, {"created_at", "2024-03-07 10:00:00"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row[it.key()] = it.value();
    return row;
}

// A question bank in the service's shape with the rows the stores join with.
struct SmallBank
{
    std::unique_ptr<SqliteDatabase> db;

    explicit SmallBank(const QString &dir)
    {
        db = std::make_unique<SqliteDatabase>(dir + "/questions_test.db");
        db->exec(QString::fromUtf8(BankShape::tables()));
        // Rows 1-5: questions 100-104; row 6 is a child (question 105) of row 5.
        db->exec("INSERT INTO app_question (id, questionId, parentId, categoryId) VALUES"
                 " (1, 100, 0, 5), (2, 101, 0, 5), (3, 102, 0, 5), (4, 103, 0, 5), (5, 104, 0, 5), (6, 105, 5, 5)");
        db->exec("INSERT INTO app_topic_question (questionId, chapterId, topicId) VALUES"
                 " (1, 10, 900), (2, 10, 900), (3, 11, 901), (6, 10, 900), (1, 10, 902), ('x', 12, 900)");
        db->exec("INSERT INTO app_paper (id, categoryId, type, name, paperYear) VALUES"
                 " (7, 5, 3, '2023年真题', 2023), (8, 5, 3, '2023年真题', 2022), (9, 5, 1, '模拟卷', 2021)");
        db->exec("INSERT INTO app_paper_question (paperId, questionId) VALUES"
                 " (7, 1), (7, 1), (7, 2), (8, 3), (9, 4), (7, 6)");
        wiring.change([this](ProgressContext &c) { c.bank = testsupport::borrowedBank(*db); });
    }
    testsupport::ProgressWiring wiring;
};

struct StoreWorld : SignedIn
{
    RecordingSink sink;
    std::optional<qint64> category = 5;

    // The stores' category and record sink are this world's until it ends.
    testsupport::ProgressWiring wiring{[this](ProgressContext &c) {
        c.category = testsupport::categoryFrom([this] { return category; });
        c.records = &sink;
    }};
};

// Fails at once when the task throws, and after a bound when it never ends (see awaitTask).
template <typename T>
T wait(QCoro::Task<T> &&task)
{
    return testsupport::awaitTask(std::move(task));
}

// Whether the task fails with an SqliteError (waitFor does not carry exceptions out).
template <typename T>
QCoro::Task<bool> failsWithSqliteError(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const SqliteError &) {
        co_return true;
    }
    co_return false;
}

// The stores' sink (the store world's double behind the snapshot), looked up per record. The
// world's double keeps a run's answer records as the queue would, unapplied (tests apply them when
// the outbox would); its paper records are applied to the snapshot at once, as the run's start and
// its hand-in read them back.
struct StoresRecordSink : RecordSink
{
    static RecordSink &target(const QString &type)
    {
        RecordSink *queue = ProgressContext::current().records;
        return queue && !type.endsWith(QLatin1String("_paper")) ? *queue : RecordSink::current();
    }
    bool addRecord(Json properties, const QString &type) override
    {
        return target(type).addRecord(std::move(properties), type);
    }
    QCoro::Task<void> flush() override { return RecordSink::current().flush(); }
};

} // namespace testsupport
