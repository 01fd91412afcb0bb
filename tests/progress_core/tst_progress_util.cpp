// The MySQL-to-SQLite rewriter and the date helpers.
#include "progress/util/date_helpers.h"
#include "progress_wiring.h"
#include "progress/util/mysql_to_sqlite_converter.h"

#include <QtTest>
#include <time.h>

// Pins the exact output of the SQL rewriter and the date helpers. Qt Test runs initTestCase first,
// and runs each function ending in _data to fill the table that the test of the same name then
// reads row by row. The rewriter and label tests pass all their input as arguments, so their rows
// do not depend on the real clock. Only serverTime touches shared state: it changes the offset in
// the progress context and has to put it back to zero before it ends.
class TestProgressUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The zone is set before any date is built, because the QDateTime values below are local
        // times; tzset makes the C library read the changed variable.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void rewriter_data()
    {
        QTest::addColumn<QString>("mysql");
        QTest::addColumn<QString>("sqlite");
        QTest::newRow("seven days")
            << "COUNT(DISTINCT CASE WHEN is_error = 1 AND created_at >= DATE_SUB(CURDATE(), INTERVAL 7 DAY) THEN topic_id END) AS day7"
            << "COUNT(DISTINCT CASE WHEN is_error = 1 AND created_at >= date('now', '-7 days') THEN topic_id END) AS day7";
        QTest::newRow("today")
            << "SUM(CASE WHEN result = 1 and DATE(now()) = DATE(created_at) THEN 1 ELSE 0 END) AS todayTotal"
            << "SUM(CASE WHEN result = 1 and date('now') = date(created_at) THEN 1 ELSE 0 END) AS todayTotal";
        QTest::newRow("week")
            << "COUNT(DISTINCT CASE WHEN is_error = 1 AND DATE_FORMAT(NOW(), '%W') = DATE_FORMAT(created_at, '%W') THEN topic_id END) AS weekTotal"
            << "COUNT(DISTINCT CASE WHEN is_error = 1 AND strftime('%W', datetime('now')) = strftime('%W', created_at) THEN topic_id END) AS weekTotal";
        QTest::newRow("backticks") << "`b`.`a`" << "b.a";
        // The arguments change places, and the minute and second codes change too: MySQL's %i
        // becomes %M and its %s becomes %S.
        QTest::newRow("date format with minutes and seconds")
            << "DATE_FORMAT(created_at, '%Y-%m-%d %H:%i:%s')" << "strftime('%Y-%m-%d %H:%M:%S', created_at)";
        QTest::newRow("date_add lower case") << "date_add(curdate(), interval 3 month)" << "date('now', '+3 months')";
        // A unit that is already plural must not gain a second s, while the singular MONTH and
        // YEAR in the rows around it do gain one.
        QTest::newRow("date_sub of a column") << "DATE_SUB(created_at, INTERVAL 2 HOURS)" << "date(created_at, '-2 hours')";
        QTest::newRow("date_sub of now") << "DATE_SUB(NOW(), INTERVAL 1 YEAR)" << "date('now', '-1 years')";
        QTest::newRow("concat") << "CONCAT(a, '-', b)" << "a || '-' || b";
        // The empty part stays as nothing between two separators, which is why two blanks stand
        // side by side in the expected text.
        QTest::newRow("concat with an empty part") << "CONCAT(x,,y)" << "x ||  || y";
        QTest::newRow("concat with a call last") << "CONCAT(a, f(b, c))" << "a || f(b, c)";
        // MySQL puts the offset first, so the two numbers swap: skip 10, return 20.
        QTest::newRow("limit with offset") << "LIMIT 10, 20" << "LIMIT 20 OFFSET 10";
        QTest::newRow("limit already sqlite") << "LIMIT 20 OFFSET 10" << "LIMIT 20 OFFSET 10";
        QTest::newRow("star") << "*" << "*";
        QTest::newRow("curtime") << "CURTIME()" << "time('now')";
        QTest::newRow("unmatched text") << "count(1) as com" << "count(1) as com";
    }
    void rewriter()
    {
        QFETCH(QString, mysql);
        QFETCH(QString, sqlite);
        QCOMPARE(MySQLToSQLiteConverter::convert(mysql), sqlite);
    }

    void concatSplitting()
    {
        // Only commas outside parentheses split, so f(b, c) stays whole, and blanks around a part
        // are trimmed.
        QCOMPARE(MySQLToSQLiteConverter::splitConcatArgs("a, f(b, c) , d"), QStringList({"a", "f(b, c)", "d"}));
        QCOMPARE(MySQLToSQLiteConverter::splitConcatArgs("x,,y"), QStringList({"x", "", "y"}));
        // A blank after the last comma still makes an empty last part, but a comma that ends the
        // text makes none, as the next check shows.
        QCOMPARE(MySQLToSQLiteConverter::splitConcatArgs("a, "), QStringList({"a", ""}));
        QCOMPARE(MySQLToSQLiteConverter::splitConcatArgs("a,"), QStringList({"a"}));
    }

    void relativeDates_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("t");
        QTest::addColumn<QString>("label");
        const QDateTime thu(QDate(2024, 3, 14), QTime(15, 0)); // a Thursday
        QTest::newRow("59 seconds ago") << thu << thu.addSecs(-59) << "刚刚";
        QTest::newRow("60 seconds ago") << thu << thu.addSecs(-60) << "14:59";
        QTest::newRow("in the future") << thu << thu.addDays(3) << "刚刚";
        QTest::newRow("earlier today") << thu << QDateTime(QDate(2024, 3, 14), QTime(0, 5)) << "00:05";
        const QDateTime justAfterMidnight(QDate(2024, 3, 14), QTime(0, 1));
        // The time is only two minutes back, but the calendar day decides: 23:59 on the 13th seen
        // from 00:01 on the 14th is yesterday.
        QTest::newRow("two minutes back, yesterday") << justAfterMidnight << QDateTime(QDate(2024, 3, 13), QTime(23, 59)) << "昨天 23:59";
        QTest::newRow("Tuesday") << thu << QDateTime(QDate(2024, 3, 12), QTime(8, 0)) << "周二 08:00";
        QTest::newRow("Monday") << thu << QDateTime(QDate(2024, 3, 11), QTime(9, 5)) << "周一 09:05";
        // Sunday is four days before Thursday and gets month/day, while Monday, three days back,
        // still gets its weekday.
        QTest::newRow("Sunday before") << thu << QDateTime(QDate(2024, 3, 10), QTime(9, 5)) << "3/10 09:05";
        QTest::newRow("month form") << thu << QDateTime(QDate(2024, 3, 7), QTime(9, 5)) << "3/7 09:05";
        const QDateTime newYear(QDate(2024, 1, 1), QTime(0, 30));
        // The weekday form wins over the year form when the date is near enough: 29 December is
        // three days before 1 January, while the 20th is twelve days back and shows its year.
        QTest::newRow("three days back across the year") << newYear << QDateTime(QDate(2023, 12, 29), QTime(18, 0)) << "周五 18:00";
        QTest::newRow("year form") << newYear << QDateTime(QDate(2023, 12, 20), QTime(18, 0)) << "2023/12/20 18:00";
    }
    void relativeDates()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, t);
        QFETCH(QString, label);
        QCOMPARE(RelativeDateUtil::format(t, now), label);
    }

    void serverTime()
    {
        const QDateTime t(QDate(2024, 3, 8), QTime(3, 0));
        // This check relies on the offset still being zero, so it has to come before the change
        // below.
        QCOMPARE(DateTimeExtension::toServerTime(t), t);
        testsupport::changeProgressContext([](ProgressContext &c) { c.serverOffsetMs = 1500; });
        QCOMPARE(DateTimeExtension::toServerTime(t).toMSecsSinceEpoch() - t.toMSecsSinceEpoch(), 1500);
        testsupport::changeProgressContext([](ProgressContext &c) { c.serverOffsetMs = 0; });
    }
};

QTEST_GUILESS_MAIN(TestProgressUtil)
#include "tst_progress_util.moc"
