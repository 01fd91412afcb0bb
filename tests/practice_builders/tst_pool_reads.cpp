// The bare category pool the whole-category builders compose from, on the hand-written bank of
// the query tests: which rows it admits, the limit over the bank's sort, the order by type, and
// the one paper and chapter each row carries.
#include "../bank_queries/hand_bank.h"
#include "await_task.h"

#include "../progress_core/snapshot_fixture.h"
#include "practice/builders/pool_reads.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QList<qint64> questionIds(const QList<PoolRow> &rows)
{
    QList<qint64> out;
    for (const PoolRow &r : rows)
        out << r.questionId;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestPoolReads : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<SqliteDatabase> m_bank;

private slots:
    void initTestCase()
    {
        const QString path = m_dir.filePath(QStringLiteral("questions_70.db"));
        HandBank::write(path);
        m_bank = std::make_unique<SqliteDatabase>(path, SqliteDatabase::Mode::ReadOnly);
    }
    void cleanupTestCase() { m_bank.reset(); }

    // Category 7001 by the bank's sort: 9105 (s1, 6), 9102 (s2, 3), 9101 (s3, 0), 9103 (s4, 0),
    // 9030 (s5, 0), 9010 (s10, 3), 9040 (s15, 0), 9020 (s20, 4), 9080 (s25, 2), 9002 (s30, 1),
    // 9005 (s40, 0), 9060 (s50, 6). Left out: the type introduction 9070 (s0; a heading is no
    // question), the inactive rows, the children, 9110 (a past-paper question only in a mock
    // paper) and 9120 (in no paper).
    void categoryPool_data()
    {
        QTest::addColumn<QList<int>>("belongs");
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<bool>("byType");
        QTest::addColumn<QList<qint64>>("ids");
        const QList<int> all{0, 2, 1};
        QTest::newRow("no limit, by type") << all << std::optional<int>() << true
                                           << QList<qint64>{9101, 9103, 9030, 9040, 9005, 9002, 9080,
                                                            9102, 9010, 9020, 9105, 9060};
        QTest::newRow("no limit, in sort order") << all << std::optional<int>() << false
                                                 << QList<qint64>{9105, 9102, 9101, 9103, 9030, 9010,
                                                                  9040, 9020, 9080, 9002, 9005, 9060};
        QTest::newRow("limit 0: nothing") << all << std::optional<int>(0) << true << QList<qint64>{};
        QTest::newRow("negative limit: nothing") << all << std::optional<int>(-2) << true << QList<qint64>{};
        QTest::newRow("limit 3: the first three by sort, then by type")
            << all << std::optional<int>(3) << true << QList<qint64>{9101, 9102, 9105};
        QTest::newRow("limit 3 in sort order") << all << std::optional<int>(3) << false << QList<qint64>{9105, 9102, 9101};
        QTest::newRow("limit 1") << all << std::optional<int>(1) << true << QList<qint64>{9105};
        QTest::newRow("limit over the pool") << all << std::optional<int>(50) << false
                                             << QList<qint64>{9105, 9102, 9101, 9103, 9030, 9010,
                                                              9040, 9020, 9080, 9002, 9005, 9060};
        QTest::newRow("no past-paper questions, limit 3")
            << QList<int>{0, 2} << std::optional<int>(3) << true << QList<qint64>{9030, 9040, 9010};
        QTest::newRow("no belong admitted") << QList<int>{} << std::optional<int>() << true << QList<qint64>{};
    }
    void categoryPool()
    {
        QFETCH(QList<int>, belongs);
        QFETCH(std::optional<int>, limit);
        QFETCH(bool, byType);
        PoolQuery query;
        query.belongs = belongs;
        query.limit = limit;
        query.byType = byType;
        QTEST(questionIds(PoolReads::categoryPool(*m_bank, HandBank::kCategory, query)), "ids");
    }

    void rowsCarryOnePaperAndOneChapter()
    {
        const QList<PoolRow> pool = PoolReads::categoryPool(*m_bank, HandBank::kCategory, PoolQuery{});
        QHash<qint64, PoolRow> byId;
        for (const PoolRow &r : pool)
            byId.insert(r.questionId, r);
        // 9103 sits in past paper 604 and mock paper 608: a past-paper question counts through 604.
        QCOMPARE(byId[9103].paperId, std::optional<qint64>(604));
        QCOMPARE(byId[9103].dataId, 403);
        QVERIFY(!byId[9103].hasChapter());
        // Any other question takes its first link, a mock paper too.
        QCOMPARE(byId[9010].paperId, std::optional<qint64>(608));
        // Filed under 26, then 27: the first filing.
        QCOMPARE(byId[9030].chapterId, std::optional<qint64>(26));
        QVERIFY(!byId[9030].hasPaper());
        // The active row of 9040, not the old one.
        QCOMPARE(byId[9040].dataId, 331);
        QCOMPARE(byId[9005].com, 12);
        QCOMPARE(byId[9005].success, 7);
        QCOMPARE(byId[9005].level, std::optional<int>(2));
        QCOMPARE(byId[9002].com, 0); // NULL counts read as none
        QVERIFY(!byId.contains(9070)); // the type introduction
        QCOMPARE(byId[9080].belong, 2);

        QCOMPARE(questionIds(PoolReads::categoryPool(*m_bank, HandBank::kOtherCategory, PoolQuery{})),
                 (QList<qint64>{9500, 9502, 9501}));
        QCOMPARE(questionIds(PoolReads::categoryPool(*m_bank, 4242, PoolQuery{})), QList<qint64>{});
    }

    void firstByType_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("0: nothing") << qint64(0) << QList<qint64>{};
        QTest::newRow("4: first four in sort order, by type") << qint64(4) << QList<qint64>{9101, 9103, 9102, 9105};
        QTest::newRow("more than there are") << qint64(99)
                                             << QList<qint64>{9101, 9103, 9030, 9040, 9005, 9002, 9080,
                                                              9102, 9010, 9020, 9105, 9060};
    }
    void firstByType()
    {
        QFETCH(qint64, n);
        PoolQuery inOrder;
        inOrder.byType = false;
        const QList<PoolRow> pool = PoolReads::categoryPool(*m_bank, HandBank::kCategory, inOrder);
        QTEST(questionIds(PoolReads::firstByType(pool, n)), "ids");
    }

    // A category's answer counts per question, from the counts the snapshot keeps and, where it
    // could not set them up (a view holds their name), from the answers: the same rows in the
    // same order, numbers by value, then texts, then byte strings; a real or a text that spells
    // no integer is no question id, a byte string spelling one is read as it.
    void answerCounts_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept counts") << true;
        QTest::newRow("counted from the answers") << false;
    }
    void answerCounts()
    {
        QFETCH(bool, kept);
        testsupport::SignedIn s;
        auto &p = SnapshotDatabaseProvider::db();
        {
            QDir().mkpath(QFileInfo(p.filePath()).absolutePath());
            SqliteDatabase file(p.filePath());
            for (const QString &sql : SnapshotSchema::createTableStatements())
                file.exec(sql);
            file.exec("PRAGMA user_version = 1");
            if (!kept)
                file.exec("CREATE VIEW local_answer_counts AS SELECT 5 AS category_id, 1 AS topic_id, 9 AS com, 9 AS wrong");
        }
        SqliteDatabase &db = s.db();
        QCOMPARE(p.keepsAnswerCounts(), kept);
        db.exec("INSERT INTO app_user_result (uuid, user_id, topic_id, data_id, bundle_id, category_id, result) VALUES"
                " ('a', 7, 100, 1, 'b', 5, 0), ('b', 7, 'x9', 2, 'b', 5, 0), ('c', 7, 100, 3, 'b', 5, 1),"
                " ('d', 7, X'3132', 4, 'b', 5, 0), ('e', 7, 100.5, 5, 'b', 5, 0), ('f', 7, '12', 6, 'b', 5, 1),"
                " ('g', 7, 7, 7, 'b', 6, 0), ('h', 7, 3, 8, 'b', 5, 1)");
        db.exec("UPDATE app_user_result SET deleted_at = '2024-03-08 09:00:00' WHERE uuid = 'h'");
        QStringList rows;
        for (const PoolReads::AnswerCount &c : testsupport::awaitTask(PoolReads::answerCounts(5)))
            rows << QStringLiteral("%1:%2:%3").arg(c.questionId).arg(c.rows).arg(c.wrong);
        QCOMPARE(rows, QStringList({"12:1:0", "100:2:1", "12:1:1"}));
    }
};

QTEST_GUILESS_MAIN(TestPoolReads)
#include "tst_pool_reads.moc"
