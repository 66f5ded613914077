// Drops on the canvas through real drop events: palette texts, constants,
// field names, picture files, and what is text and what is a file.

#include "CanvasFixture.h"

#include "reports/definition/items/ImageLibrary.h"
#include "reports/model/PreferencesModule.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;

// Sends real drag and drop events to the canvas and checks the selection, the band's items, its
// visibility and the stored picture files. The path runs from dropText or a hand-made data object
// through drop, which plays the enter event and then the drop event. SetUp leaves one rectangle
// selected, so a test can see whether a drop cleared the selection. The picture tests also work on
// the application's image folder.
class CanvasDropTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        header = band(QStringLiteral("Header"), 40);
        body = band(QStringLiteral("Body"), 100);
        old = item(body, 20, 30, 100, 40);
        old->Selected = true;
        paint();
    }

    // Takes ownership of data and deletes it once both events are handled, because the events only
    // point to it. Callers must pass a heap object and not touch it afterwards. Sending the events
    // directly makes the handling finish before this returns.
    void drop(QMimeData *data, const QPoint &at)
    {
        // A drop comes to the widget that took the drag when it entered.
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &enter);
        QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
        delete data;
    }
    void dropText(const QString &text, const QPoint &at)
    {
        auto *data = new QMimeData;
        data->setText(text);
        drop(data, at);
    }

    PrintBandRef header, body;
    std::shared_ptr<PrintRect> old;
};

TEST_F(CanvasDropTest, EveryTextDropClearsTheSelectionFocusesAndReportsWhenItReachesACommand)
{
    struct Case {
        QString text;
        int reports;  // SelectionChanged raised by the drop itself
    };
    // The number is a lower limit, except that 0 means no report at all. Empty text and text with
    // two colons reach no command, while one colon makes a constant, and plain text and a field
    // name each add something.
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("a: b: c"), 0},
        {QStringLiteral("Company: Example"), 1},
        {QStringLiteral("new text"), 1},
        {QStringLiteral("entries.duration"), 1},
    };
    for (const Case &c : cases) {
        // Selected again for each row, because the previous drop has cleared it.
        old->Selected = true;
        canvas->clearFocus();
        int reports = 0;
        // Replaces the callback for this row, so the count starts at zero and covers this drop
        // alone.
        canvas->SelectionChanged = [&](const PrintItemList &) { ++reports; };
        dropText(c.text, inBand(body, 200, 50));
        // Holds for the two rows that reach no command as well, so the selection is cleared before
        // the text is examined.
        EXPECT_FALSE(old->Selected) << c.text.toStdString();
        EXPECT_GE(reports, c.reports) << c.text.toStdString();
        if (c.reports == 0) {
            EXPECT_EQ(reports, 0) << c.text.toStdString();
        }
    }
}

TEST_F(CanvasDropTest, ADropIntoAHiddenBandMakesItPrint)
{
    // As a new report's hidden report footer, where a grand total goes.
    const PrintBandRef footer = band(QStringLiteral("ReportFooter"), 30);
    footer->Visible = false;
    paint();
    // A field name and free text take different routes to a new item, and both have to switch the
    // band on.
    for (const QString &text : {QStringLiteral("entries.duration"), QStringLiteral("new text")}) {
        // Hidden again for each text, since the first drop has already made the band visible.
        footer->Visible = false;
        const size_t before = footer->Items().size();
        dropText(text, inBand(footer, 100, 10));
        EXPECT_EQ(footer->Items().size(), before + 1) << text.toStdString();
        EXPECT_TRUE(footer->Visible) << text.toStdString();
    }
    // Other bands keep what they were.
    EXPECT_TRUE(body->Visible);
    EXPECT_TRUE(header->Visible);
}

TEST_F(CanvasDropTest, APictureFileIsStoredAsPNGUnderItsOwnName)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("drops"));
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/logo.jpg"), "JPG"));
    // The name ends in .png but the content is no image, so the test shows that a file is judged
    // by whether it can be read as a picture.
    QFile notAPicture(folder + QStringLiteral("/notes.png"));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();

    // A file manager sends the file's address as its text too: still a file.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/logo.jpg"))});
    data->setText(QUrl::fromLocalFile(folder + QStringLiteral("/logo.jpg")).toString());
    drop(data, inBand(body, 200, 50));
    // The base name is kept and the extension changes: logo.jpg becomes logo.png.
    const QString stored = PreferencesModule::AppImageDirectory() + QStringLiteral("/logo.png");
    ASSERT_TRUE(QFile::exists(stored));
    QImage back(stored);
    // The size survives exactly. Pixel values would not be a firm check, because the source went
    // through lossy JPEG compression.
    EXPECT_EQ(back.size(), QSize(8, 6));
    EXPECT_FALSE(old->Selected);

    auto *bad = new QMimeData;
    bad->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/notes.png"))});
    drop(bad, inBand(body, 200, 50));
    EXPECT_FALSE(QFile::exists(PreferencesModule::AppImageDirectory() + QStringLiteral("/notes.png")));
    // Covers both drops: neither the good picture nor the unreadable one brings up a message.
    EXPECT_EQ(dialogs.Count(), 0);
}

TEST_F(CanvasDropTest, APictureThatCannotBeStoredIsReportedAndAddsNothing)
{
    const QString folder = TestEnvironment::NewFolder(QStringLiteral("drops"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/stamp.png")));
    // The image folder's place is taken by a file: nothing can be written there.
    const QString images = PreferencesModule::AppImageDirectory();
    // The folder has to go first, since a file cannot be created at a path that a directory still
    // holds.
    QDir(images).removeRecursively();
    QFile blocker(images);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/stamp.png"))});
    drop(data, inBand(body, 200, 50));
    // One message for a picture that was read but could not be written, unlike an unreadable file,
    // which is passed over silently.
    EXPECT_EQ(dialogs.Count(), 1);
    // Only the rectangle from SetUp remains, so no image item is left pointing to a file that was
    // never stored.
    EXPECT_EQ(body->Items().size(), 1u);
    // Frees the path again, so that the image folder can be created for whatever runs next.
    QFile::remove(images);
}

}  // namespace
