// The paper pages' loaders: the opening schedule of the mock papers, the service's mock-paper
// list (statuses, malformed items, failures, against the local service), the stored
// high-frequency sets and the mock papers' best scores from the run records.
#include "../progress_stores/store_fixture.h"
#include "await_task.h"

#include "catalogue/papers/quality_cards.h"
#include "catalogue/papers/secret_papers.h"
#include "core/preferences.h"
#include "devservice_process.h"

#include <QtTest>

using namespace testsupport;

namespace {
// Makes a local time, so the instant it stands for depends on the zone that initTestCase() sets.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}
// An absent name comes out as "--", so a comparison shows both that the paper was kept and that it
// has no name.
QStringList names(const QList<PaperListData> &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p.name.value_or("--");
    return out;
}
} // namespace

// The class has no members: each test makes the service, preferences or database it needs, so the
// tests can run alone or in another order. Only the time zone set at the start is shared.
class TestPaperLoaders : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this before any _data function, so the local times in the tables are already
    // made in the same zone as those the tests make.
    void initTestCase() { useShanghaiTime(); }

    // The base day lies two calendar months before the exam and is cut to the month's last day
    // where needed: 30 April 2024 would give 30 February, so it becomes the 29th. Opening is at
    // 10:00 that day, and the watch starts at midnight three days earlier, so 2 March gives 2
    // January and then 30 December.
    void openingSchedule_data()
    {
        QTest::addColumn<QDate>("examDate");
        QTest::addColumn<QDateTime>("opening");
        QTest::addColumn<QDateTime>("watchStart");
        QTest::newRow("31 October: 31 August") << QDate(2024, 10, 31) << at(2024, 8, 31, 10) << at(2024, 8, 28);
        QTest::newRow("30 April, leap year: 29 February") << QDate(2024, 4, 30) << at(2024, 2, 29, 10) << at(2024, 2, 26);
        QTest::newRow("30 April: 28 February") << QDate(2025, 4, 30) << at(2025, 2, 28, 10) << at(2025, 2, 25);
        QTest::newRow("15 January: November before") << QDate(2025, 1, 15) << at(2024, 11, 15, 10) << at(2024, 11, 12);
        QTest::newRow("2 March: watch from late December") << QDate(2025, 3, 2) << at(2025, 1, 2, 10) << at(2024, 12, 30);
    }
    void openingSchedule()
    {
        QFETCH(QDate, examDate);
        QFETCH(QDateTime, opening);
        QFETCH(QDateTime, watchStart);
        // The exam is given at midnight, so the 10:00 of the expected opening cannot come from the
        // exam's own time.
        const auto s = SecretPapers::schedule(QDateTime(examDate, QTime(0, 0)));
        // Ends the row here when there is no schedule, before the lines below dereference it.
        QVERIFY(s);
        QCOMPARE(s->openingTime, opening);
        QCOMPARE(s->watchStart, watchStart);
    }

    void lockState_data()
    {
        // Exam 31 October 2024: base day 31 August, opening 10:00.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("watch");
        QTest::newRow("four days before the base day") << at(2024, 8, 27, 12) << false << false;
        // The start of the watch is inclusive: the very second 28 August begins already counts.
        QTest::newRow("three days before, first second") << at(2024, 8, 28, 0) << false << true;
        QTest::newRow("base day 08:00") << at(2024, 8, 31, 8) << false << true;
        // Being past 10:00 does not make openAt() true on the base day itself. It stays false and
        // watchAt() stays true, so lifting the lock that day is left to the watch.
        QTest::newRow("base day 11:00: locked, watch opens at once") << at(2024, 8, 31, 11) << false << true;
        // From the next day the date alone opens the papers, and no watch is wanted any more.
        QTest::newRow("day after the base day") << at(2024, 9, 1, 0, 0, 1) << true << false;
        QTest::newRow("exam day") << at(2024, 10, 31, 9) << true << false;
    }
    void lockState()
    {
        QFETCH(QDateTime, now);
        QFETCH(bool, open);
        QFETCH(bool, watch);
        const auto s = SecretPapers::schedule(at(2024, 10, 31));
        QCOMPARE(SecretPapers::openAt(*s, now), open);
        QCOMPARE(SecretPapers::watchAt(*s, now), watch);
    }

    void noExamDateNoSchedule()
    {
        QVERIFY(!SecretPapers::schedule(std::nullopt));
        // An optional that holds an invalid date counts as no exam date, just like an empty one.
        QVERIFY(!SecretPapers::schedule(QDateTime()));
    }

    // Status 1 goes to the current papers and 2 to the past ones, each in the order received.
    // Other statuses are dropped, and so is an item without a numeric status, a total or an id,
    // without spoiling its neighbours. A missing name is no reason to drop a paper: id 7 stays.
    void splitByStatus()
    {
        Json data = Json::parse(R"([
            {"id": 1, "name": "当前一", "status": 1, "total": 20},
            {"id": 2, "name": "往期一", "status": 2, "total": 20},
            {"id": 3, "name": "隐藏零", "status": 0, "total": 20},
            {"id": 4, "name": "隐藏三", "status": 3, "total": 20},
            {"id": 5, "name": "缺题数", "status": 1},
            {"id": 6, "name": "状态是字", "status": "open", "total": 20},
            "not a paper",
            {"name": "没有编号", "status": 1, "total": 20},
            {"id": 7, "status": 1, "total": 20, "level": 4, "com": 88},
            {"id": 8, "name": "往期二", "status": 2, "total": 20}
        ])");
        // The groups travel as JSON text inside a string field, hence the dump(); split() has to
        // parse that text a second time to get the one group checked below.
        data.back()["groupList"] = Json::array({{{"qtype", 0}, {"questionTotal", 20}, {"questionScore", 1}}}).dump();
        const SecretPaperLists lists = SecretPapers::split(data);
        QCOMPARE(names(lists.current), QStringList({"当前一", "--"}));
        QCOMPARE(names(lists.past), QStringList({"往期一", "往期二"}));
        QCOMPARE(lists.current.at(1).id, std::optional<qint64>(7));
        QCOMPARE(lists.current.at(1).level, std::optional<qint64>(4));
        QCOMPARE(lists.past.at(1).groupList.size(), 1);

        // Data that is not a list, an object or null, gives empty lists rather than an error.
        QVERIFY(SecretPapers::split(Json::object()).current.isEmpty());
        QVERIFY(SecretPapers::split(nullptr).past.isEmpty());
    }

    void fetchFromService()
    {
        DevServiceProcess service;
        QVERIFY2(service.start(), "the local service did not start");
        // Has to come before the first fetch, which is meant to reach the local service; its
        // address is known only once the service has started.
        qputenv("QUORVEL_SERVICE_URL", service.baseUrl().toUtf8());

        SecretPaperLists lists = testsupport::awaitTask(SecretPapers::fetch(1011));
        QCOMPARE(names(lists.current),
                 QStringList({"2024年建筑工程管理与实务考前密卷（一）", "2024年建筑工程管理与实务考前密卷（二）"}));
        QCOMPARE(names(lists.past), QStringList({"2023年建筑工程管理与实务考前密卷", "--"}));
        QCOMPARE(lists.past.at(1).level, std::nullopt);
        // Read before the next fetch, so the count covers the first one alone: a successful load
        // asks exactly once.
        const Json sent = service.requestsTo("qmr_secret_paper");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0]["query"].value("categoryId", std::string()), std::string("1011"));

        QVERIFY(testsupport::awaitTask(SecretPapers::fetch(4242)).current.isEmpty());

        // The failure is scripted for one request. A failed load ends as two empty lists, so a
        // caller cannot tell it from a category without papers.
        service.script(Json{{"path", "qmr_secret_paper"}, {"bodyCode", 7}, {"times", 1}});
        lists = testsupport::awaitTask(SecretPapers::fetch(1011));
        QVERIFY(lists.current.isEmpty() && lists.past.isEmpty());
        // Four failures are queued, so a request that is repeated meets an error again, up to the
        // fourth time.
        service.script(Json{{"path", "qmr_secret_paper"}, {"statuses", Json::array({500, 500, 500, 500})}});
        lists = testsupport::awaitTask(SecretPapers::fetch(1011));
        QVERIFY(lists.current.isEmpty() && lists.past.isEmpty());
    }

    void storedSets()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("p.json"));
        // Of six entries only the first and the fifth can be used. The others are not JSON, hold
        // their ids as one string, have no uuid, or contain an id that is no number; a single bad
        // id rejects its whole entry.
        prefs.setStringList(QualityCards::listKey(5),
                            {R"({"uuid":"u-1","ids":[11,12,13]})", "not json", R"({"uuid":"u-3","ids":"11,12"})",
                             R"({"ids":[1]})", R"({"uuid":"u-5","ids":["21","22"]})", R"({"uuid":"u-6","ids":[1,"x"]})"});
        const QList<QualityEntry> sets = QualityCards::read(prefs, 5);
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets[0].uuid, QString("u-1"));
        QCOMPARE(sets[0].ids, QList<qint64>({11, 12, 13}));
        // The card keeps the entry's place in the stored list.
        QCOMPARE(sets[1].position, 4);
        // Ids stored as strings of digits are read as numbers.
        QCOMPARE(sets[1].ids, QList<qint64>({21, 22}));
        // The label is the stored position plus one, so position 4 reads 5 although this is only
        // the second card.
        QCOMPARE(QualityCards::figures(sets[1], std::nullopt).label, QString("试卷5"));

        // The position and the old run id must both match before anything is written.
        QVERIFY(QualityCards::replaceUuid(prefs, 5, 4, "u-5", "u-new"));
        // Only the uuid changes: the ids keep their stored string form, and the entry keeps its
        // place.
        QCOMPARE(prefs.getStringList(QualityCards::listKey(5))->at(4), QString(R"({"uuid":"u-new","ids":["21","22"]})"));
        // An entry that no longer holds the run id (the sets were made anew) is left alone.
        QVERIFY(!QualityCards::replaceUuid(prefs, 5, 0, "u-5", "u-other"));
        // A position past the end of the list is refused too.
        QVERIFY(!QualityCards::replaceUuid(prefs, 5, 9, "u-1", "u-other"));
        QCOMPARE(prefs.getStringList(QualityCards::listKey(5))->at(0), QString(R"({"uuid":"u-1","ids":[11,12,13]})"));
    }

    // Done is success plus error, and a set is finished when done reaches the total: 1 + 1 of 3 is
    // under way, 2 + 1 is finished. Without a stored total the number of the set's ids, three, is
    // used.
    void setFigures_data()
    {
        QTest::addColumn<QString>("record");  // app_user_paper row, empty for none
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("correct");
        QTest::addColumn<bool>("finished");
        QTest::newRow("never practised") << "" << qint64(3) << qint64(0) << qint64(0) << false;
        QTest::newRow("under way") << R"({"total":3,"success":1,"error":1})" << qint64(3) << qint64(2) << qint64(1) << false;
        QTest::newRow("all answered") << R"({"total":3,"success":2,"error":1})" << qint64(3) << qint64(3) << qint64(2) << true;
        QTest::newRow("record without total") << R"({"success":1,"error":0})" << qint64(3) << qint64(1) << qint64(1) << false;
    }
    void setFigures()
    {
        QFETCH(QString, record);
        QFETCH(qint64, total);
        QFETCH(qint64, done);
        QFETCH(qint64, correct);
        QFETCH(bool, finished);
        StoreWorld w;
        if (!record.isEmpty()) {
            Json row{{"uuid", "u-1"}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", 5},
                     {"type", 16}, {"created_at", "2024-03-07 09:00:00"}};
            const Json changes = Json::parse(record.toStdString());
            // Copies over just the fields the record names, so a total left out of it is also
            // missing from the stored row.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                row[it.key()] = it.value();
            insertRow(w.db(), "app_user_paper", row);
        }
        const QualityData d = wait(QualityCards::load(QualityEntry{0, "u-1", {11, 12, 13}}));
        QCOMPARE(d.total, total);
        QCOMPARE(d.done, done);
        QCOMPARE(d.correct, correct);
        QCOMPARE(d.finished(), finished);
        QCOMPARE(d.runName(), QString("高频100题-试卷1"));
    }

    // A paper's best score is the highest among runs of type 17 in the current category.
    void bestScoresOfMockRuns()
    {
        StoreWorld w;
        auto run = [&](const char *uuid, int type, qint64 paperId, double score, qint64 category = 5) {
            insertRow(w.db(), "app_user_paper",
                      Json{{"uuid", uuid}, {"user_id", 7}, {"bundle_id", "com.example.bundle"}, {"category_id", category},
                           {"type", type}, {"success", 1}, {"error", 0}, {"paper_id", paperId}, {"last_score", score},
                           {"created_at", "2024-03-07 09:00:00"}});
        };
        run("a1", 17, 1, 60);
        run("a2", 17, 1, 85.5);
        run("a3", 17, 1, 70);   // the latest is not the best
        run("b1", 4, 2, 99);    // a past-paper exam of another paper id: not a mock run
        run("b2", 17, 2, 40);
        run("c1", 17, 3, 100, 6); // another category
        // Paper 1 has 60, 85.5 and 70, so 85.5 wins. For paper 2 the 99 has type 4, which leaves
        // 40.
        const QMap<qint64, double> best = wait(SecretPapers::bestScores({1, 2, 3, 4}));
        QCOMPARE(best.value(1), 85.5);
        QCOMPARE(best.value(2), 40.0);
        // Papers without a score are left out of the map, not stored as 0. value() would return 0
        // for them as well, so contains() is what proves it.
        QVERIFY(!best.contains(3));
        QVERIFY(!best.contains(4));
    }
};

// Runs on a QCoreApplication: there is an event loop for the awaited tasks, but no display is
// needed.
QTEST_GUILESS_MAIN(TestPaperLoaders)
#include "tst_paper_loaders.moc"
