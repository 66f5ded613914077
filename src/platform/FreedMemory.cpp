#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

void FreedMemory::ReturnToSystem()
{
    malloc_trim(0);
}

void FreedMemory::ReturnToSystemSoon()
{
    if (!QCoreApplication::instance()) {
        ReturnToSystem();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ReturnToSystem(); });
}

void FreedMemory::KeepLargeBlocksOutOfTheHeap()
{
    // Setting the threshold also turns off its growth with the largest block
    // freed; 128 KiB is the library's own starting value.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
