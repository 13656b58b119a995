#include "IdleClass.h"
#include "ProcessMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <sched.h>
#include <thread>
#include <vector>

using namespace plumet::test;

// The programs' allocator as a big blog's records meet it: millions of small
// blocks made on one thread and let go on another. The memory goes back to
// the system without the program asking, the main thread's next large
// allocation does not pay for what was freed, and a library that frees a
// block with a wrong size does not corrupt the heap. The allocator's own
// threads are of the idle class, so that they never keep a core another
// thread of the program is woken on.
class tst_Heap : public QObject {
    Q_OBJECT
private slots:
    void init();
    void freedRecordsGoBackToTheSystem();
    void theAllocatorsThreadsAreOfTheIdleClass();
    void largeAllocationAfterManyFreesIsQuick();
    void aWrongSizeAtDeleteCorruptsNothing();
};

namespace {

// Blocks of the sizes records and their strings have, filled so that their
// pages are resident.
std::vector<void*> makeBlocks(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(24, 600);
    std::vector<void*> blocks(count);
    for (void*& block : blocks) {
        const size_t bytes = size(random);
        block = std::malloc(bytes);
        std::memset(block, 0x5a, bytes);
    }
    return blocks;
}

void freeBlocks(std::vector<void*>& blocks)
{
    for (void* block : blocks)
        std::free(block);
    blocks.clear();
    blocks.shrink_to_fit();
}

} // namespace

void tst_Heap::init()
{
#ifndef PLUMET_HEAP_RETURNS_PAGES
    QSKIP("built with the sanitizers' allocator");
#endif
}

void tst_Heap::freedRecordsGoBackToTheSystem()
{
    const qint64 before = statusKilobytes("VmRSS");
    QVERIFY(before > 0);
    // Some 300 MB, made on a worker (as the loader does), freed here (as a
    // blog let go is).
    std::vector<void*> blocks;
    std::thread([&blocks] { blocks = makeBlocks(1'000'000, 1); }).join();
    const qint64 held = statusKilobytes("VmRSS");
    QVERIFY2(held - before > 200 * 1024, qPrintable(QString::number(held - before)));
    freeBlocks(blocks);
    // Nothing asks for it: the allocator's own thread gives it back.
    QTRY_VERIFY2_WITH_TIMEOUT(statusKilobytes("VmRSS") - before < 48 * 1024,
                              qPrintable(QStringLiteral("%1 KiB still held of %2")
                                             .arg(statusKilobytes("VmRSS") - before)
                                             .arg(held - before)),
                              5000);
}

void tst_Heap::theAllocatorsThreadsAreOfTheIdleClass()
{
    if (!idleClassAllowed())
        QSKIP("threads may not take the idle class here");
    // Enough freed for more than one of them to be started.
    std::vector<void*> blocks;
    std::thread([&blocks] { blocks = makeBlocks(200'000, 2); }).join();
    freeBlocks(blocks);
    int found = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("jemalloc_bg_thd"))
            continue;
        ++found;
        QCOMPARE(sched_getscheduler(pid_t(task.toInt())), SCHED_IDLE);
    }
    QVERIFY(found > 0);
}

void tst_Heap::largeAllocationAfterManyFreesIsQuick()
{
    // The best of three tries: a try may be pre-empted on a busy machine;
    // the cost looked for is one of tens of milliseconds.
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Every other block is let go on a worker, the others stay (a
        // blog's reading freed while its records live on): the freed ones
        // lie apart and cannot merge.
        std::vector<void*> blocks = makeBlocks(1'000'000, unsigned(attempt));
        std::vector<void*> freed, kept;
        for (size_t i = 0; i < blocks.size(); ++i)
            (i % 2 ? freed : kept).push_back(blocks[i]);
        std::thread([&freed] { freeBlocks(freed); }).join();
        QElapsedTimer clock;
        clock.start();
        for (size_t bytes = 16 * 1024; bytes <= 2 * 1024 * 1024; bytes *= 2) {
            void* block = std::malloc(bytes);
            QVERIFY(block);
            static_cast<volatile char*>(block)[0] = 1;
            std::free(block);
        }
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
        freeBlocks(kept);
    }
    QVERIFY2(best < 3, qPrintable(QStringLiteral("%1 ms").arg(best)));
}

void tst_Heap::aWrongSizeAtDeleteCorruptsNothing()
{
    // As the web engine's library does: small blocks freed as if they were
    // larger. Trusted, the size would file them among the larger blocks,
    // and the next larger ones would overlap their neighbours.
    constexpr size_t Small = 24, Large = 96, Count = 64;
    std::vector<unsigned char*> small(Count);
    for (auto& block : small) {
        block = static_cast<unsigned char*>(::operator new(Small));
        std::memset(block, 0xa5, Small);
    }
    for (size_t i = 0; i < Count; i += 2)
        ::operator delete(small[i], Large);
    std::vector<unsigned char*> large(Count / 2);
    for (auto& block : large) {
        block = static_cast<unsigned char*>(::operator new(Large));
        std::memset(block, 0x3c, Large);
    }
    for (size_t i = 1; i < Count; i += 2) {
        for (size_t byte = 0; byte < Small; ++byte)
            QCOMPARE(small[i][byte], 0xa5);
    }
    for (unsigned char* block : large)
        ::operator delete(block);
    for (size_t i = 1; i < Count; i += 2)
        ::operator delete(small[i]);
}

QTEST_GUILESS_MAIN(tst_Heap)
#include "tst_heap.moc"
