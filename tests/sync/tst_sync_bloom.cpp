// The Bloom filter of the incremental sync, bit for bit as the service decodes it.
#include "progress/sync/bloom_filter.h"

#include <QCryptographicHash>
#include <QtTest>
#include <set>
#include <stdexcept>

class TestSyncBloom : public QObject
{
    Q_OBJECT
private slots:
    void stringHashGolden_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("hash");
        QTest::newRow("abc") << "abc" << quint32(756227931);
        // Empty text: every step keeps 0, which the hash turns into 1.
        QTest::newRow("empty") << "" << quint32(1);
    }
    void stringHashGolden()
    {
        QFETCH(QString, text);
        QFETCH(quint32, hash);
        QCOMPARE(BloomFilter::stringHash(text), hash);
    }

    void stringHashIsThirtyBitsOverUtf16()
    {
        // Code units, not bytes: a character outside the BMP counts as two units.
        const QString wide = QString::fromUtf8("题库\xF0\x9F\x98\x80");
        QCOMPARE(wide.size(), 4);
        std::uint32_t x = 0;
        for (QChar c : wide) {
            x += c.unicode();
            x += x << 10;
            x ^= x >> 6;
        }
        x += x << 3;
        x ^= x >> 11;
        x += x << 15;
        x &= (1u << 30) - 1;
        QCOMPARE(BloomFilter::stringHash(wide), x == 0 ? 1u : x);
        for (const char *t : {"a", "zzzzzzzzzzzzzzzzzzzz", "0123456789abcdef0123456789abcdef6"})
            QVERIFY(BloomFilter::stringHash(QString::fromLatin1(t)) < (1u << 30));
    }

    void sizing_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<int>("m");
        QTest::newRow("1") << qint64(1) << 10;
        QTest::newRow("2") << qint64(2) << 20;
        QTest::newRow("10") << qint64(10) << 96;
        QTest::newRow("100") << qint64(100) << 959;
    }
    void sizing()
    {
        QFETCH(qint64, n);
        QFETCH(int, m);
        BloomFilter f(n);
        QCOMPARE(f.slotCount(), m);
        QCOMPARE(f.hashCount(), 7);
        QCOMPARE(f.bytes().size(), 4 * m);
    }

    void zeroItemsIsAnError()
    {
        try {
            BloomFilter f(0);
            QFAIL("no error");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Number of items must be positive."));
        }
    }

    void singleFavouriteGolden()
    {
        BloomFilter f(1);
        f.add("1|2|x");
        std::vector<std::int32_t> expected(10, 0);
        for (int s : {0, 1, 4, 5, 6, 9})
            expected[size_t(s)] = 1;
        QCOMPARE(f.slotValues(), expected);
        QCOMPARE(f.base64(), QString("AQAAAAEAAAAAAAAAAAAAAAEAAAABAAAAAQAAAAAAAAAAAAAAAQAAAA=="));
        QVERIFY(f.mayContain("1|2|x"));
    }

    // Three answer rows: m = 29, k = 7. Each key sets the slots stringHash(md5hex(key) + i) mod m
    // for i = 0 to k - 1; the slots are worked out here again from a digest and a hash of the
    // test's own, and the whole filter is held against its literal bytes.
    void threeAnswerRowsGolden()
    {
        const QStringList keys = {"run-1|7|1001|com.example.bundle", "run-1|7|1002|com.example.bundle",
                                  "run-2|7|1001|com.example.bundle"};
        BloomFilter f(keys.size());
        QCOMPARE(f.slotCount(), 29);
        QCOMPARE(f.hashCount(), 7);
        for (const QString &key : keys)
            f.add(key);

        const auto hash = [](const QString &text) {
            std::uint32_t x = 0;
            for (QChar c : text) {
                x += c.unicode();
                x += x << 10;
                x ^= x >> 6;
            }
            x += x << 3;
            x ^= x >> 11;
            x += x << 15;
            x &= (1u << 30) - 1;
            return x == 0 ? 1u : x;
        };
        std::set<int> expected;
        for (const QString &key : keys) {
            const QString hex = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
            for (int i = 0; i < 7; ++i) {
                const int slot = int(hash(hex + QString::number(i)) % 29);
                expected.insert(slot);
                QVERIFY2(f.slotValues().at(size_t(slot)) == 1,
                         qPrintable(QStringLiteral("probe %1 of %2 (slot %3) not set: every key sets stringHash(md5 + i) mod m "
                                                   "for i = 0 to k - 1").arg(i).arg(key).arg(slot)));
            }
            QVERIFY(f.mayContain(key));
        }
        QCOMPARE(expected, (std::set<int>{2, 3, 5, 6, 7, 9, 10, 11, 12, 13, 15, 17, 21, 23, 24, 26, 27}));
        std::set<int> set;
        for (size_t i = 0; i < f.slotValues().size(); ++i)
            if (f.slotValues()[i] != 0)
                set.insert(int(i));
        QCOMPARE(set, expected);
        const QString golden = QStringLiteral(
            "AAAAAAAAAAABAAAAAQAAAAAAAAABAAAAAQAAAAEAAAAAAAAAAQAAAAEAAAABAAAAAQAAAAEAAAAAAAAAAQAAAAAAAAABAAAAAAAAAAAAAAAA"
            "AAAAAQAAAAAAAAABAAAAAQAAAAAAAAABAAAAAQAAAAAAAAA=");
        QCOMPARE(f.base64(), golden);

        // The same rows as the sync lists them give the same member.
        Json rows = Json::array();
        for (const auto &[uuid, data] : {std::pair{"run-1", 1001}, {"run-1", 1002}, {"run-2", 1001}})
            rows.push_back({{"_table_name", "app_user_result"}, {"uuid", uuid}, {"user_id", 7}, {"data_id", data},
                            {"bundle_id", "com.example.bundle"}});
        const Json out = snapshot_sync::buildBlacklist(rows, {{"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}});
        QCOMPARE(QString::fromStdString(out["app_user_result"].get<std::string>()), golden);
        QCOMPARE(out["app_user_result_num"].get<int>(), 7);
    }

    void rowKeyTexts()
    {
        const Json favourite = {{"_table_name", "app_user_collect"}, {"question_id", 1}, {"user_id", 2},
                                {"bundle_id", "x"}, {"uuid", nullptr}, {"data_id", nullptr}};
        QCOMPARE(snapshot_sync::rowKeyText(favourite, {"question_id", "user_id", "bundle_id"}), QString("1|2|x"));
        const Json answer = {{"_table_name", "app_user_result"}, {"uuid", "u-1"}, {"user_id", 2},
                             {"data_id", nullptr}, {"bundle_id", "b"}};
        QCOMPARE(snapshot_sync::rowKeyText(answer, {"uuid", "user_id", "data_id", "bundle_id"}), QString("u-1|2||b"));
    }

    void blacklistOrderAndMembers()
    {
        const SnapshotKeyMap keys = {{"app_user_collect", {"question_id", "user_id", "bundle_id"}},
                                     {"app_user_paper", {"uuid", "user_id", "bundle_id"}},
                                     {"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}};
        QCOMPARE(snapshot_sync::buildBlacklist(Json::array(), keys).dump(), std::string("{}"));

        // Rows arrive in any order; the members follow the key map, tables without rows are left out.
        Json rows = Json::array();
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "r"}, {"user_id", 2}, {"data_id", 9}, {"bundle_id", "x"}});
        rows.push_back({{"_table_name", "app_user_collect"}, {"question_id", 1}, {"user_id", 2}, {"bundle_id", "x"}});
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "s"}, {"user_id", 2}, {"data_id", 3}, {"bundle_id", "x"}});
        const Json out = snapshot_sync::buildBlacklist(rows, keys);
        std::vector<std::string> names;
        for (auto it = out.begin(); it != out.end(); ++it)
            names.push_back(it.key());
        QCOMPARE(names, (std::vector<std::string>{"app_user_collect", "app_user_collect_num", "app_user_result",
                                                  "app_user_result_num"}));
        QCOMPARE(out["app_user_collect"].get<std::string>(),
                 std::string("AQAAAAEAAAAAAAAAAAAAAAEAAAABAAAAAQAAAAAAAAAAAAAAAQAAAA=="));
        QCOMPARE(out["app_user_collect_num"].get<int>(), 7);
        QVERIFY(out["app_user_collect_num"].is_number_integer());
        // Both answer rows are in their filter, though another table's row came between them.
        BloomFilter results(2);
        results.add("r|2|9|x");
        results.add("s|2|3|x");
        QCOMPARE(out["app_user_result"].get<std::string>(), results.base64().toStdString());
    }

    // The members of a table's rows are looked for where the row before had them: rows whose
    // members come in another order, or lack one, still give their own key texts; rows that are
    // no map, have no table or a table outside the key map count nowhere.
    void blacklistOfRowsInAnyShape()
    {
        const SnapshotKeyMap keys = {{"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}};
        Json rows = Json::array();
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "a"}, {"user_id", 2}, {"data_id", 9}, {"bundle_id", "x"}});
        rows.push_back({{"bundle_id", "x"}, {"data_id", 8}, {"user_id", 2}, {"uuid", "b"}, {"_table_name", "app_user_result"}});
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "c"}, {"bundle_id", "x"}});
        rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "d"}, {"user_id", nullptr}, {"data_id", 7},
                        {"bundle_id", "包"}});
        rows.push_back({{"_table_name", "app_user_result"}, {"extra", 1}, {"uuid", "e"}, {"user_id", 3}, {"data_id", 6},
                        {"bundle_id", "x"}});
        rows.push_back(Json::array({1, 2}));
        rows.push_back({{"uuid", "f"}, {"user_id", 2}});
        rows.push_back({{"_table_name", "app_user_other"}, {"uuid", "g"}});
        const Json out = snapshot_sync::buildBlacklist(rows, keys);
        BloomFilter expected(5);
        for (const char *key : {"a|2|9|x", "b|2|8|x", "c|||x", "d||7|包", "e|3|6|x"})
            expected.add(QString::fromUtf8(key));
        QCOMPARE(QString::fromStdString(out["app_user_result"].get<std::string>()), expected.base64());
        QCOMPARE(out.size(), size_t(2));
    }

    // Large lists are grouped and digested in slices on several threads: the filters must be the
    // ones built key by key, with rows of the two tables alternating in runs across the slices.
    void largeBlacklistEqualsKeyByKey()
    {
        const SnapshotKeyMap keys = {{"app_user_paper", {"uuid", "user_id", "bundle_id"}},
                                     {"app_user_result", {"uuid", "user_id", "data_id", "bundle_id"}}};
        Json rows = Json::array();
        int papers = 0, results = 0;
        for (int i = 0; i < 30000; ++i) {
            if ((i / 700) % 3 == 0) {
                rows.push_back({{"_table_name", "app_user_paper"}, {"uuid", "p-" + std::to_string(i)}, {"user_id", 7},
                                {"bundle_id", "b"}});
                ++papers;
            } else {
                rows.push_back({{"_table_name", "app_user_result"}, {"uuid", "r-" + std::to_string(i / 40)},
                                {"user_id", 7}, {"data_id", i}, {"bundle_id", "b"}});
                ++results;
            }
        }
        BloomFilter paperFilter(papers), resultFilter(results);
        for (const Json &row : rows) {
            const bool paper = row["_table_name"] == "app_user_paper";
            const QString key = snapshot_sync::rowKeyText(row, paper ? keys[0].second : keys[1].second);
            (paper ? paperFilter : resultFilter).add(key);
        }
        const Json out = snapshot_sync::buildBlacklist(rows, keys);
        QCOMPARE(out["app_user_paper"].get<std::string>(), paperFilter.base64().toStdString());
        QCOMPARE(out["app_user_result"].get<std::string>(), resultFilter.base64().toStdString());
        QCOMPARE(out["app_user_result_num"].get<int>(), resultFilter.hashCount());
    }

    // The Base64 text is encoded straight from the slots, three at a time: it must equal the
    // plain encoding of the little-endian bytes whatever the slot count leaves over.
    void base64OfTheSlotBytes_data()
    {
        QTest::addColumn<int>("items");
        QTest::newRow("10 slots") << 1;
        QTest::newRow("20 slots") << 2;
        QTest::newRow("39 slots") << 4;
        QTest::newRow("many") << 1000;
    }
    void base64OfTheSlotBytes()
    {
        QFETCH(int, items);
        BloomFilter f(items);
        for (int i = 0; i < items; ++i)
            f.add(QStringLiteral("u-%1|7|%2|b").arg(i).arg(i * 5));
        QCOMPARE(f.base64(), QString::fromLatin1(f.bytes().toBase64()));
    }

    void noFalseNegativesAndFewFalsePositives()
    {
        const int n = 2000;
        BloomFilter f(n);
        for (int i = 0; i < n; ++i)
            f.add(QStringLiteral("u-%1|7|%2|b").arg(i).arg(i * 3));
        for (int i = 0; i < n; ++i)
            QVERIFY(f.mayContain(QStringLiteral("u-%1|7|%2|b").arg(i).arg(i * 3)));
        int hits = 0;
        for (int i = 0; i < 10000; ++i)
            hits += f.mayContain(QStringLiteral("other-%1").arg(i)) ? 1 : 0;
        QVERIFY2(hits < 300, qPrintable(QString::number(hits)));
    }
};

QTEST_GUILESS_MAIN(TestSyncBloom)
#include "tst_sync_bloom.moc"
