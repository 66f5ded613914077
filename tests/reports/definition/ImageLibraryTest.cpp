/*
 * Stores pictures in the application's image folder and looks them up again by name, through a
 * cache that has to notice changes on disk. Each test writes source files into its own drop
 * folder, passes them to one of the two StoreImage forms, and then checks the resolved colour, the
 * folder's content and the dialogs that were raised. The cache and its limit are static state, so
 * the fixture clears the cache before each test and the test that changes the limit sets it again
 * at its end.
 */
#include "ItemFixture.h"

#include "platform/RuntimeException.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/model/PreferencesModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace DEZ_PrintKit;

namespace {

class ImageLibraryTest : public ItemFixture {
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        ImageLibrary::ClearCache();
        drops = TestEnvironment::NewFolder(QStringLiteral("drops"));
    }
    static QString library() { return PreferencesModule::AppImageDirectory(); }
    static QImage picture(QColor color, int w = 8, int h = 4)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }
    // The format is given explicitly because several tests use names whose suffix is missing or
    // does not say PNG, and Qt would otherwise choose the format from the suffix.
    QString dropped(const QString &name, QColor color = Qt::green) const
    {
        const QString path = QDir(drops).filePath(name);
        picture(color).save(path, "PNG");
        return path;
    }
    // A picture that cannot be found gives an invalid colour here, which differs from the real
    // colours compared against, so a failed lookup fails the check.
    static QColor colorOf(const QString &name) { return ImageLibrary::ResolveImage(name).pixelColor(0, 0); }

    QString drops;
};

// Only the part after the last dot counts. A leading dot, a trailing dot, or a space in that part
// means there is no extension.
TEST_F(ImageLibraryTest, NameExtensionTable)
{
    struct Case {
        const char *name;
        const char *extension;
    };
    for (const Case &c : {Case{"logo.png", "png"}, Case{"archive.tar.gz", "gz"}, Case{".hidden", ""},
                          Case{"notes.my file", ""}, Case{"README", ""}, Case{"a.", ""}})
        EXPECT_EQ(ImageLibrary::NameExtension(QLatin1String(c.name)), QLatin1String(c.extension)) << c.name;
}

TEST_F(ImageLibraryTest, DroppedFilesAreStoredUnderTheirNameWithoutTheLastExtension)
{
    struct Case {
        const char *file;
        const char *name;
    };
    // One extension is removed and ".png" is then added for the file, so "scan.png.png" is stored
    // under the name "scan.png" in a file called "scan.png.png". A name that is nothing but ".png"
    // is kept whole. The order matters: "photo" has to come before "photo.jpg" to cause the clash
    // checked below.
    for (const Case &c : {Case{"chart.final.png", "chart.final"}, Case{"plan.png.old.png", "plan.png.old"},
                          Case{"scan.png.png", "scan.png"}, Case{"photo", "photo"}, Case{".png", ".png"},
                          Case{"photo.jpg", "photo"}}) {
        EXPECT_EQ(ImageLibrary::StoreImage(dropped(QLatin1String(c.file)), picture(Qt::green)), QLatin1String(c.name));
        EXPECT_TRUE(QFileInfo::exists(QDir(library()).filePath(QLatin1String(c.name) + QStringLiteral(".png")))) << c.file;
        EXPECT_EQ(colorOf(QLatin1String(c.name)), QColor(Qt::green));
    }
    // "photo" existed when "photo.jpg" came: the replace question was asked once.
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("Replace Existing Image?"));
    EXPECT_EQ(dialogs.Last().explanation,
              QStringLiteral("An image with that name already exists.  Do you want to replace it?"));
    EXPECT_EQ(dialogs.Last().buttons, QStringList({"Replace", "Cancel"}));

    // A source file that does not exist and a null picture both return an empty name without
    // asking anything, so the dialog count stays at one.
    EXPECT_EQ(ImageLibrary::StoreImage(QDir(drops).filePath(QStringLiteral("gone.png")), picture(Qt::green)), QString());
    EXPECT_EQ(ImageLibrary::StoreImage(dropped(QStringLiteral("x.png")), QImage()), QString());
    EXPECT_EQ(dialogs.Count(), 1);
}

TEST_F(ImageLibraryTest, ReplacingAsksAndTheNextLookUpSeesTheNewPicture)
{
    // The dropped file is green but red comes back, so the pixels come from the second argument,
    // and the path supplies the name.
    EXPECT_EQ(ImageLibrary::StoreImage(dropped(QStringLiteral("logo.png")), picture(Qt::red)), QStringLiteral("logo"));
    EXPECT_EQ(colorOf(QStringLiteral("logo")), QColor(Qt::red));

    // The answer is the button's position counted from one and is used up by a single dialog; the
    // next store has no queued answer and goes through as a replacement.
    dialogs.PushAnswer(2);  // Cancel: the old picture stays
    EXPECT_EQ(ImageLibrary::StoreImage(dropped(QStringLiteral("logo.png")), picture(Qt::blue)), QString());
    EXPECT_EQ(colorOf(QStringLiteral("logo")), QColor(Qt::red));

    EXPECT_EQ(ImageLibrary::StoreImage(dropped(QStringLiteral("logo.png")), picture(Qt::blue)), QStringLiteral("logo"));
    EXPECT_EQ(colorOf(QStringLiteral("logo")), QColor(Qt::blue));

    // Replaced behind the library's back (same size, new inode): seen at once.
    const QString file = QDir(library()).filePath(QStringLiteral("logo.png"));
    const QString beside = file + QStringLiteral(".new");
    picture(Qt::yellow).save(beside, "PNG");
    // A rename swaps the file in one step without going through StoreImage, so only a check of the
    // file at lookup can reveal the change.
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(colorOf(QStringLiteral("logo")), QColor(Qt::yellow));
    ASSERT_TRUE(QFile::remove(file));
    // The picture was resolved a moment ago, so this also shows that a cached copy is not served
    // once its file is gone.
    EXPECT_TRUE(ImageLibrary::ResolveImage(QStringLiteral("logo")).isNull());
}

TEST_F(ImageLibraryTest, AFailedWriteKeepsTheOldPictureAndRaises)
{
    EXPECT_EQ(ImageLibrary::StoreImage(dropped(QStringLiteral("keep.png")), picture(Qt::red)), QStringLiteral("keep"));
    // Must be written before the limit is lowered, since the limit applies to the whole process
    // and would make this write fail too.
    const QString replacement = dropped(QStringLiteral("keep.png"));
    // A file-size limit makes every write fail, whatever rights the test has.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Once it is ignored,
    // the write fails with an error that the library can turn into an exception.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights. Sixteen bytes cannot even hold a PNG's signature and header.
    tiny.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool raised = false;
    try {
        ImageLibrary::StoreImage(replacement, picture(Qt::blue, 64, 64));
    } catch (const IOException &) {
        // The result is only noted here, so that the limit and the signal handler are restored
        // before any check can report a failure.
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_TRUE(raised);
    EXPECT_EQ(colorOf(QStringLiteral("keep")), QColor(Qt::red));
    // With just the old file in the folder, the failed attempt has left no partial or temporary
    // file behind.
    EXPECT_EQ(QDir(library()).entryList(QDir::Files), QStringList({"keep.png"}));
}

TEST_F(ImageLibraryTest, InteractiveStoreRefusesSlashesAndStopsOnCancel)
{
    const QString source = dropped(QStringLiteral("source.png"), Qt::magenta);
    int prompts = 0;
    // The first callback supplies the file and the second asks for the name, counting how often it
    // is reached.
    const auto store = [&](std::optional<QString> answer, QString file) {
        ImageLibrary::StoreImage([&] { return file; }, [&]() -> std::optional<QString> {
            ++prompts;
            return answer;
        });
    };
    store(QStringLiteral("../escape"), source);
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("Invalid Image Name"));
    EXPECT_EQ(dialogs.Last().explanation, QStringLiteral("Image names cannot contain a slash (/)."));
    EXPECT_FALSE(QFileInfo::exists(QDir(library()).filePath(QStringLiteral("../escape.png"))));

    store(std::nullopt, source);         // cancelled prompt
    store(QString(), source);            // empty name
    store(QStringLiteral("x"), QString());  // cancelled file dialog: no prompt
    store(QStringLiteral("x"), QDir(drops).filePath(QStringLiteral("none.png")));  // unreadable
    // The three prompts are the slash, the cancelled and the empty name. The last two calls never
    // got that far, so the file is chosen and read before the name is asked for.
    EXPECT_EQ(prompts, 3);
    EXPECT_TRUE(QDir(library()).entryList(QDir::Files).isEmpty());

    // Spaces around the name are kept, so " Logo " and "Logo" are different pictures.
    store(QStringLiteral(" Logo "), source);
    EXPECT_EQ(colorOf(QStringLiteral(" Logo ")), QColor(Qt::magenta));
    EXPECT_TRUE(ImageLibrary::ResolveImage(QStringLiteral("Logo")).isNull());
    EXPECT_EQ(dialogs.Count(), 1);
}

TEST_F(ImageLibraryTest, TheReportThreadLooksPicturesUpThroughTheSameCache)
{
    ImageLibrary::StoreImage(dropped(QStringLiteral("shared.png")), picture(Qt::cyan, 64, 64));
    // A 64 by 64 picture takes 64 * 64 * 4 = 16384 bytes, so this limit has room for three of
    // them.
    ImageLibrary::SetCacheLimit(64 * 64 * 4 * 3);
    QImage seen;
    // The check after this call needs the worker to have finished, because the picture is handed
    // back through a captured variable without a lock.
    onWorker([&] {
        for (int i = 0; i < 50; ++i)
            seen = ImageLibrary::ResolveImage(QStringLiteral("shared"));
    });
    EXPECT_EQ(seen.pixelColor(3, 3), QColor(Qt::cyan));
    // A picture larger than the whole cache is still returned.
    ImageLibrary::SetCacheLimit(16);
    EXPECT_EQ(colorOf(QStringLiteral("shared")), QColor(Qt::cyan));
    ImageLibrary::SetCacheLimit(64 * 1024 * 1024);
}

}  // namespace
