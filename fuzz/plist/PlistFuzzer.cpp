// libFuzzer target: reads the input as a property-list file (XML or binary,
// as the manifest reader does), and when it loads, saves it in both forms,
// reads each back and searches it.

#include "bundles/plist/plist.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString Folder()
{
    // In memory where there is such a folder: a save flushes its file to disk.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/plist_fuzzer-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/plist_fuzzer-XXXXXX"));
    return dir.path();
}

bool Write(const QString &path, const uint8_t *data, size_t size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 200000)
        return 0;
    const QString input = Folder() + QStringLiteral("/info.plist");
    if (!Write(input, data, size))
        std::abort();
    plist doc(input);
    if (doc.error)
        return 0;
    doc.Find(QStringLiteral("a"));
    doc.FindNext(QStringLiteral("a"));
    for (const bool binary : {false, true}) {
        doc.error = false;
        doc.isBinary = binary;
        doc.savePath = Folder() + (binary ? QStringLiteral("/out.bplist") : QStringLiteral("/out.plist"));
        QFile::remove(doc.savePath);
        doc.Save();
        if (doc.error)
            continue;
        plist back(doc.savePath);
        // What this reader wrote, it reads again.
        if (back.error)
            std::abort();
    }
    return 0;
}
