// Answer rows' local times where the clock changes (Berlin: 2024-03-31 02:00 -> 03:00 and
// 2024-10-27 03:00 -> 02:00): the reads that take instants hour by hour give the system's own
// conversion, in the hours the clock changes too.
#include "store_fixture.h"
#include "progress_wiring.h"

#include "progress/stores/error_question_database.h"
#include "progress/stores/history_database.h"
#include "progress/stores/store_support.h"

using namespace testsupport;

class TestLocalTimes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        fixClock(fixedNow());
        testsupport::changeProgressContext([](ProgressContext &c) { c.snapshotRetryDelay = std::chrono::milliseconds(1); });
    }

    void instantsHourByHour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("even"); // the hour is read by its offset: 1 yes, 0 no, -1 either
        QTest::newRow("summer") << "2024-06-01 12:34:56" << 1;
        QTest::newRow("before the spring change") << "2024-03-31 01:59:59" << -1;
        QTest::newRow("skipped by the spring change") << "2024-03-31 02:30:00" << 0;
        QTest::newRow("after the spring change") << "2024-03-31 03:00:00" << -1;
        QTest::newRow("before the autumn hour") << "2024-10-27 01:59:59" << -1;
        QTest::newRow("start of the autumn hour") << "2024-10-27 02:00:00" << 0;
        QTest::newRow("twice in the autumn") << "2024-10-27 02:30:00" << 0;
        QTest::newRow("after the autumn hour") << "2024-10-27 03:00:00" << -1;
        QTest::newRow("an hour later") << "2024-10-27 04:10:00" << 1;
        QTest::newRow("year end") << "2024-12-31 23:59:59" << 1;
        QTest::newRow("new year") << "2025-01-01 00:00:00" << 1;
    }
    void instantsHourByHour()
    {
        QFETCH(QString, text);
        QFETCH(int, even);
        const auto t = StoreSupport::parseLocalTime(text);
        StoreSupport::LocalHours hours;
        const bool byOffset = hours.evenOffset(QDate::fromString(text.left(10), Qt::ISODate), text.mid(11, 2).toInt()).has_value();
        if (even >= 0)
            QCOMPARE(byOffset, even == 1);
        if (!t)
            return; // a time the clock skipped: no local time to convert
        QCOMPARE(hours.msecsSinceEpoch(*t), t->toMSecsSinceEpoch());
        // Asked again, from the hour already known.
        QCOMPARE(hours.msecsSinceEpoch(*t), t->toMSecsSinceEpoch());
    }

    void newestFirstAcrossTheAutumnHour()
    {
        StoreWorld w;
        insertRow(w.db(), "app_user_result",
                  answerRow({{"uuid", "a"}, {"topic_id", 100}, {"data_id", 1000}, {"result", 0}, {"created_at", "2024-10-27 01:59:00"}}));
        insertRow(w.db(), "app_user_result",
                  answerRow({{"uuid", "b"}, {"topic_id", 100}, {"data_id", 1000}, {"result", 1}, {"created_at", "2024-10-27 02:30:00"}}));
        insertRow(w.db(), "app_user_result",
                  answerRow({{"uuid", "c"}, {"topic_id", 101}, {"data_id", 1001}, {"result", 1}, {"created_at", "2024-10-27 03:10:00"}}));
        insertRow(w.db(), "app_user_result",
                  answerRow({{"uuid", "d"}, {"topic_id", 102}, {"data_id", 1002}, {"result", 1}, {"created_at", "2024-10-26 23:00:00"}}));
        const QList<History> list = wait(HistoryDatabase::getWithIds({100, 101, 102}));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].topicId, 101);
        QCOMPARE(list[1].topicId, 100);
        QCOMPARE(list[1].result, 1); // the answer in the repeated hour is the newer one
        QCOMPARE(list[2].topicId, 102);
    }

    void historyTimesReadAsTheSystemReadsThem()
    {
        // A history row keeps its time unread until asked; asked, it is the system's reading of
        // the text, in the hours the clock changes too (a skipped time keeps the row out).
        StoreWorld w;
        const QStringList times{"2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-03-31 03:00:00",
                                "2024-10-27 02:30:00", "2024-10-27 03:00:00", "2024-06-01T12:00:00", "2024-06-01"};
        for (qsizetype i = 0; i < times.size(); ++i)
            insertRow(w.db(), "app_user_result",
                      answerRow({{"uuid", "t"}, {"topic_id", 300 + i}, {"data_id", 3000 + i}, {"result", 1},
                                 {"created_at", times[i].toStdString()}}));
        QStringList read;
        for (const History &h : wait(HistoryDatabase::getWithUuid("t"))) {
            const QString text = times[h.topicId - 300];
            const auto expected = StoreSupport::parseLocalTime(text);
            QVERIFY2(expected, qPrintable(text));
            QCOMPARE(h.createdAt.dateTime(), *expected);
            QCOMPARE(h.createdAt.toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
            StoreSupport::LocalHours hours;
            QCOMPARE(h.createdAt.msecsSinceEpoch(hours), expected->toMSecsSinceEpoch());
            read << text;
        }
        QStringList expected = times;
        expected.removeAll("2024-03-31 02:30:00");
        QCOMPARE(read, expected);
    }

    void errorRowsKeepTheirTimeCheck()
    {
        // A row is listed when its time reads as a local time, as before: the hours where the
        // clock changes are still read through the system.
        StoreWorld w;
        const QStringList times{"2024-03-31 01:59:59", "2024-03-31 02:30:00", "2024-10-27 02:30:00",
                                "2024-06-01 12:00:00", "2024-06-01 12:00", "2024-06-31 12:00:00"};
        QList<qint64> expected;
        for (qsizetype i = 0; i < times.size(); ++i) {
            const qint64 topic = 200 + i;
            insertRow(w.db(), "app_user_result",
                      answerRow({{"uuid", "e"}, {"topic_id", topic}, {"data_id", 2000 + i}, {"result", 0}, {"is_error", 1},
                                 {"created_at", times[i].toStdString()}}));
            if (StoreSupport::parseLocalTime(times[i]))
                expected << topic;
        }
        QVERIFY(expected.contains(200) && expected.contains(203) && !expected.contains(205));
        QList<qint64> listed;
        for (const ErrorQuestionData &e : wait(ErrorQuestionDatabase::getWithCategoryId(5)))
            listed << e.topicId;
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, expected);
    }
};

QTEST_GUILESS_MAIN(TestLocalTimes)
#include "tst_local_times.moc"
