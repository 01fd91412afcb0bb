#pragma once
// What a run takes from outside that tests must fix: the clock ("today", created_at and the
// paper record's dates), the pseudo-random source of option shuffles and question picks, the
// creation of run UUIDs, and the period of the run tickers. One instance per run context
// (RunContext::environment): start-up makes the application's with its clock, a test its own.
#include <QDate>
#include <QDateTime>
#include <QString>
#include "core/util/clock.h"
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <utility>

class RunEnvironment
{
public:
    // clock null: the system clock. Real UUIDs and a seed from the system until set.
    explicit RunEnvironment(std::shared_ptr<const Clock> clock = {});

    // Local time now; "today" is its date.
    QDateTime now() const;
    QDate today() const { return now().date(); }
    // "yyyy-MM-dd" of now().
    QString todayText() const;

    // A new version-4 UUID, lower case with hyphens, without braces.
    QString newUuid();

    // A uniform integer in [low, high].
    qint64 randomInt(qint64 low, qint64 high)
    {
        if (high <= low)
            return low;
        std::uniform_int_distribution<qint64> d(low, high);
        return d(m_random);
    }
    // The draws shuffle() makes for a list of n items, in its order: out[i], for i from n-1 down
    // to 1, is the position swapped with position i (out[0] is left alone).
    void shuffleDraws(quint32 n, quint32 *out);
    // Shuffles a contiguous list (QList, std::vector) in place with the generator: from the
    // last item down, each swapped with one at or before it.
    template <typename List>
    void shuffle(List &list)
    {
        const qsizetype n = qsizetype(std::size(list));
        if (n < 2)
            return;
        auto *items = std::data(list);
        for (qsizetype i = n - 1; i > 0; --i) {
            const qsizetype j = qsizetype(randomInt(0, i));
            if (i != j) {
                using std::swap;
                swap(items[i], items[j]);
            }
        }
    }

    // The period of a new run ticker (one second; tests shorten it).
    qint64 tickerPeriodMs() const { return m_tickerPeriodMs; }
    void setTickerPeriodMs(qint64 ms) { m_tickerPeriodMs = std::max<qint64>(1, ms); }

    void setClock(std::shared_ptr<const Clock> clock); // null: the system clock
    // Fixed run ids (tests); none: real UUIDs.
    void setUuidSource(std::function<QString()> source);
    void seed(std::uint64_t value) { m_random.seed(value); }

private:
    std::shared_ptr<const Clock> m_clock;
    std::function<QString()> m_uuid;
    std::mt19937_64 m_random;
    qint64 m_tickerPeriodMs = 1000;
};
