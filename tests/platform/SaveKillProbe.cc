// Saves two report texts over one file, turn about, until it is killed; says
// "saving <n>" before each save so that the killer can aim at one. A fourth
// argument "named" stands for a file system without unnamed files.

#include "platform/CheckedSaveFile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray texts[2] = {QByteArray(argv[2]), QByteArray(argv[3])};
    if (argc > 4 && QByteArray(argv[4]) == "named")
        CheckedSaveFile::SetNamedFilesOnly(true);
    // A report of a megabyte: each save lasts long enough to be cut.
    QByteArray bodies[2];
    for (int i = 0; i < 2; ++i) {
        bodies[i].reserve(1 << 20);
        while (bodies[i].size() < (1 << 20))
            bodies[i] += texts[i];
    }
    for (long n = 1;; ++n) {
        std::printf("saving %ld\n", n);
        std::fflush(stdout);
        if (!CheckedSaveFile::WriteWhole(path, bodies[n % 2]))
            return 1;
    }
}
