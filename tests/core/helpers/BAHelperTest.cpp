/*
 * Checks how settings are looked up and split into words, and what a log call leaves on standard
 * error. The log tests put a file in place of descriptor 2, make the call and read the file back.
 * The hook that shows the log window outlives a single call and refers to locals of the test, so
 * the tests that install it set it back to null.
 */
#include "core/helpers/BAHelper.h"

#include "core/helpers/NamedStrings.h"
#include "platform/DialogRecorder.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

TEST(BAHelper, GetStrGivesTheStoredTextOrNothing)
{
    NamedStrings store;
    store.Set(QStringLiteral("tbBrowser"), QStringLiteral("1"));
    // Written through Items() because Set with an empty text removes the key. GetStr gives the
    // same empty text for this existing key as for the missing tbLog.
    store.Items()->SetValue(QStringLiteral("empty"), QString());
    EXPECT_EQ(BAHelper::GetStr(store, QStringLiteral("TBBROWSER")), QStringLiteral("1"));
    EXPECT_EQ(BAHelper::GetStr(store, QStringLiteral("empty")), QString());
    EXPECT_EQ(BAHelper::GetStr(store, QStringLiteral("tbLog")), QString());
}

TEST(BAHelper, AddSpacesPutsABlankBeforeEachCapitalAToZ)
{
    // A capital at the very start gets its blank too, so URL becomes " U R L". The umlauts lie
    // outside A to Z and get none.
    const struct {
        QString text, expected;
    } cases[] = {
        {QStringLiteral("EntryRoundTo"), QStringLiteral(" Entry Round To")},
        {QStringLiteral("apiToken"), QStringLiteral("api Token")},
        {QStringLiteral("URL"), QStringLiteral(" U R L")},
        {QStringLiteral("lower case 123!"), QStringLiteral("lower case 123!")},
        {QStringLiteral("\u00c4rger\u00dcber"), QStringLiteral("\u00c4rger\u00dcber")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BAHelper::AddSpaces(c.text), c.expected) << c.text.toStdString();
}

TEST(BAHelper, KeyWordsReadsASettingKeyAsWords)
{
    // A capital after a lower case letter or digit starts a word, and so does a letter after a
    // digit: v2api gives "V2 api". A run of capitals stays together, but its last one goes with
    // lower case letters that follow, so APIToken splits into API and Token.
    const struct {
        const char *key, *words;
    } cases[] = {
        {"baseURL", "Base URL"},         {"Base URL", "Base URL"},     {"APIToken", "API Token"},
        {"apiToken", "Api Token"},       {"accountId", "Account Id"},  {"userID", "User ID"},
        {"EntryRoundTo", "Entry Round To"}, {"oauth2Token", "Oauth2 Token"}, {"v2api", "V2 api"},
        {"user_name", "User name"},      {"x-api-key", "X api key"},   {"URL", "URL"},
        {"roundUp", "Round Up"},         {"", ""},                     {"  padded  ", "Padded"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BAHelper::KeyWords(QString::fromLatin1(c.key)).toStdString(), c.words) << c.key;
}

namespace {

// Standard error (the system log) redirected into a real file for the life
// of the capture, then read back.
class StderrCapture {
public:
    StderrCapture() : m_file(TestEnvironment::NewFolder(QStringLiteral("log")) + QStringLiteral("/stderr.txt"))
    {
        // Flushed first so that text still buffered goes to the old target, not into the file.
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(m_file.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { Restore(); }
    QString Text()
    {
        // Restoring flushes stderr into the file before it is read, and it ends the capture for
        // good.
        Restore();
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
    }

private:
    void Restore()
    {
        // Minus one marks a capture already undone, so the destructor can run after Text() without
        // closing the descriptor twice.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_file;
    int m_saved = -1;
};

}  // namespace

TEST(BAHelper, DebugLogWritesToTheSystemLogOnly)
{
    DialogRecorder recorder;
    int windowShown = 0;
    BAHelper::SetShowLogWindow([&](BAHelper::Cause) { ++windowShown; });
    StderrCapture capture;
    BAHelper::DebugLog(QStringLiteral("publish: no bundle for \"Harvest\""), false);
    EXPECT_EQ(capture.Text(), QStringLiteral("publish: no bundle for \"Harvest\"\n"));
    EXPECT_EQ(windowShown, 0);
    EXPECT_EQ(recorder.Count(), 0);
    BAHelper::SetShowLogWindow(nullptr);
}

TEST(BAHelper, DebugLogWithShowBringsUpTheLogWindowAndABox)
{
    DialogRecorder recorder;
    std::vector<QString> order;
    BAHelper::SetShowLogWindow([&](BAHelper::Cause) {
        // Notes how many boxes exist when the window is asked for; zero proves that the window
        // comes first.
        order.push_back(QStringLiteral("window, ") + QString::number(recorder.Count()) + QStringLiteral(" boxes"));
    });
    StderrCapture capture;
    BAHelper::DebugLog(QStringLiteral("Something to see"), true);
    EXPECT_EQ(capture.Text(), QStringLiteral("Something to see\n"));
    EXPECT_EQ(order, std::vector<QString>{QStringLiteral("window, 0 boxes")});
    ASSERT_EQ(recorder.Count(), 1);
    EXPECT_EQ(recorder.Last().message, QStringLiteral("Something to see"));
    EXPECT_EQ(recorder.Last().buttons, QStringList{QStringLiteral("OK")});
    BAHelper::SetShowLogWindow(nullptr);

    // Without a log window installed the box still comes.
    BAHelper::DebugLog(QStringLiteral("again"), true);
    EXPECT_EQ(recorder.Count(), 2);
}

TEST(BAHelper, ALineBreakingValueIsLoggedByKeyNeverByValue)
{
    NamedStrings store;
    StderrCapture capture;
    // The bad values share the word secret, so one search of the log covers them. The text is
    // stored as empty under its key; the list loses item 1, counted from zero, and keeps "ok".
    store.Set(QStringLiteral("harvestToken"), QStringLiteral("secret-1\tsecret-2"));
    store.Set(QStringLiteral("jobs"), QStringList{QStringLiteral("ok"), QStringLiteral("secret-3\r\nx")});
    const QString log = capture.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("\"harvestToken\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("item 1 of the list for \"jobs\""))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("TAB or a line end"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret"))) << log.toStdString();
    EXPECT_EQ(store.Get(QStringLiteral("harvestToken"), QStringLiteral("<absent>")), QString());
    EXPECT_EQ(store.Get(QStringLiteral("jobs"), QStringLiteral("<absent>")), QStringLiteral("ok"));
}
