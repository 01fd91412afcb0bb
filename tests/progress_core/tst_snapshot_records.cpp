// Change records and rows pulled from the service, applied to the snapshot.
#include "manual_clock.h"
#include "progress_wiring.h"
#include "snapshot_fixture.h"
#include "progress/snapshot/pulled_rows.h"
#include "progress/snapshot/snapshot_sql.h"
#include "await_task.h"

#include <condition_variable>
#include <mutex>

using namespace testsupport;

namespace {

Json record(const char *type, Json properties)
{
    return Json{{"type", type}, {"properties", std::move(properties)}};
}

Json answer(const char *uuid, qint64 topic, qint64 data, int result, const char *createdAt = "2024-03-07 10:00:00")
{
    return Json{{"uuid", uuid}, {"topic_id", topic}, {"parent_id", 0}, {"data_id", data}, {"rand_map", nullptr},
                {"result", result}, {"type", 0}, {"checked", result ? "A" : "B"}, {"answer", nullptr},
                {"chapter_id", 10}, {"chapter_name", "第一章"}, {"paper_id", nullptr}, {"paper_name", nullptr},
                {"category_id", 5}, {"paper_type", 2}, {"is_history", 1}, {"is_error", result ? 0 : 1},
                {"created_at", createdAt}};
}

// Holds the provider's background worker before it writes until the provider waits for it (or
// release() is called), and notes the stages the hook saw. The state outlives this object in
// the hook: a worker that is never waited for is let go at the end and finds it still there.
class HeldWorker
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        QStringList stages;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();

public:
    HeldWorker()
    {
        SnapshotDatabaseProvider::db().setBackgroundHook([state = m_state](const char *stage) {
            std::unique_lock lock(state->mutex);
            state->stages << QString::fromLatin1(stage);
            if (qstrcmp(stage, "waiting") == 0)
                state->open = true;
            state->changed.notify_all();
            if (qstrcmp(stage, "writing") == 0)
                state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~HeldWorker()
    {
        release();
        SnapshotDatabaseProvider::db().setBackgroundHook({});
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }
    QStringList stages() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->stages;
    }
};

QString dumpRows(SqliteDatabase &db, const QString &sql)
{
    QStringList out;
    auto st = db.prepare(sql);
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << (st.isNull(i) ? QStringLiteral("NULL") : st.value(i).toString());
        out << cells.join('|');
    }
    return out.join('\n');
}

void setNow(const char *text)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss");
    testsupport::useProgressClock(testsupport::wallClock([t] { return t; }));
}

} // namespace

class TestSnapshotRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useShanghaiTime(); }
    void init() { setNow("2024-03-08 09:00:00"); }

    // Each batch is applied in place (track) or in the background (trackInBackground, which
    // the sign-in's sync uses for what is still queued): the same rows either way.
    void everyTypeApplies_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("in place") << false;
        QTest::newRow("in the background") << true;
    }

    void everyTypeApplies()
    {
        QFETCH(bool, background);
        const auto apply = [background](const Json &records) {
            return background ? testsupport::awaitTask(SnapshotDatabaseProvider::db().trackInBackground(records))
                              : SnapshotDatabaseProvider::db().track(records);
        };
        SignedIn s;
        Json batch = Json::array({
            record("add_result", answer("run-1", 100, 1000, 0)),
            record("add_collect", Json{{"question_type", 0}, {"paper_type", 2}, {"group_name", "第一章"}, {"category_id", 5}, {"question_id", 100}}),
            record("add_paper", Json{{"uuid", "run-1"}, {"name", "第一章"}, {"type", 2}, {"question_ids", "[100,101]"}, {"score", 80.5},
                                     {"last_score", 0}, {"total", 2}, {"success", 0}, {"error", 0}, {"used_sec", 0},
                                     {"category_id", 5}, {"complete_at", "2024-03-08"}}),
        });
        TrackSummary sum = apply(batch);
        QCOMPARE(sum.applied, 3);
        QCOMPARE(sum.skipped, 0);
        auto &db = s.db();
        QCOMPARE(dumpRows(db, "SELECT uuid, user_id, bundle_id, topic_id, data_id, is_error, created_at, updated_at FROM app_user_result"),
                 QString("run-1|7|com.example.bundle|100|1000|1|2024-03-07 10:00:00|2024-03-08 09:00:00"));
        QCOMPARE(dumpRows(db, "SELECT question_id, user_id, group_name, created_at, deleted_at FROM app_user_collect"),
                 QString("100|7|第一章|2024-03-08 09:00:00|NULL"));
        QCOMPARE(dumpRows(db, "SELECT uuid, question_ids, score, complete_at FROM app_user_paper"),
                 QString("run-1|[100,101]|80.5|2024-03-08"));

        setNow("2024-03-08 09:05:00");
        sum = apply(Json::array({
            record("edit_paper", Json{{"uuid", "run-1"}, {"score", 90}, {"used_sec", 61}}),
            record("del_error", Json{{"topic_id", 100}}),
            record("del_collect", Json{{"question_id", 100}}),
        }));
        QCOMPARE(sum.applied, 3);
        QCOMPARE(dumpRows(db, "SELECT name, type, score, used_sec, created_at, updated_at FROM app_user_paper"),
                 QString("第一章|2|90|61|2024-03-08 09:00:00|2024-03-08 09:05:00"));
        QCOMPARE(dumpRows(db, "SELECT is_error, updated_at FROM app_user_result"), QString("0|2024-03-08 09:05:00"));
        QCOMPARE(dumpRows(db, "SELECT deleted_at, updated_at FROM app_user_collect"), QString("2024-03-08 09:05:00|2024-03-08 09:05:00"));

        apply(Json::array({record("del_paper", Json{{"uuid", "run-1"}})}));
        QCOMPARE(dumpRows(db, "SELECT deleted_at IS NOT NULL FROM app_user_paper"), QString("1"));
    }

    // A sign-in that gave no bundle id: the records are the application's, as the service files
    // them, and a removal finds the row its addition wrote.
    void recordsWithoutSignInBundleTakeTheApplications()
    {
        SignedIn s;
        s.bundle.clear();
        SnapshotDatabaseProvider::db().track(Json::array({
            record("add_result", answer("run-1", 100, 1000, 0)),
            record("add_collect", Json{{"question_id", 100}, {"category_id", 5}}),
        }));
        QCOMPARE(dumpRows(s.db(), "SELECT bundle_id FROM app_user_result UNION ALL SELECT bundle_id FROM app_user_collect"),
                 QString("com.plimb.tiku.vorlanex\ncom.plimb.tiku.vorlanex"));
        SnapshotDatabaseProvider::db().track(Json::array({record("del_collect", Json{{"question_id", 100}})}));
        QCOMPARE(dumpRows(s.db(), "SELECT deleted_at IS NOT NULL FROM app_user_collect"), QString("1"));
    }

    void reapplyingGivesTheSameRows()
    {
        SignedIn s;
        Json batch = Json::array({
            record("add_paper", Json{{"uuid", "run-1"}, {"type", 2}, {"question_ids", Json::array({1, 2})}, {"category_id", 5}}),
            record("add_result", answer("run-1", 100, 1000, 0)),
            record("add_result", answer("run-1", 101, 1001, 1)),
            record("add_collect", Json{{"question_id", 100}, {"category_id", 5}}),
            record("del_error", Json{{"topic_id", 100}}),
        });
        SnapshotDatabaseProvider::db().track(batch);
        const QString sql = "SELECT * FROM app_user_result ORDER BY id";
        const QString papers = "SELECT * FROM app_user_paper ORDER BY id";
        const QString favourites = "SELECT * FROM app_user_collect ORDER BY id";
        const QString before = dumpRows(s.db(), sql) + dumpRows(s.db(), papers) + dumpRows(s.db(), favourites);
        SnapshotDatabaseProvider::db().track(batch);
        QCOMPARE(dumpRows(s.db(), sql) + dumpRows(s.db(), papers) + dumpRows(s.db(), favourites), before);
        QCOMPARE(scalar(s.db(), "SELECT question_ids FROM app_user_paper").toString(), QString("[1,2]"));
    }

    // A record that meets a stored answer writes the columns that differ from it (and its
    // stamp), as the stored value would read after a write: a column's type follows the
    // column, a record without a data id or a creation time meets nothing or keeps the stored
    // time. The indexes stay those of the rows.
    void recordMeetingAStoredAnswer_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("rows");
        const QString stored = "1000|0|B|NULL|1|integer|text|2024-03-07 10:00:00|";
        QTest::newRow("same values") << "{}" << "" << stored + "2024-03-08 09:05:00";
        QTest::newRow("answered again") << R"({"result": 1, "checked": "A", "is_error": 0})" << ""
                                        << "1000|1|A|NULL|0|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("text for an integer column") << R"({"result": "1"})" << ""
                                                    << "1000|1|B|NULL|1|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("same value as text") << R"({"result": "0", "is_error": 1.0})" << "" << stored + "2024-03-08 09:05:00";
        QTest::newRow("integer for a text column") << R"({"checked": 5})" << ""
                                                   << "1000|0|5|NULL|1|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("back to null") << R"({"checked": null})" << ""
                                      << "1000|0|NULL|NULL|1|integer|null|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("key as text") << R"({"data_id": "1000", "answer": "x"})" << ""
                                     << "1000|0|B|x|1|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("no creation time") << R"({"result": 1})" << "created_at"
                                          << "1000|1|B|NULL|1|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
        QTest::newRow("new creation time") << R"({"created_at": "2024-03-08 09:04:00"})" << ""
                                           << "1000|0|B|NULL|1|integer|text|2024-03-08 09:04:00|2024-03-08 09:05:00";
        QTest::newRow("no data id") << R"({"data_id": null, "result": 1})" << ""
                                    << stored + "2024-03-08 09:00:00\n" +
                                           "NULL|1|B|NULL|1|integer|text|2024-03-07 10:00:00|2024-03-08 09:05:00";
    }
    void recordMeetingAStoredAnswer()
    {
        QFETCH(QString, change);
        QFETCH(QString, dropped);
        QFETCH(QString, rows);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        p.track(Json::array({record("add_result", answer("run-1", 100, 1000, 0))}));
        setNow("2024-03-08 09:05:00");
        Json again = answer("run-1", 100, 1000, 0);
        const Json changed = Json::parse(change.toStdString());
        for (const auto &[key, value] : changed.items())
            again[key] = value;
        if (!dropped.isEmpty())
            again.erase(dropped.toStdString());
        QCOMPARE(p.track(Json::array({record("add_result", again)})).applied, 1);
        QCOMPARE(dumpRows(s.db(), "SELECT data_id, result, checked, answer, is_error, typeof(result), typeof(checked), "
                                  "created_at, updated_at FROM app_user_result ORDER BY id"),
                 rows);
        QCOMPARE(scalar(s.db(), "PRAGMA integrity_check").toString(), QString("ok"));
        const QString results = dumpRows(s.db(), "SELECT result FROM app_user_result ORDER BY id");
        QCOMPARE(dumpRows(s.db(), "SELECT result FROM app_user_result INDEXED BY idx_app_user_result_topic "
                                  "WHERE topic_id = 100 ORDER BY id"),
                 results);
    }

    // Records of one shape in one batch share their statements whichever way each one goes
    // (a new row, columns that differ, nothing that differs): each writes its own values.
    void recordsOfOneShapeInOneBatch()
    {
        SignedIn s;
        auto answered = [](const char *uuid, int result, const char *checked) {
            Json a = answer(uuid, 100, 1000, result);
            a["checked"] = checked;
            return record("add_result", a);
        };
        const TrackSummary sum = SnapshotDatabaseProvider::db().track(Json::array({
            answered("a", 0, "B"), answered("b", 1, "A"), answered("a", 1, "A"), answered("b", 1, "A"),
            answered("a", 1, "C"), answered("c", 0, "D"), answered("b", 0, "B"),
        }));
        QCOMPARE(sum.applied, 7);
        QCOMPARE(dumpRows(s.db(), "SELECT uuid, result, checked, is_error FROM app_user_result ORDER BY id"),
                 QString("a|1|C|0\nb|0|B|1\nc|0|D|1"));
        QCOMPARE(scalar(s.db(), "PRAGMA integrity_check").toString(), QString("ok"));
    }

    void recordsOfOneRowKeepTheirOrder_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("live");
        QTest::newRow("add, remove, add") << QStringList{"add_collect", "del_collect", "add_collect"} << true;
        QTest::newRow("add, add, remove") << QStringList{"add_collect", "add_collect", "del_collect"} << false;
        QTest::newRow("remove, add") << QStringList{"del_collect", "add_collect"} << true;
        QTest::newRow("paper added then deleted") << QStringList{"add_paper", "del_paper"} << false;
        QTest::newRow("paper deleted then edited") << QStringList{"add_paper", "del_paper", "edit_paper"} << false;
    }
    void recordsOfOneRowKeepTheirOrder()
    {
        QFETCH(QStringList, types);
        QFETCH(bool, live);
        SignedIn s;
        Json batch = Json::array();
        bool paper = types.first().endsWith("paper");
        for (const QString &t : types) {
            Json props = paper ? Json{{"uuid", "run-1"}, {"type", 2}, {"category_id", 5}} : Json{{"question_id", 100}, {"category_id", 5}};
            batch.push_back(record(t.toLatin1().constData(), props));
        }
        QCOMPARE(SnapshotDatabaseProvider::db().track(batch).applied, int(types.size()));
        const QString table = paper ? "app_user_paper" : "app_user_collect";
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM " + table).toInt(), 1);
        QCOMPARE(scalar(s.db(), "SELECT deleted_at IS NULL FROM " + table).toBool(), live);
    }

    void conflictRules()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        Json first = answer("run-1", 100, 1000, 0, "2024-03-07 10:00:00");
        first["id"] = 999;
        p.track(Json::array({record("add_result", first)}));
        const qint64 id = scalar(s.db(), "SELECT id FROM app_user_result").toLongLong();
        QVERIFY(id != 999);
        // The last answer of a question in a run replaces the earlier one and keeps its row.
        Json second = answer("run-1", 100, 1000, 1, "2024-03-07 10:05:00");
        second["id"] = 5;
        p.track(Json::array({record("add_result", second)}));
        QCOMPARE(dumpRows(s.db(), "SELECT id, result, checked, is_error, created_at FROM app_user_result"),
                 QString("%1|1|A|0|2024-03-07 10:05:00").arg(id));
        // An edit that says when it was made moves created_at; one that does not keeps it.
        p.track(Json::array({record("add_paper", Json{{"uuid", "r"}, {"name", "n"}, {"created_at", "2024-03-01 08:00:00"}})}));
        setNow("2024-03-09 10:00:00");
        p.track(Json::array({record("edit_paper", Json{{"uuid", "r"}, {"score", 1}})}));
        QCOMPARE(scalar(s.db(), "SELECT created_at FROM app_user_paper").toString(), QString("2024-03-01 08:00:00"));
        p.track(Json::array({record("edit_paper", Json{{"uuid", "r"}, {"created_at", "2024-03-09 09:59:00"}})}));
        QCOMPARE(dumpRows(s.db(), "SELECT name, score, created_at FROM app_user_paper"), QString("n|1|2024-03-09 09:59:00"));
        // An edit of an unknown run inserts the columns it names.
        p.track(Json::array({record("edit_paper", Json{{"uuid", "new"}, {"score", 3}})}));
        QCOMPARE(dumpRows(s.db(), "SELECT name, score, created_at FROM app_user_paper WHERE uuid = 'new'"),
                 QString("NULL|3|2024-03-09 10:00:00"));
    }

    void questionIdsOfPaperRecords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("list") << "[1, 2]" << "[1,2]";
        QTest::newRow("text") << R"("[1,2]")" << "[1,2]";
        QTest::newRow("integer") << "5" << "[]";
        QTest::newRow("null") << "null" << "NULL";
    }
    void questionIdsOfPaperRecords()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        SignedIn s;
        SnapshotDatabaseProvider::db().track(
            Json::array({record("add_paper", Json{{"uuid", "r"}, {"question_ids", Json::parse(value.toStdString())}})}));
        QCOMPARE(dumpRows(s.db(), "SELECT question_ids FROM app_user_paper"), stored);
    }

    void delErrorClearsEveryRunOfTheQuestion()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        p.track(Json::array({record("add_result", answer("a", 100, 1000, 0)), record("add_result", answer("b", 100, 1000, 0)),
                             record("add_result", answer("c", 100, 1000, 0)), record("add_result", answer("c", 101, 1001, 0))}));
        s.db().exec("UPDATE app_user_result SET deleted_at = '2024-03-08 00:00:00' WHERE uuid = 'b'");
        p.track(Json::array({record("del_error", Json{{"topic_id", 100}})}));
        QCOMPARE(dumpRows(s.db(), "SELECT uuid, topic_id, is_error FROM app_user_result ORDER BY id"),
                 QString("a|100|0\nb|100|0\nc|100|0\nc|101|1"));
    }

    void badRecordsAreSkippedAndTheRestApplies()
    {
        SignedIn s;
        Json batch = Json::array({
            record("add_result", answer("a", 100, 1000, 0)),
            Json("not a record"),
            Json{{"type", 12}, {"properties", Json::object()}},
            Json{{"type", "add_collect"}, {"properties", "question_id=1"}},
            record("del_error", Json{{"topic_id", "100"}}),
            record("del_paper", Json{{"uuid", 5}}),
            record("add_result", Json{{"uuid", "a"}, {"topic_id", 1}, {"data_id", 1}, {"secret", "x"}}),
            record("add_result", Json{{"uuid", "a"}, {"topic_id", 1}, {"data_id", 2}, {"rand_map", Json{{"A", "B"}}}}),
            record("add_result", Json{{"uuid", "a"}, {"data_id", 3}}), // topic_id is NOT NULL
            record("add_result", Json{{"uuid", "a"}, {"topic_id", 101}, {"data_id", 1001}, {"result", 1}}),
            record("something_else", Json{{"uuid", "x"}}),
            Json{{"properties", Json{{"uuid", "x"}}}},
        });
        TrackSummary sum = SnapshotDatabaseProvider::db().track(batch);
        QCOMPARE(sum.applied, 2);
        QCOMPARE(sum.skipped, 8);
        QCOMPARE(sum.ignored, 2);
        QCOMPARE(dumpRows(s.db(), "SELECT topic_id, is_error FROM app_user_result ORDER BY id"), QString("100|1\n101|0"));
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_collect").toInt(), 0);
    }

    // A key that reads like two columns joined is a key of its own: it is refused, never
    // written through the statement of the row before it.
    void keyThatLooksLikeTwoColumnsIsRefused()
    {
        SignedIn s;
        Json batch = Json::array({
            record("add_collect", Json{{"question_id", 100}, {"group_name", "第一章"}}),
            record("add_collect", Json{{"question_id|group_name", 101}}),
            record("add_collect", Json{{"question_id", 102}, {"group_name", "第二章"}}),
        });
        TrackSummary sum = SnapshotDatabaseProvider::db().track(batch);
        QCOMPARE(sum.applied, 2);
        QCOMPARE(sum.skipped, 1);
        QCOMPARE(dumpRows(s.db(), "SELECT question_id, group_name, user_id, bundle_id FROM app_user_collect ORDER BY id"),
                 QString("100|第一章|7|com.example.bundle\n102|第二章|7|com.example.bundle"));
    }

    // Keys of change records and pulled rows come from outside: each must be a column of its
    // table before it becomes part of a statement. A key in double quotes would be valid SQL
    // naming a real column, the others would reach SQLite as broken statements; both writers
    // refuse every one of them by name, and nothing is written.
    void keysThatAreNoColumnAreRefusedByBothWriters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("double quotes") << "\"is_error\"";
        QTest::newRow("single quote") << "is_error'";
        QTest::newRow("semicolon") << "is_error; DROP TABLE app_user_paper; --";
        QTest::newRow("bar") << "topic_id|is_error";
        QTest::newRow("unknown column") << "secret";
    }
    void keysThatAreNoColumnAreRefusedByBothWriters()
    {
        QFETCH(QString, key);
        const std::string k = key.toStdString();
        const QString rule = QStringLiteral("app_user_result has no column \"%1\"").arg(key);
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();

        Json properties{{"uuid", "a"}, {"topic_id", 1}, {"data_id", 1}};
        properties[k] = 1;
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
        const TrackSummary sum = p.track(Json::array({record("add_result", properties)}));
        qInstallMessageHandler(previous);
        QVERIFY2(sum.applied == 0 && sum.skipped == 1, "a change record naming no column of its table must be refused");
        QVERIFY2(logged.join('\n').contains(rule),
                 qPrintable("a change record naming no column of its table must be refused by name, got: " + logged.join('\n')));

        Json row{{"uuid", "r"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"topic_id", 2}, {"data_id", 2}};
        row[k] = 1;
        Json pulled = Json::object();
        pulled["app_user_result"] = Json::array({row});
        QString error;
        try {
            p.incrementalSync(pulled);
        } catch (const SnapshotError &e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains(rule), qPrintable("a pulled row naming no column of its table must be refused by name, got: " + error));

        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 0);
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM sqlite_master WHERE name = 'app_user_paper'").toInt(), 1);
    }

    // Whatever writes through the provider next, or closes or replaces the file, waits for the
    // records being applied in the background: a later record of the same row wins, and none is
    // left unwritten on a file that is closed or goes. The worker is held before it writes until
    // the provider waits for it, so a write or a close that does not wait finds it unwritten.
    void recordsInTheBackgroundComeFirst_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("a later record") << "track";
        QTest::newRow("closing") << "close";
        QTest::newRow("replacing") << "replace";
    }
    void recordsInTheBackgroundComeFirst()
    {
        QFETCH(QString, next);
        SignedIn s;
        auto &provider = SnapshotDatabaseProvider::db();
        QByteArray download;
        if (next == "replace") {
            const QString made = s.dir.filePath("download.db");
            {
                SqliteDatabase image(made);
                for (const QString &sql : SnapshotSchema::createTableStatements())
                    image.exec(sql);
            }
            QFile f(made);
            QVERIFY(f.open(QIODevice::ReadOnly));
            download = gzip(f.readAll());
        }
        s.db();
        HeldWorker held;
        auto background = provider.trackInBackground(Json::array({record("add_result", answer("run-1", 100, 1000, 0))}));
        const QString path = provider.filePath();
        if (next == "track") {
            QCOMPARE(provider.track(Json::array({record("add_result", answer("run-1", 100, 1000, 1))})).applied, 1);
            held.release();
            QCOMPARE(testsupport::awaitTask(background).applied, 1);
            QVERIFY2(dumpRows(s.db(), "SELECT topic_id, result, is_error FROM app_user_result") == "100|1|0",
                     "a record written while earlier ones were still being written in the background lost to them");
        } else if (next == "close") {
            provider.quitDatabaseInstance();
            const bool written = held.stages().contains("written");
            {
                SqliteDatabase other(path, SqliteDatabase::Mode::ReadOnly);
                QVERIFY2(written && dumpRows(other, "SELECT topic_id, result FROM app_user_result") == "100|0",
                         "closing the snapshot did not wait for the records being written in the background");
            }
            QCOMPARE(testsupport::awaitTask(background).applied, 1);
        } else {
            provider.reBuildDatabaseInstance(download);
            QVERIFY2(held.stages().contains("written"),
                     "the snapshot was replaced while records were still being written into it in the background");
            QCOMPARE(testsupport::awaitTask(background).applied, 1);
            QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 0);
        }
    }

    void signedOutWritesNothing()
    {
        SignedIn s;
        s.db();
        SnapshotDatabaseProvider::db().setUserIdResolver([] { return std::optional<qint64>(); });
        TrackSummary sum = SnapshotDatabaseProvider::db().track(Json::array({record("add_result", answer("a", 100, 1000, 0))}));
        QCOMPARE(sum.applied, 0);
        sum = testsupport::awaitTask(SnapshotDatabaseProvider::db().trackInBackground(Json::array({record("add_result", answer("a", 100, 1000, 0))})));
        QCOMPARE(sum.applied, 0);
        SnapshotDatabaseProvider::db().setUserIdResolver([] { return std::optional<qint64>(7); });
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 0);
    }

    void pulledRows()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        p.track(Json::array({record("add_paper", Json{{"uuid", "p1"}, {"name", "local"}, {"score", 5}})}));
        const Json update = Json::parse(R"({
            "app_user_collect": [
                {"id": 77, "question_id": 100, "user_id": 7, "bundle_id": "com.example.bundle", "category_id": 5,
                 "created_at": "2024-01-01 08:00:00", "updated_at": "2024-01-02 08:00:00", "deleted_at": "2024-01-02 08:00:00"}],
            "app_user_paper": [
                {"uuid": "p1", "user_id": 7, "bundle_id": "com.example.bundle"},
                {"uuid": "p2", "user_id": 7, "bundle_id": "com.example.bundle", "question_ids": [3, 4], "updated_at": "2024-01-03 08:00:00"}],
            "app_user_result": [
                {"uuid": "r", "user_id": 7, "bundle_id": "com.example.bundle", "topic_id": 1, "data_id": 1},
                {"uuid": "r", "user_id": 7, "bundle_id": "com.example.bundle", "topic_id": 2, "data_id": 2, "new_column": 1}],
            "app_user_other": [{"x": 1}],
            "app_user_extra": "text"
        })");
        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.incrementalSync(update));
        // A soft delete of the service arrives as it is, with the service's stamps and not our id.
        QCOMPARE(dumpRows(s.db(), "SELECT id != 77, question_id, updated_at, deleted_at FROM app_user_collect"),
                 QString("1|100|2024-01-02 08:00:00|2024-01-02 08:00:00"));
        // A key-only row changes nothing; a list of ids becomes its JSON text.
        QCOMPARE(dumpRows(s.db(), "SELECT uuid, name, score, question_ids FROM app_user_paper ORDER BY id"),
                 QString("p1|local|5|NULL\np2|NULL|NULL|[3,4]"));
        // The answer table with an unknown column is written not at all.
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 0);

        // The same pull again, without the bad row: nothing fails and nothing doubles.
        Json again = update;
        again["app_user_result"].erase(1);
        p.incrementalSync(again);
        p.incrementalSync(again);
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_paper").toInt(), 2);
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), 1);

        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.incrementalSync(Json::array()));
        QVERIFY_THROWS_EXCEPTION(SnapshotError, p.incrementalSync(Json::parse(R"({"app_user_paper": [1]})")));
        p.incrementalSync(Json::parse(R"({"app_user_paper": [], "app_user_result": "x", "other": [{"a": 1}]})"));
    }

    // Rows whose keys change from one to the next, come back, or come in another order each land
    // in their own columns; texts bound without a copy stay right after the next row is bound.
    void pulledRowsOfChangingShapes()
    {
        SignedIn s;
        const Json update = Json::parse(R"({"app_user_result": [
            {"id": 1, "uuid": "r", "user_id": 7, "bundle_id": "b", "topic_id": 1, "data_id": 1, "checked": "A"},
            {"uuid": "r", "id": 2, "user_id": 7, "bundle_id": "b", "topic_id": 2, "data_id": 2, "answer": "x", "result": 1},
            {"id": 3, "uuid": "r", "user_id": 7, "bundle_id": "b", "topic_id": 3, "data_id": 3, "checked": "C"},
            {"data_id": 4, "topic_id": 4, "bundle_id": "b", "user_id": 7, "uuid": "r", "checked": "D", "id": 4},
            {"id": 5, "uuid": "r", "user_id": 7, "bundle_id": "b", "topic_id": 1, "data_id": 1, "checked": "E"},
            {"id": 6, "uuid": "r", "user_id": 7, "bundle_id": "b", "topic_id": 1, "data_id": 1, "checked": "F"}]})");
        SnapshotDatabaseProvider::db().incrementalSync(update);
        // Rows of one shape go out several to a statement: the later of two with the same key wins.
        QCOMPARE(dumpRows(s.db(), "SELECT data_id, topic_id, checked, answer, result FROM app_user_result ORDER BY data_id"),
                 QString("1|1|F|NULL|NULL\n2|2|NULL|x|1\n3|3|C|NULL|NULL\n4|4|D|NULL|NULL"));
    }

    // A pull lets go of each batch of rows once its statement ran, instead of keeping every row
    // it wrote until it ends; the disposal frees them while holding only a few batches.
    // A batch handed over is freed on a worker at once, not kept on the pull's thread until
    // more batches arrive.
    void handedOverRowsAreFreedOnAWorker()
    {
        SnapshotSql::RowDisposal disposal;
        std::vector<Json> rows(10, Json{{"checked", std::string(100, 'A')}});
        disposal.dispose(rows);
        QVERIFY(rows.empty());
        QCOMPARE(disposal.handedOver(), std::size_t(10));
        QTRY_VERIFY2(disposal.held() == 0, "rows handed over for freeing stay held: no worker frees them");
    }

    void pulledRowsGoAsTheirBatchIsWritten()
    {
        SignedIn s;
        constexpr int kBatch = SnapshotSql::PulledRowWriter::kBatch;
        SnapshotSql::RowDisposal disposal;
        s.db().exec(QStringLiteral("BEGIN"));
        {
            SnapshotSql::PulledRowWriter writer(s.db(), QStringLiteral("app_user_result"), disposal);
            for (int i = 0; i < kBatch + 10; ++i) {
                writer.write(Json{{"id", i}, {"uuid", "r"}, {"user_id", 7}, {"bundle_id", "b"}, {"topic_id", i},
                                  {"data_id", i}, {"checked", std::string(100, 'A' + i % 26)}});
                QCOMPARE(disposal.handedOver(), std::size_t(i + 1 < kBatch ? 0 : kBatch));
            }
            QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result").toInt(), kBatch);
            writer.flush();
        }
        s.db().exec(QStringLiteral("COMMIT"));
        QCOMPARE(disposal.handedOver(), std::size_t(kBatch + 10));
        // The texts were bound without a copy: every row holds its own after its row was freed.
        QCOMPARE(scalar(s.db(), "SELECT count(*) FROM app_user_result WHERE checked = printf('%.100c', "
                                "char(65 + topic_id % 26))")
                     .toInt(),
                 kBatch + 10);

        // However many batches come, and however slow the worker, only a few are held at once.
        std::size_t most = 0;
        for (int b = 0; b < 200; ++b) {
            std::vector<Json> rows(std::size_t(kBatch), Json{{"checked", std::string(200, 'x')}});
            disposal.dispose(rows);
            QVERIFY(rows.empty());
            most = std::max(most, disposal.held());
        }
        QVERIFY2(most <= 2 * SnapshotSql::RowDisposal::kMaxWaiting + kBatch, QByteArray::number(qulonglong(most)));
        QCOMPARE(disposal.handedOver(), std::size_t(kBatch + 10 + 200 * kBatch));
    }

    // A pull's rows are laid out flat while they are decoded: a run takes rows of one table naming
    // the same keys in the same order, of values SQLite takes as they are; any other row is left
    // as a map, and the run stays as it was.
    void flatRowsTakeARun_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("row"); // after {"uuid": "a", "topic_id": 1, "checked": "A"} of the answers
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("alone"); // taken by a run of its own
        QTest::newRow("same keys, other values")
            << "app_user_result" << "{\"uuid\": \"b\", \"topic_id\": 2, \"checked\": null}" << true << true;
        QTest::newRow("true, a fraction, beyond 64 bits")
            << "app_user_result" << "{\"uuid\": true, \"topic_id\": 2.5, \"checked\": 18446744073709551615}" << true << true;
        QTest::newRow("keys in another order")
            << "app_user_result" << "{\"topic_id\": 2, \"uuid\": \"b\", \"checked\": \"A\"}" << false << true;
        QTest::newRow("a key more")
            << "app_user_result" << "{\"uuid\": \"b\", \"topic_id\": 2, \"checked\": \"A\", \"x\": 1}" << false << true;
        QTest::newRow("a key less") << "app_user_result" << "{\"uuid\": \"b\", \"topic_id\": 2}" << false << true;
        QTest::newRow("another table")
            << "app_user_paper" << "{\"uuid\": \"b\", \"topic_id\": 2, \"checked\": \"A\"}" << false << true;
        QTest::newRow("a list, last")
            << "app_user_result" << "{\"uuid\": \"b\", \"topic_id\": 2, \"checked\": [1, 2]}" << false << false;
        QTest::newRow("a map, after a text")
            << "app_user_result" << "{\"uuid\": \"b\", \"topic_id\": {}, \"checked\": \"A\"}" << false << false;
        QTest::newRow("not a map") << "app_user_result" << "[\"b\", 2, \"A\"]" << false << false;
        QTest::newRow("an empty map") << "app_user_result" << "{}" << false << false;
    }
    void flatRowsTakeARun()
    {
        QFETCH(QString, table);
        QFETCH(QString, row);
        QFETCH(bool, taken);
        QFETCH(bool, alone);
        const Json first{{"uuid", "a"}, {"topic_id", 1}, {"checked", "A"}};
        FlatRows rows;
        QVERIFY(rows.add("app_user_result", first));
        const Json next = Json::parse(row.toStdString());
        QCOMPARE(rows.add(table.toStdString(), next), taken);
        QCOMPARE(rows.rows(), std::size_t(taken ? 2 : 1));
        QCOMPARE(rows.toJson(0), first);
        if (taken) {
            // Kept as the writer binds a map's values: true as 1, beyond the signed range as a double.
            const Json expected = next["uuid"].is_boolean()
                                      ? Json{{"uuid", 1}, {"topic_id", 2.5}, {"checked", 18446744073709551615.0}}
                                      : next;
            QCOMPARE(rows.toJson(1).dump(), expected.dump());
        }
        FlatRows own;
        QCOMPARE(own.add(table.toStdString(), next), alone);
        QCOMPARE(own.rows(), std::size_t(alone ? 1 : 0));
    }

    // Rows written from flat runs, split across statements anywhere, with maps between them, end
    // as the same rows written as maps: the same values of the same kinds, the later of two rows
    // with one key winning, a paper's question ids normalised.
    void flatRowsAreWrittenAsTheirMaps()
    {
        std::vector<std::pair<std::string, Json>> rows;
        for (int i = 0; i < 2600; ++i) {
            Json row{{"id", i}, {"uuid", "r" + std::to_string(i % 2300)}, {"user_id", 7}, {"bundle_id", "b"},
                     {"topic_id", i}, {"data_id", i % 2300}};
            row["checked"] = i % 7 == 0 ? Json() : Json(std::string("A\0B", 3) + std::to_string(i));
            row["answer"] = i % 5 == 0 ? Json("") : Json(i % 2 == 0);
            row["result"] = i % 3 == 0 ? Json(i + 0.5) : Json(std::uint64_t(i));
            row["rand_map"] = i % 11 == 0 ? Json() : Json("m" + std::to_string(i));
            rows.emplace_back("app_user_result", std::move(row));
        }
        rows.emplace_back("app_user_paper", Json{{"uuid", "p1"}, {"user_id", 7}, {"bundle_id", "b"}, {"question_ids", 5}});
        rows.emplace_back("app_user_paper", Json{{"uuid", "p2"}, {"user_id", 7}, {"bundle_id", "b"}, {"question_ids", "[1]"}});
        rows.emplace_back("app_user_paper",
                          Json{{"uuid", "p3"}, {"user_id", 7}, {"bundle_id", "b"}, {"question_ids", Json::array({3, 4})}});

        const QStringList dump{
            QStringLiteral("SELECT uuid, topic_id, data_id, hex(checked), typeof(answer), answer, typeof(result), result, "
                           "rand_map FROM app_user_result ORDER BY data_id"),
            QStringLiteral("SELECT uuid, question_ids FROM app_user_paper ORDER BY uuid")};
        const auto written = [&](bool flat) {
            SignedIn s;
            {
                SnapshotSql::PulledTables tables([&]() -> SqliteDatabase & { return s.db(); }, SnapshotSchema::keyMap());
                // Runs of uneven lengths, as a stream cut into chunks hands them over.
                const std::size_t cuts[] = {300, 1, 1199, 777};
                std::size_t cut = 0;
                FlatRows run;
                const auto handOver = [&] { tables.rows(std::exchange(run, FlatRows(run.keys()))); };
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const auto &[table, row] = rows[i];
                    if (!flat || i == 1700 || i == 1701 || i == 2450) { // some as maps between the runs
                        if (flat)
                            handOver();
                        tables.row(table, row);
                        continue;
                    }
                    if (run.rows() == cuts[cut % std::size(cuts)]) {
                        handOver();
                        ++cut;
                    }
                    if (run.add(table, row))
                        continue;
                    handOver();
                    if (!run.add(table, row))
                        tables.row(table, row);
                }
                handOver();
                const auto error = tables.commit();
                if (error)
                    qWarning("%s", error->c_str());
            }
            QString out;
            for (const QString &sql : dump)
                out += dumpRows(s.db(), sql) + QLatin1Char('\n');
            return out;
        };
        const QString asMaps = written(false);
        QCOMPARE(asMaps.count(QLatin1Char('\n')), 2300 + 3);
        // Row 2300 took the place of row 0; a text with a zero byte inside, an empty text.
        QVERIFY2(asMaps.startsWith(QStringLiteral("r0|2300|0|41004232333030|text||integer|2300|m2300\n")),
                 qPrintable(asMaps.left(80)));
        // No checked, false (kept as the column's text), a fraction; no rand_map.
        QVERIFY(asMaps.contains(QStringLiteral("\nr357|357|357||text|0|real|357.5|m357\n")));
        QVERIFY(asMaps.contains(QStringLiteral("|real|1320.5|NULL\n")));
        QVERIFY(asMaps.endsWith(QStringLiteral("p1|[]\np2|[1]\np3|[3,4]\n")));
        QCOMPARE(written(true), asMaps);
    }

    void changedRowKeys()
    {
        SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        p.track(Json::array({record("add_collect", Json{{"question_id", 100}}), record("add_paper", Json{{"uuid", "p"}}),
                             record("add_result", answer("r", 1, 10, 1))}));
        s.db().exec("INSERT INTO app_user_paper (uuid, user_id, bundle_id, updated_at) VALUES ('no-stamp', 7, 'b', NULL)");
        const Json all = SnapshotDatabaseService::getUpdatedRowsSince("");
        QCOMPARE(QString::fromStdString(all.dump()),
                 QString(R"([{"_table_name":"app_user_collect","question_id":100,"user_id":7,"bundle_id":"com.example.bundle","uuid":null,"data_id":null},)"
                         R"({"_table_name":"app_user_paper","question_id":null,"user_id":7,"bundle_id":"com.example.bundle","uuid":"p","data_id":null},)"
                         R"({"_table_name":"app_user_result","question_id":null,"user_id":7,"bundle_id":"com.example.bundle","uuid":"r","data_id":10}])"));
        QCOMPARE(SnapshotDatabaseService::getUpdatedRowsSince("2024-03-08 09:00:00").size(), size_t(0));
        QCOMPARE(SnapshotDatabaseService::getUpdatedRowsSince("2024-03-08 08:59:59").size(), size_t(3));
    }
};

QTEST_GUILESS_MAIN(TestSnapshotRecords)
#include "tst_snapshot_records.moc"
