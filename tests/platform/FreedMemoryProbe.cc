// A helper process for FreedMemoryTest, built without the sanitizers: their
// allocator replaces the C library's, whose arena pages are what is measured.
//
//   FreedMemoryProbe now|soon|soon-without-app|large-default|large-kept-out
//
// The first three fill the heap with small blocks, free all but the newest
// (which keeps the top of the heap in use, so free() alone cannot shrink it),
// then give the freed pages back the asked way. The last two free a large
// block, then fill and free sixteen 1 MiB blocks below a small one that stays,
// as a window's pictures would, with the library's default or with large
// blocks kept out of the heap. "writer-scope" frees a PDF writer's page buffers
// inside and after the scope that keeps them in the heap. "worker-default" and
// "worker-one-heap" free on this thread what a worker thread made, with the
// library's arenas or with one heap for all threads. Prints the anonymous resident memory in KiB at
// each step, one "name value" pair a line.
#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

long AnonymousKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::strtol(line.c_str() + 8, nullptr, 10);
    return -1;
}

void Print(const char *name) { std::printf("%s %ld\n", name, AnonymousKiB()); }

constexpr std::size_t kBlock = 4000;                 // well below the mmap threshold
constexpr std::size_t kBlocks = (64u << 20) / kBlock;  // 64 MB in all

std::vector<char *> FillAndFreeAllButTheNewest()
{
    std::vector<char *> blocks;
    blocks.reserve(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        char *block = static_cast<char *>(std::malloc(kBlock));
        std::memset(block, int(i), kBlock);
        blocks.push_back(block);
    }
    Print("filled");
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        std::free(blocks[i]);
    Print("freed");
    return {blocks.back()};
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "now" || mode == "soon-without-app") {
        const auto kept = FillAndFreeAllButTheNewest();
        if (mode == "now")
            FreedMemory::ReturnToSystem();
        else
            FreedMemory::ReturnToSystemSoon();
        Print("returned");
        std::free(kept.front());
        return 0;
    }
    if (mode == "soon") {
        QCoreApplication app(argc, argv);
        const auto kept = FillAndFreeAllButTheNewest();
        FreedMemory::ReturnToSystemSoon();
        Print("asked");
        // Queued after the return, so it runs once the loop has served it.
        QTimer::singleShot(0, &app, [&] {
            Print("returned");
            app.quit();
        });
        const int rc = app.exec();
        std::free(kept.front());
        return rc;
    }
    if (mode == "large-default" || mode == "large-kept-out") {
        if (mode == "large-kept-out")
            FreedMemory::KeepLargeBlocksOutOfTheHeap();
        // A first large block freed raises the library's threshold by default.
        std::unique_ptr<char[]> first(new char[8u << 20]);
        std::memset(first.get(), 1, 8u << 20);
        first.reset();
        std::vector<char *> pictures;
        for (int i = 0; i < 16; ++i) {
            pictures.push_back(static_cast<char *>(std::malloc(1u << 20)));
            std::memset(pictures.back(), i, 1u << 20);
        }
        char *outliving = static_cast<char *>(std::malloc(64));
        Print("filled");
        for (char *picture : pictures)
            std::free(picture);
        Print("freed");
        std::free(outliving);
        return 0;
    }
    if (mode == "writer-scope") {
        // Start-up's policy, then a PDF writer's page buffers freed inside
        // the scope (kept for the next page) and after it (given back).
        FreedMemory::KeepLargeBlocksOutOfTheHeap();
        constexpr std::size_t kBuffer = 10u << 20;
        Print("start");
        char *outer = nullptr;
        {
            const FreedMemory::LargeBlocksInHeap writing;
            {
                const FreedMemory::LargeBlocksInHeap nested;
            }
            std::printf("active-inside %d\n", FreedMemory::LargeBlocksInHeap::Active() ? 1 : 0);
            for (int page = 0; page < 3; ++page) {
                char *buffer = static_cast<char *>(std::malloc(kBuffer));
                std::memset(buffer, page + 1, kBuffer);
                if (page == 0)
                    outer = buffer;
                else if (buffer != outer)
                    std::printf("moved 1\n");
                std::free(buffer);
            }
            Print("freed-in-scope");
        }
        std::printf("active-after %d\n", FreedMemory::LargeBlocksInHeap::Active() ? 1 : 0);
        Print("after-scope");
        char *later = static_cast<char *>(std::malloc(kBuffer));
        std::memset(later, 7, kBuffer);
        std::free(later);
        Print("after-later");
        return 0;
    }
    if (mode == "worker-default" || mode == "worker-one-heap") {
        // A worker thread makes many small blocks (a report run's pages),
        // ends, and they are freed later on this thread (the window holding
        // the pages closes); then the freed pages are given back.
        if (mode == "worker-one-heap")
            FreedMemory::OneHeapForAllThreads();
        // Small blocks, as most of a run's are, 40 MB in all: within the one
        // heap a thread's arena starts with.
        constexpr std::size_t kSmall = 96;
        std::vector<char *> blocks((40u << 20) / kSmall);
        Print("start");
        std::thread worker([&] {
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                blocks[i] = static_cast<char *>(std::malloc(kSmall));
                std::memset(blocks[i], int(i), kSmall);
            }
        });
        worker.join();
        Print("filled");
        for (char *block : blocks)
            std::free(block);
        Print("freed");
        FreedMemory::ReturnToSystem();
        Print("returned");
        return 0;
    }
    std::fprintf(stderr, "usage: FreedMemoryProbe now|soon|soon-without-app|large-default|large-kept-out|writer-scope|"
                         "worker-default|worker-one-heap\n");
    return 2;
}
