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
