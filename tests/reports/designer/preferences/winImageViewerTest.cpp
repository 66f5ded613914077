// The stored images window on the X server: which entries it lists, the
// preview, the delete alert's answers, failed deletes and the last image gone.

#include "reports/designer/DesignerWindows.h"
#include "platform/MessageDialog.h"
#include "reports/model/PreferencesFixture.h"

#include "reports/designer/controls/ImageWell.h"
#include "reports/designer/preferences/winImageViewer.h"

#include <QCheckBox>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>

#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace DesignerWindows;

// Gives each test an images folder, records folder openings instead of performing them, and closes
// the windows a test leaves behind.
class winImageViewerTest : public PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        images = PreferencesModule::AppImageDirectory();
        // Replaces the real opening of a folder, so "Go To Images Folder" just adds the path to
        // the list. The function holds this fixture and must be removed before the fixture goes,
        // as TearDown does.
        winImageViewer::SetFolderOpener([this](const QString &folder) { opened << folder; });
    }
    void TearDown() override
    {
        // The pointers turn null when a window has been deleted, so a window that is already gone
        // is skipped.
        for (winImageViewer *w : windows)
            if (w)
                w->close();
        // Lets the closing finish while the replaced functions and the base fixture are still in
        // place.
        Settle();
        winImageViewer::SetFolderOpener(nullptr);
        winImageViewer::SetStoreImage(nullptr);
        PreferencesFixture::TearDown();
    }
    void picture(const QString &name, QSize size, QColor color) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 8));
        p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(10, 10, -10, -10));
        p.end();
        // The format is named outright because the file name cannot always tell it, as with
        // "picture.png.txt".
        ASSERT_TRUE(image.save(images + QLatin1Char('/') + name, "PNG"));
    }
    // Returns once the window is exposed, so sizes and preview can be checked at once. The window
    // is remembered for TearDown, which closes it.
    winImageViewer *open()
    {
        auto *w = new winImageViewer();
        windows << w;
        w->show();
        EXPECT_TRUE(WaitForExposed(w));
        return w;
    }
    // Collects the names as a set, so the tests do not depend on the order in which the window
    // lists the entries.
    static std::set<QString> rows(const winImageViewer *w)
    {
        std::set<QString> names;
        for (int i = 0; i < w->lst->topLevelItemCount(); ++i)
            names.insert(w->lst->topLevelItem(i)->text(0));
        return names;
    }
    // Makes the named row current and lets pending events run, so that the preview has caught up.
    // A name that is not listed leaves the current row as it was.
    static void select(winImageViewer *w, const QString &name)
    {
        for (int i = 0; i < w->lst->topLevelItemCount(); ++i)
            if (w->lst->topLevelItem(i)->text(0) == name)
                w->lst->setCurrentItem(w->lst->topLevelItem(i));
        Settle();
    }
    QString images;
    QStringList opened;
    QList<QPointer<winImageViewer>> windows;
};

// The ending alone decides: any case of ".png" counts, even with nothing before it, and folders
// and FIFOs are listed too. "picture.png.txt" holds a picture but ends differently, so it stays
// out.
TEST_F(winImageViewerTest, ListsPngEntriesOfAnyCaseFoldersAndFifosIncludedOthersNot)
{
    picture(QStringLiteral("Big.PNG"), QSize(1600, 1200), QColor(200, 230, 255));
    picture(QStringLiteral("small.png"), QSize(120, 80), QColor(255, 220, 180));
    picture(QStringLiteral(".png"), QSize(30, 30), Qt::green);
    QDir().mkpath(images + QStringLiteral("/x.png"));
    // mkfifo takes bytes in the file system's encoding, hence encodeName. It returns 0 on success.
    ASSERT_EQ(::mkfifo(QFile::encodeName(images + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    QFile(images + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
    picture(QStringLiteral("picture.png.txt"), QSize(10, 10), Qt::red);

    winImageViewer *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Manage Stored Images"));
    EXPECT_EQ(w->centralWidget()->size(), QSize(904, 644));
    EXPECT_EQ(w->lst->headerItem()->text(0), QStringLiteral("Images"));
    EXPECT_EQ(rows(w), (std::set<QString>{"Big.PNG", "small.png", ".png", "x.png", "pipe.png"}));
    // Opening the window already makes the first row current, without a click.
    EXPECT_EQ(w->lst->currentItem(), w->lst->topLevelItem(0));
    EXPECT_TRUE(w->chkScale->isChecked());
    EXPECT_TRUE(w->imgDisplay->ScaleToFit());
    EXPECT_EQ(w->btnAdd->toolTip(), QStringLiteral("Add"));
    EXPECT_EQ(w->btnDelete->toolTip(), QStringLiteral("Delete"));
    EXPECT_EQ(w->btnAdd->size(), QSize(45, 24));
    // The designer's menus are there, their items without commands but
    // Close Window.
    const QList<QAction *> menus = w->menuBar()->actions();
    ASSERT_EQ(menus.size(), 6);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[3]->text(), QStringLiteral("&Report"));
    EXPECT_EQ(menus[4]->text(), QStringLiteral("&Tools"));
    EXPECT_EQ(menus[5]->text(), QStringLiteral("&Help"));
    for (QMenu *menu : w->menuBar()->findChildren<QMenu *>())
        for (QAction *item : menu->actions())
            if (!item->menu()) {
                // Entries that open a submenu are passed over above. Of the rest, FileClose must
                // be enabled and everything else disabled.
                EXPECT_EQ(item->isEnabled(), item->objectName() == QLatin1String("FileClose"))
                    << item->objectName().toStdString();
            }

    select(w, QStringLiteral("Big.PNG"));
    EXPECT_EQ(w->imgDisplay->Image().size(), QSize(1600, 1200));
    const QRect fitted = w->imgDisplay->PictureRect();
    EXPECT_TRUE(w->imgDisplay->rect().contains(fitted));
    // 1600 by 1200 is 4 to 3. Multiplying crosswise compares the ratio without division: a fitted
    // 800 by 600 would give 2400 on both sides.
    EXPECT_EQ(fitted.width() * 3, fitted.height() * 4);
    Screenshot(w, QStringLiteral("winImageViewer-listing-fit"));
    w->chkScale->click();
    EXPECT_FALSE(w->imgDisplay->ScaleToFit());
    EXPECT_EQ(w->imgDisplay->PictureRect().size(), QSize(1600, 1200));
    Screenshot(w, QStringLiteral("winImageViewer-actual-size"));
    w->chkScale->click();

    select(w, QStringLiteral("small.png"));
    const QRect small = w->imgDisplay->PictureRect();
    // A picture smaller than the display is not enlarged, even with scaling on.
    EXPECT_EQ(small.size(), QSize(120, 80));
    w->chkScale->click();
    // Switching scaling off must change neither the size nor the place of a picture that already
    // fits.
    EXPECT_EQ(w->imgDisplay->PictureRect(), small);

    // A folder and a FIFO show nothing (the FIFO is never opened for reading).
    select(w, QStringLiteral("x.png"));
    EXPECT_TRUE(w->imgDisplay->Image().isNull());
    // A real picture is shown in between, so the empty preview after the FIFO cannot be left over
    // from the folder.
    select(w, QStringLiteral("small.png"));
    select(w, QStringLiteral("pipe.png"));
    EXPECT_TRUE(w->imgDisplay->Image().isNull());
    select(w, QStringLiteral(".png"));
    EXPECT_EQ(w->imgDisplay->Image().size(), QSize(30, 30));
}

// Goes through the three answers in turn on the same window, and the number of alerts keeps adding
// up.
TEST_F(winImageViewerTest, TheDeleteAlertsAnswers)
{
    picture(QStringLiteral("one.png"), QSize(300, 200), QColor(180, 255, 180));
    picture(QStringLiteral("two.png"), QSize(300, 200), QColor(180, 180, 255));
    winImageViewer *w = open();
    select(w, QStringLiteral("two.png"));

    // Cancel: nothing happens, not even a reload.
    picture(QStringLiteral("three.png"), QSize(20, 20), Qt::gray);
    // The answer is the position of the button, here 2 for Cancel, and must be queued before the
    // click that raises the alert.
    dialogs.PushAnswer(2);
    w->btnDelete->click();
    ASSERT_EQ(dialogs.Count(), 1);
    const DialogRecord alert = dialogs.Last();
    EXPECT_EQ(alert.icon, 3);  // question
    EXPECT_EQ(alert.message, QStringLiteral("Remove Image?"));
    EXPECT_EQ(alert.explanation, QStringLiteral("Do wish to delete the image from the stored images folder?"));
    EXPECT_EQ(alert.buttons, (QStringList{"Delete", "Go To Images Folder", "Cancel"}));
    // "three.png" was written after the window had loaded its list, so its absence proves that
    // Cancel did not reload.
    EXPECT_EQ(rows(w).count(QStringLiteral("three.png")), 0u);
    EXPECT_TRUE(QFileInfo::exists(images + QStringLiteral("/two.png")));

    // Go To Images Folder: the folder opens, nothing is deleted, the list reloads.
    dialogs.PushAnswer(1);
    w->btnDelete->click();
    EXPECT_EQ(opened, QStringList{images});
    // The third row is the picture written earlier, which shows that this answer does reload the
    // list.
    EXPECT_EQ(rows(w).size(), 3u);
    EXPECT_TRUE(QFileInfo::exists(images + QStringLiteral("/two.png")));
    EXPECT_EQ(w->lst->currentItem(), w->lst->topLevelItem(0));

    // Delete: exactly the selected file goes; the first remaining one shows.
    select(w, QStringLiteral("two.png"));
    dialogs.PushAnswer(0);
    w->btnDelete->click();
    EXPECT_FALSE(QFileInfo::exists(images + QStringLiteral("/two.png")));
    EXPECT_EQ(rows(w), (std::set<QString>{"one.png", "three.png"}));
    EXPECT_EQ(w->lst->currentItem(), w->lst->topLevelItem(0));
    EXPECT_FALSE(w->imgDisplay->Image().isNull());
    // One alert for each press of Delete; the successful delete adds no message of its own.
    EXPECT_EQ(dialogs.Count(), 3);
}

// Covers entries that are not plain files: a folder with content, which cannot be deleted, a link,
// of which just the link may go, and finally the same folder emptied.
TEST_F(winImageViewerTest, AFailedDeleteIsShownAndALinkGoesAsALink)
{
    QDir().mkpath(images + QStringLiteral("/full.png"));
    QFile(images + QStringLiteral("/full.png/inside.png")).open(QIODevice::WriteOnly);
    const QString target = TestEnvironment::NewFolder(QStringLiteral("elsewhere")) + QStringLiteral("/kept.png");
    QImage(40, 40, QImage::Format_RGB32).save(target, "PNG");
    ASSERT_TRUE(QFile::link(target, images + QStringLiteral("/link.png")));
    winImageViewer *w = open();

    select(w, QStringLiteral("full.png"));
    dialogs.PushAnswer(0);
    w->btnDelete->click();
    // Two dialogs: the question first, then the message about the failure.
    ASSERT_EQ(dialogs.Count(), 2);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("The image could not be deleted."));
    EXPECT_EQ(dialogs.Last().icon, int(MessageDialog::IconType::Stop));  // a failure, as the other ones
    EXPECT_TRUE(dialogs.Last().explanation.startsWith(QStringLiteral("full.png: "))) << dialogs.Last().explanation.toStdString();
    EXPECT_TRUE(QFileInfo::exists(images + QStringLiteral("/full.png/inside.png")));
    EXPECT_EQ(rows(w).count(QStringLiteral("full.png")), 1u);
    Screenshot(w, QStringLiteral("winImageViewer-after-failed-delete"));

    select(w, QStringLiteral("link.png"));
    // The preview follows the link and shows the picture it points to, which lies outside the
    // images folder.
    EXPECT_EQ(w->imgDisplay->Image().size(), QSize(40, 40));
    dialogs.PushAnswer(0);
    w->btnDelete->click();
    // Asks for the link itself. An existence check follows links, so it would also report a link
    // as missing when just its target was gone.
    EXPECT_FALSE(QFileInfo(images + QStringLiteral("/link.png")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));

    // An empty folder named like an image goes.
    QFile::remove(images + QStringLiteral("/full.png/inside.png"));
    // The content was removed outside the window, so the list is reloaded by hand before the
    // folder is selected again.
    w->LoadList();
    select(w, QStringLiteral("full.png"));
    dialogs.PushAnswer(0);
    w->btnDelete->click();
    EXPECT_FALSE(QFileInfo::exists(images + QStringLiteral("/full.png")));
}

TEST_F(winImageViewerTest, TheLastImageGoneLeavesNoRowsNoPreviewAndDeleteDoesNothing)
{
    picture(QStringLiteral("only.png"), QSize(200, 150), QColor(255, 200, 200));
    winImageViewer *w = open();
    // The only picture is current from the start, so Delete can be pressed without selecting a
    // row.
    EXPECT_FALSE(w->imgDisplay->Image().isNull());
    dialogs.PushAnswer(0);
    w->btnDelete->click();
    EXPECT_EQ(w->lst->topLevelItemCount(), 0);
    EXPECT_TRUE(w->imgDisplay->Image().isNull());
    Screenshot(w, QStringLiteral("winImageViewer-last-image-gone"));
    w->btnDelete->click();
    // Still the one alert from the first press: with no row to delete, the second press must not
    // even ask.
    EXPECT_EQ(dialogs.Count(), 1);
}

TEST_F(winImageViewerTest, AddingRunsTheStoreRoutineThenReloadsSelectingTheFirstRow)
{
    picture(QStringLiteral("a.png"), QSize(50, 50), Qt::yellow);
    int stored = 0;
    // Takes the place of the routine that stores a picture. It writes a file into the folder,
    // which the window can list only if it reloads after the routine has returned.
    winImageViewer::SetStoreImage([&] {
        ++stored;
        picture(QStringLiteral("added.png"), QSize(60, 60), Qt::cyan);
    });
    winImageViewer *w = open();
    select(w, QStringLiteral("a.png"));
    w->btnAdd->click();
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(rows(w), (std::set<QString>{"a.png", "added.png"}));
    EXPECT_EQ(w->lst->currentItem(), w->lst->topLevelItem(0));
    // Cancelled (nothing stored): still a reload.
    winImageViewer::SetStoreImage([&] { ++stored; });
    // Nothing new is written this time, but the routine must run again and the first row must be
    // current afterwards.
    w->btnAdd->click();
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(w->lst->currentItem(), w->lst->topLevelItem(0));
}

// The folder is replaced by a file of the same name, so there is no directory to read.
TEST_F(winImageViewerTest, AFileWhereTheImagesFolderBelongsGivesAnEmptyList)
{
    QDir(images).removeRecursively();
    QFile(images).open(QIODevice::WriteOnly);
    winImageViewer *w = open();
    EXPECT_EQ(w->lst->topLevelItemCount(), 0);
    // The window must leave the file alone rather than put a folder in its place.
    EXPECT_TRUE(QFileInfo(images).isFile());
    w->btnDelete->click();
    // With an empty list Delete asks nothing, and opening the window raised no message either.
    EXPECT_EQ(dialogs.Count(), 0);
}

}  // namespace
