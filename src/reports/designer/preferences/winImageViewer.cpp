/*
 * Lets the user look through the pictures in the images folder, add one, delete one or open the
 * folder. LoadList is the hub: it refills the list, selects the first row and has lst_Change
 * decode that file for the preview; adding, a confirmed delete and opening the folder all end in
 * it. The folder is read anew each time and a row carries only a name and a path, so the files on
 * disk remain the one source. Two replaceable callbacks, shared by all windows, sit behind one
 * mutex and take the place of the built-in storing and opening.
 */
#include "reports/designer/preferences/winImageViewer.h"

#include "platform/OpenFileDialog.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/WindowLayout.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/designer/controls/ImageWell.h"
#include "reports/designer/dialogs/winInput.h"
#include "reports/designer/reportswindow/ReportMenuDefinition.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/mStrings.h"
#include "reports/model/modGlobals.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImageReader>
#include <QMenuBar>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the two callbacks below. A handler copies one under the lock and runs it after the
// release, since this mutex is not recursive and a callback that set a new one would otherwise
// lock it twice.
std::mutex g_seamMutex;
std::function<void()> g_storeImage;
std::function<void(const QString &)> g_opener;

// Our own "+" and "−" pictures for the two segments.
QIcon signIcon(bool plus)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.drawLine(3, 8, 13, 8);
    if (plus)
        p.drawLine(8, 3, 8, 13);
    return QIcon(pm);
}

// True for a regular file (after following a link): a FIFO or device named
// "x.png" would block or never end when read.
bool isRegularFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Removes exactly the entry: a link as a link, a folder only when empty.
// The reason when that failed.
QString removeEntry(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // lstat looked at the link itself, so a link to a folder is no directory here and goes to
    // unlink, which leaves its target alone. rmdir refuses a folder that still holds entries, and
    // that refusal becomes the returned reason.
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
    return rc == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

void winImageViewer::SetStoreImage(std::function<void()> storeImage)
{
    std::lock_guard lock(g_seamMutex);
    g_storeImage = std::move(storeImage);
}

void winImageViewer::SetFolderOpener(std::function<void(const QString &)> opener)
{
    std::lock_guard lock(g_seamMutex);
    g_opener = std::move(opener);
}

winImageViewer::winImageViewer(QWidget *parent)
    : QMainWindow(parent)
{
    // Closing destroys the window, so it has to be created with new, and no pointer to it may be
    // used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(mStrings::Stored_Images());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    // The controls are placed for this size: the preview ends at 332 + 552 = 884 and the buttons
    // at 600 + 24 = 624, which leaves 20 pixels to the right and below.
    content->resize(904, 644);
    setCentralWidget(content);

    lst = new QTreeWidget(content);
    lst->setGeometry(20, 20, 300, 577);
    lst->setColumnCount(1);
    lst->setHeaderLabels({mStrings::Images()});
    lst->setRootIsDecorated(false);
    lst->setSelectionMode(QAbstractItemView::SingleSelection);
    lst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst->setDragEnabled(false);

    btnAdd = new QToolButton(content);
    btnAdd->setObjectName(QStringLiteral("segAddEditDelete1_0"));
    btnAdd->setGeometry(20, 600, 45, 24);
    btnAdd->setIcon(signIcon(true));
    btnAdd->setToolTip(mStrings::Add());
    btnDelete = new QToolButton(content);
    btnDelete->setObjectName(QStringLiteral("segAddEditDelete1_1"));
    btnDelete->setGeometry(65, 600, 45, 24);
    btnDelete->setIcon(signIcon(false));
    btnDelete->setToolTip(mStrings::Delete());

    imgDisplay = new ImageWell(content);
    imgDisplay->setGeometry(332, 20, 552, 552);
    chkScale = new QCheckBox(QStringLiteral("Scale image to fit"), content);
    chkScale->setGeometry(332, 577, 139, 20);

    m_layout = new WindowLayout(this);
    m_layout->Lock(lst, true, true, false, true);
    m_layout->Lock(btnAdd, true, false, false, true);
    m_layout->Lock(btnDelete, true, false, false, true);
    m_layout->Lock(imgDisplay, true, true, true, true);
    m_layout->Lock(chkScale, true, true, false, false);

    connect(lst, &QTreeWidget::itemSelectionChanged, this, [this] { lst_Change(); });
    connect(btnAdd, &QToolButton::clicked, this, [this] { segAddEditDelete1_Action(0); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { segAddEditDelete1_Action(1); });
    // clicked comes from the user only, not from setChecked, so Open has to call the handler
    // itself.
    connect(chkScale, &QCheckBox::clicked, this, [this] { chkScale_Action(); });

    // The designer's menus, shown but without commands here but Close Window.
    ReportMenuDefinition::Build(menuBar());
    ReportMenuDefinition::DisableItemsButClose(menuBar(), this);
    setMinimumSize(64, 64);
    // The menu bar takes its height from the window, so its size hint is added to keep the content
    // 644 high; the menus must be built before this.
    resize(904, 644 + menuBar()->sizeHint().height());
    Open();
}

void winImageViewer::Open()
{
    LoadList();
    chkScale->setChecked(true);
    chkScale_Action();
}

QString winImageViewer::SelectedFile() const
{
    const QList<QTreeWidgetItem *> selected = lst->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, Qt::UserRole).toString();
}

void winImageViewer::LoadList()
{
    {
        // clear and setCurrentItem would each report a selection change. The block ends before
        // lst_Change runs, so a reload updates the preview once, also when the list comes out
        // empty.
        const QSignalBlocker quiet(lst);
        fillList();
    }
    lst_Change();
}

void winImageViewer::fillList()
{
    lst->clear();
    QString folder;
    // Without a folder the list stays empty and the reason goes to the log; LoadList then blanks
    // the preview.
    try {
        folder = PreferencesModule::AppImageDirectory();
    } catch (const RuntimeException &e) {
        SystemLog::Write(QStringLiteral("Stored images: %1").arg(e.Message()));
        return;
    }
    // Hidden entries, folders and broken links are taken too, so an entry that cannot be previewed
    // is still listed and can be chosen for deletion.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Compares the last four characters without regard to case: "Logo.PNG" passes,
        // "photo.jpeg" yields "jpeg" and is skipped.
        if (name.right(4).compare(QStringLiteral(".png"), Qt::CaseInsensitive) != 0)
            continue;
        auto *row = new QTreeWidgetItem(lst, {name});
        row->setData(0, Qt::UserRole, entry.filePath());
    }
    if (lst->topLevelItemCount() > 0)
        lst->setCurrentItem(lst->topLevelItem(0));
}

void winImageViewer::lst_Change()
{
    const QString file = SelectedFile();
    if (file.isEmpty()) {
        // Nothing selected (the last image deleted): nothing to show.
        imgDisplay->SetImage(QImage());
        return;
    }
    QImage image;
    // A file that is not regular or cannot be decoded leaves the image null, so the previous
    // picture does not stay beside the new selection.
    if (isRegularFile(file)) {
        QImageReader reader(file);
        image = reader.read();
    }
    imgDisplay->SetImage(image);
}

void winImageViewer::segAddEditDelete1_Action(int index)
{
    if (index == 0)
        Handle_Add();
    else if (index == 1)
        Handle_Delete();
}

void winImageViewer::Handle_Add()
{
    std::function<void()> store;
    {
        std::lock_guard lock(g_seamMutex);
        store = g_storeImage;
    }
    if (store)
        store();
    else
        StoreImage(this);
    LoadList();
}

void winImageViewer::StoreImage(QWidget *parent)
{
    DEZ_PrintKit::ImageLibrary::StoreImage(
        [parent] { return OpenFileDialog::Ask(mStrings::Stored_Images(), QString(), QString(), parent); },
        [parent]() -> std::optional<QString> {
            winInput prompt(parent);
            const QString name =
                prompt.GetInput(mStrings::Please_name_this_image(), mStrings::Store(), mStrings::Cancel(), QString(), false);
            // nullopt means cancelled, which keeps it apart from a name confirmed while empty.
            if (prompt.bCancelled)
                return std::nullopt;
            return name;
        });
}

void winImageViewer::Handle_Delete()
{
    const QString file = SelectedFile();
    if (file.isEmpty())
        return;
    // The answer is the button's position in this call: 1 deletes, 2 cancels, 3 opens the folder.
    // The path was copied before the question, so the deletion does not depend on the selection
    // afterwards.
    const int answer = modGlobals::Alert(modGlobals::Question, mStrings::Remove_Image(),
                                         mStrings::Do_wish_to_delete_the_im(), mStrings::Delete(), mStrings::Cancel(),
                                         mStrings::Go_To_Images_Folder(), this);
    switch (answer) {
    case 1: {
        const QString reason = removeEntry(file);
        if (!reason.isEmpty()) {
            SystemLog::Write(QStringLiteral("Stored image not deleted: %1: %2").arg(file, reason));
            modGlobals::ErrorBox(mStrings::Image_not_deleted(), QFileInfo(file).fileName() + QStringLiteral(": ") + reason,
                                 this);
        }
        // Also after a failure: an entry that had vanished meanwhile then leaves the list.
        LoadList();
        break;
    }
    case 2: break;
    case 3: {
        std::function<void(const QString &)> opener;
        {
            std::lock_guard lock(g_seamMutex);
            opener = g_opener;
        }
        try {
            const QString folder = PreferencesModule::AppImageDirectory();
            if (opener)
                opener(folder);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        } catch (const RuntimeException &e) {
            SystemLog::Write(QStringLiteral("Stored images: %1").arg(e.Message()));
        }
        LoadList();
        break;
    }
    default: LoadList(); break;
    }
}

void winImageViewer::chkScale_Action()
{
    SetPreviewImageScaling(chkScale->isChecked());
}

void winImageViewer::SetPreviewImageScaling(bool fit)
{
    imgDisplay->SetScaleToFit(fit);
}
