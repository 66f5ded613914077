#pragma once

#include "browser/screenshots/CaptureView.h"
#include "browser/screenshots/ImageSetList.h"
#include "browser/screenshots/PictureCache.h"
#include "core/data/HeldEditsJournal.h"
#include "core/services/WindowCloseQuestion.h"
#include "platform/Date.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <memory>
#include <optional>

class BrowserToolbar;
class Engine;
class NavSegments;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class SQLiteDatabase;
class SQLitePreparedStatement;
class tbTimelineSlider;
class ToolWindowMenu;

// The screenshot browser: reviews one day's captures (date pop-ups, display
// choice, stepping, playback, the timeline) and edits the time entry of the
// capture shown. One window at a time, reached through Instance().
class tbBrowser : public QMainWindow, public WindowCloseQuestion {
    Q_OBJECT
public:
    // The open window, or a new one, built and shown.
    static tbBrowser &Instance();
    // The open window, or null; never creates one.
    static tbBrowser *Existing();
    // The status menu's command: a new window in front, or the open one
    // brought to the front with what was captured since.
    static void ShowWindow();

    ~tbBrowser() override;

    // Makes the window visible and brings it to the front.
    void Show();

    // ---- state shared by the window's parts ----
    SharedImageSetList Images;
    qint64 ImageIndex = 0;
    std::optional<Date> ImageDateTime;
    // The files of the capture shown, by index in its set; a file that was not
    // found keeps its place with an invalid size.
    struct LoadedPicture {
        QString Path;
        QSize Size;
    };
    QVector<LoadedPicture> OriginalImages;
    qint64 ShowDisplay = 0;
    bool UpdatingEntry = false;
    qint64 OldActivityIdx = -1;

    // ---- controls ----
    ToolWindowMenu *Menu = nullptr;
    CaptureView *ImageView = nullptr;
    QLabel *lblNoDuzuzaririr = nullptr;
    QComboBox *popYear = nullptr;
    QPushButton *btnPrevious = nullptr;
    QPushButton *btnNext = nullptr;
    QComboBox *popMonth = nullptr;
    QComboBox *popDay = nullptr;
    QPushButton *btnNextFaster = nullptr;
    QPushButton *btnNextVeryFast = nullptr;
    QPushButton *btnPreviousVeryFast = nullptr;
    QPushButton *btnPreviousFaster = nullptr;
    QComboBox *popDisplay = nullptr;
    QToolButton *btnPlay = nullptr;
    QTimer *tPlay = nullptr;
    QLabel *lblDisplay = nullptr;
    QLabel *lblFilename = nullptr;
    // Beside the timeline: the time of day of the capture shown.
    QLabel *lblTime = nullptr;
    BrowserToolbar *BrowserToolbar1 = nullptr;
    NavSegments *tbNavButtons = nullptr;
    QLineEdit *txtFocus = nullptr;
    QLineEdit *txtNavKeys = nullptr;
    QLineEdit *txtEntry = nullptr;
    QLineEdit *txtDuration = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    tbTimelineSlider *TimelineSlider = nullptr;
    QComboBox *popActivity = nullptr;

    // ---- methods ----
    // The window's File > Close Window (and the application's Close Window
    // item, where a bar has one) close it.
    void AddMenuHandlers();
    void AppearanceChanged();
    bool DoJumpTo(const Date &date, const QString &entry);
    bool DoKey(const QString &key);
    void DoSaveEntry();
    // The capture shown, composed into a picture of its own.
    QImage DrawImageSet(int width, int height);
    QString GetCurrentImage(qint64 display);
    void GetImage();
    bool GoNext();
    bool GoNextVeryFast();
    bool GoPrev();
    bool GoPrevVeryFast();
    void RefreshDateLists();
    // Takes in the captures made since the lists were read (new captures of
    // the day shown, new days, months and years) without moving away from the
    // capture on screen or touching the entry being typed.
    void TakeNewCaptures();
    // The same after a capture tick that wrote `fileNames` into `dayFolder`:
    // only those files are taken in when they belong at the end of the day
    // shown, without reading its folder again.
    void TakeNewCaptures(const QString &dayFolder, const QStringList &fileNames);
    void RefreshImage(bool loadEntry);
    void RefreshImageList();
    static QImage ScaleImage(const QImage &picture, int width, int height);

    // ---- handlers (Qt's signals call them; code calls them where the
    // framework raised the change event on assignment) ----
    void popYear_Change();
    void popMonth_Change();
    void popDay_Change();
    void popDisplay_Change();
    void popActivity_Change();
    void btnPrevious_Action();
    void btnNext_Action();
    void btnPreviousFaster_Action();
    void btnNextFaster_Action();
    void btnPreviousVeryFast_Action();
    void btnNextVeryFast_Action();
    void btnPlay_Action();
    void tPlay_Action();
    void tbNavButtons_Action(int itemIndex);
    void TimelineSlider_ValueChange();
    bool txtNavKeys_KeyDown(const QString &key);
    bool KeyDown(const QString &key);
    void txtEntry_LostFocus();
    void txtDuration_LostFocus();
    void Activate();

    // The entry as the fields hold it, and whether it differs from what was
    // last loaded or saved for the capture shown.
    struct EntryFields {
        qint64 ActivityId = 0;
        QString Entry;
        double Duration = 0;
        bool operator==(const EntryFields &other) const = default;
    };
    EntryFields CurrentFields() const;
    bool EntryChanged() const { return CurrentFields() != m_loadedEntry; }
    // Saves the fields under the capture shown when they changed.
    void SaveIfChanged();
    // Before the fields show another capture or the window goes: the edits
    // the database refused for other captures are written first, then the
    // one on screen; what is still refused is kept for the next time.
    // lastChance: the window goes, nothing is kept after this.
    void SaveBeforeTheFieldsGo(bool lastChance);
    // The window is about to go: its edits are written as above, and when
    // the database still refuses some the user is asked whether to lose
    // them (not at a quit when only the next start can write them: they
    // are kept for it). True keeps the window open with the edits.
    bool HeldEditsKeepTheWindow(const QString &goOnCaption, bool quitting = false);
    // The edits held now (those of other captures and a refused one on
    // screen) go to the engine's journal of held edits, which keeps them on
    // disk; nothing once the user chose to go on without them.
    void JournalHeldEdits();
    // typedToo: the edit on screen also when its save was not yet tried.
    QList<modDuzuzaririr::HeldEditsJournal::Edit> HeldEditsToKeep(bool typedToo = false) const;
    // The held edit of the entry under the key: made over `over`, writing
    // `now`.
    static modDuzuzaririr::HeldEditsJournal::Edit HeldEdit(
        const QString &key, const EntryFields &over, const EntryFields &now);

    bool QuitCancelClose() override;
    void QuitCancelled() override;
    // Shows "hh:mm" in the duration field, or leaves it blank with its cue.
    void SetDurationText(const QString &text);
    // Shows the stored hours; while the field keeps that text, the entry
    // keeps exactly those hours (a value beyond what the field reads, or
    // finer than its minutes, is never rewritten by an edit of the text).
    void ShowDuration(double hours);

    // No menu offers to hide the toolbar: it holds the date choice, the
    // timeline and the navigation, and the window has no other way back to them.
    QMenu *createPopupMenu() override { return nullptr; }

    PictureCache &Pictures() { return m_pictures; }
    // The store root "Zizazoduvud" in the data folder.
    static QString StoreFolder();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    tbBrowser();
    void CreateControls();
    void Open();
    void CentreNoImagesLabel();
    void FillFolderList(QComboBox *popup, const QString &folder);
    // Reads the year, month and day lists again, keeping the day shown by
    // name; false when that day is no longer there.
    bool RefillDateLists();
    QString ShownDayFolder() const;
    // The slider's range and the position text after the list grew around
    // the capture shown.
    void ShowGrownList();
    void ShowStep();
    // Puts the capture shown into the well, fitted to width x height.
    void ShowCapture(int width, int height);
    void PrefetchNeighbours();
    void ClearShownCapture();
    void Event(const QString &action, const QString &value, const QString &label);
    static QString KeyText(const QKeyEvent *event);

    // Sets a field's text where it differs from what it shows.
    static void ShowText(QLineEdit *field, const QString &text);
    // Writes the entry under the key; false when the database refused it.
    static bool WriteEntry(Engine &engine, const QString &key, const EntryFields &fields);
    // The fields show the entry as stored, as the entry the edits are made
    // over.
    void ShowStoredEntry(const EntryFields &stored);
    // The entry of the capture shown could not be read: another program
    // holds the time database, reads and all, or a file put in its place
    // while the program ran is none. line: the error as logged; why and
    // until: what the box says kept it out, and until when.
    void EntryUnread(const QString &line,
        const QString &why = QStringLiteral("the time database is busy, locked by another program"),
        const QString &until = QStringLiteral("the file is free"));
    // Open to typing once the entry they show was read.
    void OpenEntryFields(bool open);

    PictureCache m_pictures;
    std::shared_ptr<SQLitePreparedStatement> m_entryQuery;
    std::weak_ptr<SQLiteDatabase> m_entryQueryDatabase;
    QString m_shownDurationText;
    double m_shownDurationHours = 0;
    EntryFields m_loadedEntry;
    // The capture whose entry the fields last showed as read; empty when they
    // show none.
    QString m_loadedKey;
    // The box that an entry could not be read has been shown since the
    // last entry that could.
    bool m_unreadTold = false;
    bool m_saving = false;
    // The last save of the fields was refused by the database; in the event
    // being handled now.
    bool m_saveFailed = false;
    bool m_refusedJustNow = false;
    // The question about the edits the database refused is up: the focus it
    // takes from a field is no new edit, and the field's save is not tried
    // again behind it.
    bool m_askingAboutHeldEdits = false;
    // The quit under way has had the user's answer: the close asks nothing.
    bool m_quitAgreed = false;
    // Edits the database refused for captures no longer shown, by key:
    // written before the fields next go, shown again on their capture.
    QMap<QString, EntryFields> m_unsaved;
    // What the database held for each of them when the edit was made.
    QMap<QString, EntryFields> m_unsavedOver;
    // The user chose to go on without the held edits.
    bool m_heldGivenUp = false;
    bool m_prefetchQueued = false;
    // The entry or the duration was clicked while another window was active.
    bool m_fieldClickedSinceInactive = false;
    // What had the focus when the question about held edits came up: after
    // "Keep Window Open" the activation the box's closing brings goes back
    // there, to the field the user was typing in, not to the focus holder.
    QPointer<QWidget> m_focusBeforeTheQuestion;
    // While the window opens: the day's list starts at its latest capture.
    bool m_openOnLatest = false;
};
