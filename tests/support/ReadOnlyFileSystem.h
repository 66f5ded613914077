#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// A real read-only file system: a small tmpfs over `folder`, holding the
// given files, mounted read-only in a mount namespace of a thread of its
// own, where `steps` run. Nothing of it is seen outside that thread, and it
// goes with the thread. Mounting needs CAP_SYS_ADMIN; without it Run gives
// the errno of the refusal and runs nothing (0 once the steps have run).
class ReadOnlyFileSystem {
public:
    using Files = std::vector<std::pair<QString, QByteArray>>;

    static int Run(const QString &folder, const Files &files, const std::function<void()> &steps)
    {
        int refused = 0;
        std::thread([&] { refused = mountAndRun(QFile::encodeName(folder), files, steps); }).join();
        return refused;
    }

private:
    static int mountAndRun(const QByteArray &folder, const Files &files, const std::function<void()> &steps)
    {
        // A namespace of the thread's own, its mounts private to it, so that
        // nothing propagates to the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") != 0)
            return errno;
        for (const auto &[name, bytes] : files) {
            const QByteArray path = folder + '/' + QFile::encodeName(name);
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
                const int error = errno;
                if (fd >= 0)
                    ::close(fd);
                ::umount2(folder.constData(), MNT_DETACH);
                return error ? error : EIO;
            }
            ::close(fd);
        }
        if (::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            const int error = errno;
            ::umount2(folder.constData(), MNT_DETACH);
            return error;
        }
        steps();
        ::umount2(folder.constData(), MNT_DETACH);
        return 0;
    }
};
