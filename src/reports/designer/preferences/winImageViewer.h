#pragma once

#include <QMainWindow>

#include <functional>

class QCheckBox;
class QToolButton;
class QTreeWidget;
class ImageWell;
class WindowLayout;

// The designer's stored images: lists the ".png" entries of the Images folder
// (in the folder's own order), previews the selected one, adds one through the
// image-storing routine, deletes one after asking, or opens the folder.
// Each opening is a new, independent window; nothing is saved on close.
class winImageViewer : public QMainWindow {
    Q_OBJECT
public:
    explicit winImageViewer(QWidget *parent = nullptr);

    // Seams for the other parts of the designer: the routine that lets the
    // user store a new image (none: StoreImage), and what opens the folder in
    // the file manager (the desktop's default handler).
    static void SetStoreImage(std::function<void()> storeImage);
    static void SetFolderOpener(std::function<void(const QString &folder)> opener);

    QTreeWidget *lst = nullptr;
    QToolButton *btnAdd = nullptr;     // the first segment of segAddEditDelete1
    QToolButton *btnDelete = nullptr;  // the second
    ImageWell *imgDisplay = nullptr;
    QCheckBox *chkScale = nullptr;

    // The file of the selected row; empty without a selection.
    QString SelectedFile() const;

    // The user picks a picture file and names it; the library stores it.
    static void StoreImage(QWidget *parent);

    void LoadList();
    void Handle_Add();
    void Handle_Delete();

private:
    void fillList();
    void lst_Change();
    void segAddEditDelete1_Action(int index);
    void chkScale_Action();
    void SetPreviewImageScaling(bool fit);
    void Open();

    WindowLayout *m_layout;
};
