/*
 * Checks reading a text file with its line ends made uniform, and finding an item below a folder
 * without leaving that folder. Real files are written into test folders first, since the results
 * depend on what the disk holds. A missing item is a normal outcome in both helpers, but a nil
 * reference raises an exception in one and gives nil in the other.
 */
#include "core/helpers/FolderItemHelpers.h"

#include "platform/RuntimeException.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The ASSERT macros need a function returning void. A failure here leaves this helper but not the
// test that called it.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(FolderItemHelpers, TextReadsAWholeFileWithLineFeeds)
{
    const QString folder = TestEnvironment::NewFolder();
    // A CR LF pair counts as one line end and a lone CR as another, so "a\r\n\rb" becomes
    // "a\n\nb".
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"cr.txt", "one\rtwo\r", QStringLiteral("one\ntwo\n")},
        {"crlf.txt", "one\r\ntwo", QStringLiteral("one\ntwo")},
        {"mixed.txt", "a\r\n\rb\nc", QStringLiteral("a\n\nb\nc")},
        {"utf8.txt", "print(\"gr\xc3\xbc\xc3\x9f\")", QStringLiteral("print(\"grüß\")")},
        {"empty.txt", "", QString()},
    };
    for (const auto &c : cases) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(c.name);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(FolderItemHelpers::Text(QFileInfo(path)), c.text) << c.name;
    }
}

TEST(FolderItemHelpers, TextOfNoFileIsEmptyAndOfNilRaises)
{
    const QString folder = TestEnvironment::NewFolder();
    EXPECT_EQ(FolderItemHelpers::Text(QFileInfo(folder)), QString());
    EXPECT_EQ(FolderItemHelpers::Text(QFileInfo(folder + QStringLiteral("/missing.js"))), QString());
    EXPECT_THROW(FolderItemHelpers::Text(std::nullopt), NilObjectException);

    // A stale file reference: the file appeared after the reference was made.
    const QFileInfo stale(folder + QStringLiteral("/later.txt"));
    // This call also makes the QFileInfo cache that the file is missing. Text must look at the
    // disk again to find the bytes written next.
    EXPECT_FALSE(stale.exists());
    WriteBytes(folder + QStringLiteral("/later.txt"), "now here");
    EXPECT_EQ(FolderItemHelpers::Text(stale), QStringLiteral("now here"));
}

TEST(FolderItemHelpers, ChildFromPathStaysInsideTheFolder)
{
    const QString root = TestEnvironment::NewFolder(QStringLiteral("bundle"));
    QDir(root).mkpath(QStringLiteral("scripts"));
    WriteBytes(root + QStringLiteral("/scripts/hook.js"), "x");
    // Needed as a marker because an empty result already means the root folder itself, which is
    // what an empty path gives.
    const QString nil = QStringLiteral("<nil>");
    // Items that do not exist yet are allowed, even several levels down. A ".." part is refused
    // even where the path would end at the root, as in "scripts/..", while "..." and "..hidden"
    // are ordinary names. Absolute paths and anything below a plain file give nil.
    const struct {
        QString path;
        QString expected;  // relative to root, or nil
    } cases[] = {
        {QStringLiteral("scripts"), QStringLiteral("/scripts")},
        {QStringLiteral("scripts/hook.js"), QStringLiteral("/scripts/hook.js")},
        {QStringLiteral("scripts/not-yet.js"), QStringLiteral("/scripts/not-yet.js")},
        {QStringLiteral("new/deeper/file.js"), QStringLiteral("/new/deeper/file.js")},
        {QStringLiteral("scripts//hook.js"), QStringLiteral("/scripts/hook.js")},
        {QStringLiteral("scripts/"), QStringLiteral("/scripts")},
        {QStringLiteral("./scripts/hook.js"), QStringLiteral("/scripts/hook.js")},
        {QStringLiteral("..."), QStringLiteral("/...")},
        {QStringLiteral("..hidden"), QStringLiteral("/..hidden")},
        {QString(), QString()},
        {QStringLiteral(".."), nil},
        {QStringLiteral("../outside.js"), nil},
        {QStringLiteral("scripts/../../outside.js"), nil},
        {QStringLiteral("scripts/.."), nil},
        {QStringLiteral("/etc/passwd"), nil},
        {QStringLiteral("/"), nil},
        {QStringLiteral("scripts/hook.js/below"), nil},
    };
    for (const auto &c : cases) {
        const std::optional<QFileInfo> item = FolderItemHelpers::ChildFromPath(QFileInfo(root), c.path);
        const QString got = !item ? nil : item->absoluteFilePath().mid(root.size());
        EXPECT_EQ(got, c.expected) << c.path.toStdString();
    }
    EXPECT_FALSE(FolderItemHelpers::ChildFromPath(std::nullopt, QStringLiteral("a")).has_value());
}
