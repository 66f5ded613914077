// A helper process for FreedMemoryTest, built without the sanitizers: their
// allocator replaces the C library's, whose arena pages are what is measured.
//
//   FreedMemoryProbe now|soon|soon-without-app
//
// Fills the heap with small blocks, frees all but the newest (which keeps the
// top of the heap in use, so free() alone cannot shrink it), then gives the
// freed pages back the asked way. Prints the anonymous resident memory in KiB
// at each step, one "name value" pair a line.
#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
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
    std::fprintf(stderr, "usage: FreedMemoryProbe now|soon|soon-without-app\n");
    return 2;
}
