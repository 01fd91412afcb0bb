// The lazily settled shuffle against the environment's whole shuffle on the same seed: the same
// item at every position however the positions are read, the same positions for given items,
// and the generator left where the whole shuffle leaves it.
#include "practice/run/run_environment.h"
#include "practice/run/shuffled_order.h"

#include <QtTest>
#include <numeric>

class TestShuffledOrder : public QObject
{
    Q_OBJECT

private slots:
    // Sizes around the first settling (1024 positions) and the switch to whole swaps (a quarter
    // of the list), with reads that grow the settled front step by step or jump to the end.
    void matchesWholeShuffle_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<QList<quint32>>("reads"); // positions read first, in this order (modulo size)
        QTest::newRow("empty") << quint32(0) << quint64(1) << QList<quint32>{};
        QTest::newRow("one item") << quint32(1) << quint64(1) << QList<quint32>{0};
        QTest::newRow("two items") << quint32(2) << quint64(3) << QList<quint32>{1, 0};
        QTest::newRow("within the first settling") << quint32(3000) << quint64(5) << QList<quint32>{0, 2999};
        QTest::newRow("front of a long list") << quint32(5000) << quint64(7) << QList<quint32>{0, 1, 2, 1023};
        QTest::newRow("front grown step by step") << quint32(20000) << quint64(9)
                                                  << QList<quint32>{3, 1024, 1500, 4000, 5000};
        QTest::newRow("front, then the end") << quint32(100000) << quint64(11) << QList<quint32>{10, 99999};
        QTest::newRow("past the first settling at once") << quint32(100000) << quint64(13) << QList<quint32>{7000};
    }
    void matchesWholeShuffle()
    {
        QFETCH(quint32, size);
        QFETCH(quint64, seed);
        QFETCH(QList<quint32>, reads);
        RunEnvironment whole, lazy;
        whole.seed(seed);
        lazy.seed(seed);
        std::vector<quint32> expected(size);
        std::iota(expected.begin(), expected.end(), quint32(0));
        whole.shuffle(expected);
        ShuffledOrder order(lazy, size);
        QCOMPARE(order.size(), size);
        // The generator ends where the whole shuffle leaves it.
        QCOMPARE(lazy.randomInt(0, qint64(1) << 40), whole.randomInt(0, qint64(1) << 40));

        for (quint32 k : std::as_const(reads))
            QCOMPARE(order.at(k), expected[k]);
        const quint32 front = std::min<quint32>(size, 1000);
        for (quint32 k = 0; k < front; ++k)
            QCOMPARE(order.at(k), expected[k]);

        // Positions of items that land in the front, far behind it, the first and last items,
        // and one item asked twice.
        std::vector<quint32> items;
        for (quint32 k = 0; k < size; k += std::max<quint32>(1, size / 37))
            items.push_back(expected[k]);
        if (size) {
            items.push_back(0);
            items.push_back(size - 1);
            items.push_back(items.front());
        }
        const std::vector<quint32> positions = order.positionsOf(items);
        QCOMPARE(positions.size(), items.size());
        for (size_t x = 0; x < items.size(); ++x)
            QCOMPARE(expected[positions[x]], items[x]);
    }
};

QTEST_GUILESS_MAIN(TestShuffledOrder)
#include "tst_shuffled_order.moc"
