#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>

// Defined only in the test executables that run on the X server (XcbPlatform.cpp).
extern "C" __attribute__((weak)) const char *const TbTestPlatform;

namespace {

// The scratch home of this process, removed however the process ends
// through exit(): a test, or the code under test, that ends it there never
// returns to main. Only by the process that made it: a child forked for a
// death test shares the path and must not take it from the parent.
QString g_home;
pid_t g_homeOwner = 0;

void RemoveHome()
{
    if (::getpid() == g_homeOwner)
        QDir(g_home).removeRecursively();
}

}  // namespace

int main(int argc, char **argv)
{
    // Isolate the process before Qt reads any of these.
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tbtest-XXXXXX"));
    if (!home->isValid())
        return 2;
    home->setAutoRemove(false);
    g_home = home->path();
    g_homeOwner = ::getpid();
    std::atexit(RemoveHome);
    const QByteArray root = home->path().toUtf8();
    for (const char *sub : {"/.local/share", "/.config", "/.cache", "/tmp", "/runtime"})
        QDir().mkpath(QString::fromUtf8(root + sub));
    ::setenv("HOME", root.constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/.cache").constData(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    // A test that starts this executable again (a child process of its own)
    // has the child's scratch made inside this one's, so it goes with it
    // also where the child cannot clean up (killed, or ended by a signal).
    ::setenv("TMPDIR", (root + "/tmp").constData(), 1);
    ::chmod((root + "/runtime").constData(), 0700);
    if (!std::getenv("TZ"))
        ::setenv("TZ", "Europe/Berlin", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", &TbTestPlatform != nullptr ? TbTestPlatform : "offscreen", 1);
    ::tzset();

    ::testing::InitGoogleTest(&argc, argv);
    int rc;
    {
        QApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("tbDuzuzaririr"));
        app.setQuitOnLastWindowClosed(false);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
