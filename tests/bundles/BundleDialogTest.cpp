#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace {

// The real dialogs, answered by the platform's recorder: a script on a bundle
// thread gets them shown on the main thread and waits for the answer.
class BundleDialogTest : public BundleTest {
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        tbBundleUI::SetCurrent(nullptr);
    }

    // Runs the thread while the main thread serves its dialogs.
    static void RunServed(tbBundleThread &thread)
    {
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread.start();
        loop.exec();
        thread.wait();
    }
};

TEST_F(BundleDialogTest, DialogsOfABundleThreadRunOnTheMainThread)
{
    auto bundle = MakeBundle(QStringLiteral("Ask"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("MsgBox(\"Hello from the thread\")\nPrint Input(\"Your name?\")")}});
    Dialogs.PushAnswer(0);
    Dialogs.PushTextAnswer(QStringLiteral("Zoe"));
    tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), false, QString());
    RunServed(thread);
    ASSERT_TRUE(thread.Complete());
    EXPECT_EQ(thread.Result(), QStringLiteral("Zoe\n"));
    const auto records = Dialogs.Records();
    ASSERT_GE(records.size(), 2);
    bool sawMessage = false;
    for (const auto &record : records) {
        EXPECT_TRUE(record.onMainThread) << record.kind.toStdString();
        sawMessage = sawMessage || record.message.contains(QStringLiteral("Hello from the thread"));
    }
    EXPECT_TRUE(sawMessage);
    EXPECT_TRUE(bundle->MsgBoxShown.load());
}

TEST_F(BundleDialogTest, AWaitingDialogRequestEndsOnCancel)
{
    // The main thread is busy (it serves no events): the request cannot be
    // shown, and cancelling the run must still end the wait.
    auto bundle = MakeBundle(QStringLiteral("Ask"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("Print \"[\" + Input(\"Your name?\") + \"]\"\nPrint \"after\"")}});
    tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), false, QString());
    thread.start();
    // Cancel only once the script is inside its run.
    while (!bundle->Running() && !thread.isFinished())
        QThread::yieldCurrentThread();
    bundle->Cancel();
    thread.wait();
    EXPECT_TRUE(thread.Complete());
    // The dialog was never shown: the script's question came back empty.
    EXPECT_TRUE(thread.Result().isEmpty() || thread.Result().startsWith(QStringLiteral("[]\n")))
        << thread.Result().toStdString();
    EXPECT_EQ(Dialogs.Count(), 0);
}

}  // namespace

namespace {

TEST_F(BundleDialogTest, AtQuitNoRunWaitsForADialog)
{
    auto bundle = MakeBundle(QStringLiteral("Ask"),
                             {{QStringLiteral("entry:listJobs"),
                               QStringLiteral("MsgBox(\"Still there?\")\nPrint \"[\" + Input(\"Your name?\") + \"]\"")}});
    MainThread::SetQuitting(true);
    tbBundleThread thread(bundle, QStringLiteral("entry:listJobs"), false, QString());
    // The main thread serves no events: only the quit can end the waits.
    thread.start();
    thread.wait();
    MainThread::SetQuitting(false);
    EXPECT_TRUE(thread.Complete());
    EXPECT_EQ(thread.Result(), QStringLiteral("[]\n"));
    EXPECT_EQ(Dialogs.Count(), 0);
}

TEST_F(BundleDialogTest, TheRegistryCancelsRunsStillUnderWayAtQuit)
{
    // Two registered bundles, each with a run waiting on a question that the
    // busy main thread never shows; a third bundle that never ran.
    const QString data = TestEnvironment::NewFolder(QStringLiteral("data"));
    const QString ask = QStringLiteral("Print \"[\" + Input(\"Your name?\") + \"]\"\nScriptComplete(kNoError)");
    for (const char *name : {"First", "Second", "Idle"})
        WriteBundle(data + QStringLiteral("/Bundles"), QString::fromUtf8(name) + QStringLiteral(".tbbundle"),
                    QString::fromUtf8(name), {{QStringLiteral("entry:listJobs"), ask}});
    tbBundleManager manager(TestEnvironment::NewFolder(QStringLiteral("bin")) + QStringLiteral("/tbDuzuzaririr"), data);
    ASSERT_EQ(manager.Bundles.size(), 3u);

    std::vector<std::unique_ptr<tbBundleThread>> threads;
    for (const char *name : {"First", "Second"}) {
        const tbBundleRef bundle = manager.Bundle(QString::fromUtf8(name));
        threads.push_back(std::make_unique<tbBundleThread>(bundle, QStringLiteral("entry:listJobs"), false, QString()));
        threads.back()->start();
        while (!bundle->Running() && !threads.back()->isFinished())
            QThread::yieldCurrentThread();
    }
    for (const auto &thread : threads)
        EXPECT_FALSE(thread->isFinished());

    // What the application emits as it quits. The quit ends the dialog waits
    // by itself; only the registry's cancel keeps the scripts from going on
    // as if the user had answered.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    for (const auto &thread : threads) {
        ASSERT_TRUE(thread->wait(QDeadlineTimer(30000))) << thread->Hook.toStdString();
        EXPECT_TRUE(thread->Complete());
        // Stopped by the quit, not finished: never reported as a success.
        EXPECT_EQ(thread->Outcome().ExitCode, -1) << thread->Result().toStdString();
        EXPECT_FALSE(thread->Bundle->Running());
    }
    EXPECT_EQ(Dialogs.Count(), 0);

    // A bundle cancelled at quit while idle is not left unable to run.
    auto idle = manager.Bundle(QStringLiteral("Idle"));
    tbBundleUI::SetCurrent(UI);
    UI->Answer(QStringLiteral("Zoe"));
    const tbHookOutcome later = idle->Run(QStringLiteral("entry:listJobs"), false, QString());
    EXPECT_EQ(later.Result, QStringLiteral("[Zoe]\n"));
    EXPECT_EQ(later.ExitCode, 0);
}

}  // namespace
