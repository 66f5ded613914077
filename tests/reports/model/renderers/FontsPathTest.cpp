/*
 * Checks that fonts found in a folder, and in its subfolders when asked, become families that Qt
 * can use. The test builds a font with an unknown family name, puts it two folders deep among
 * files that must not count, and calls SetFontsPath with growing reach. The order matters, because
 * the family must be absent until the one call that loads it.
 */
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only if every byte was taken; an empty array passes, as 0 bytes are written and 0
    // expected.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Puts a zero byte before each character, which is right for Latin-1 text only: "L" becomes 00 4C.
QByteArray utf16be(const QByteArray &latin1)
{
    QByteArray out;
    for (char c : latin1)
        out.append('\0').append(c);
    return out;
}

}  // namespace

TEST(FontsPathTest, TheFolderFontsBecomeFamiliesTheTextCanUse)
{
    // A family no system font has: Liberation Sans with its name table's
    // family renamed (same length, so every offset stays).
    QFile source(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray font = source.readAll();
    const QByteArray from = "Liberation Sans";
    const QByteArray to = "Zizazo Testfont";
    ASSERT_EQ(from.size(), to.size());
    // The family name is stored both as single bytes and as UTF-16, so both forms are replaced, 15
    // characters for 15.
    font.replace(from, to).replace(utf16be(from), utf16be(to));
    const QString family = QString::fromLatin1(to);
    ASSERT_FALSE(QFontDatabase::families().contains(family));

    const QString folder = TestEnvironment::NewFolder(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("more/deeper")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/more/deeper/renamed.ttf"), font));
    // Font names that hold no font, and a font file of another extension.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/broken.ttf"), QByteArray(2000, 'x')));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/more/empty.otf"), QByteArray()));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/renamed.txt"), font));

    QMR_ZadaruDynaPDF::Renderer renderer;
    // A missing folder and a path that is a file both give -1, unlike a folder without usable
    // fonts, which gives 0.
    EXPECT_EQ(renderer.SetFontsPath(folder + QStringLiteral("/missing"), true), -1);
    EXPECT_EQ(renderer.SetFontsPath(folder + QStringLiteral("/renamed.txt"), true), -1);
    EXPECT_EQ(renderer.SetFontsPath(folder, false), 0);
    EXPECT_FALSE(QFontDatabase::families().contains(family));
    // Only the deep font counts. The same font under .txt would make it 2 if the extension were
    // ignored.
    EXPECT_EQ(renderer.SetFontsPath(folder, true), 1);
    EXPECT_TRUE(QFontDatabase::families().contains(family));
    // QFontInfo tells which family was really matched, so a substitute font would show here.
    EXPECT_EQ(QFontInfo(QFont(family)).family(), family);
}
