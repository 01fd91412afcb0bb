// The heap keeps what a large read freed: taking as much again costs no page faults.
#include "core/util/heap.h"

#include <QtTest>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

long minorFaults()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

// Takes 16 MB in blocks of a few hundred bytes, as a chapter's questions and texts do, writes
// every block and frees them all; returns the page faults that took.
long takeAndFree()
{
    const long before = minorFaults();
    {
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(40000);
        for (int i = 0; i < 40000; ++i) {
            blocks.emplace_back(new char[400]);
            std::memset(blocks.back().get(), i, 400);
        }
    }
    return minorFaults() - before;
}

} // namespace

class TestHeap : public QObject
{
    Q_OBJECT

private slots:
    void freedMemoryIsTakenAgainWithoutFaults()
    {
#if !defined(__GLIBC__)
        QSKIP("the heap's thresholds are the GNU C library's");
#endif
        Heap::keepFreedMemory();
        takeAndFree(); // the heap grows once
        const long again = takeAndFree();
        // 16 MB is 4,096 pages: handed back and taken again, nearly every one faults.
        QVERIFY2(again < 100, qPrintable(QStringLiteral("%1 page faults").arg(again)));
    }
};

QTEST_GUILESS_MAIN(TestHeap)
#include "tst_heap.moc"
