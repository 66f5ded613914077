#include "bundles/BundleTestSupport.h"
#include "bundles/tbBundleThread.h"
#include "platform/MainThread.h"

#include <QEventLoop>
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

}  // namespace
