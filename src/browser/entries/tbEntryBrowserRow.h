#pragma once

#include "core/data/HeldEditsJournal.h"
#include "platform/Date.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

// One time entry of the entry browser's week as a line of editable controls:
// activity, text, date, start time, duration in hours and "View". The row
// saves itself to the time database when one of its fields loses the focus
// after a change, when the user picks another activity, and before "View".
//
// A focus loss never saves inside its own handler: the save is queued, so a
// message box it may raise does not run a nested event loop under the
// handler (in which the week could be rebuilt and this row deleted).
class tbEntryBrowserRow : public QWidget {
    Q_OBJECT
public:
    explicit tbEntryBrowserRow(QWidget *parent = nullptr);
    ~tbEntryBrowserRow() override;

    static constexpr int kDesignWidth = 856;
    static constexpr int kDesignHeight = 26;
    // How much taller than designed the row is for its font (0 at the usual
    // desktop font).
    int ExtraHeight() const { return m_fittedSize.height() - kDesignHeight; }
    // Where the columns start, in the row: activity, entry, date, start,
    // duration, screenshot.
    QList<int> ColumnLefts() const;

    Date EntryDateTime;
    // The activity the entry was stored with. While the pop-up shows none
    // (an activity no longer among the pop-up's rows), a save keeps it, so an
    // edit of the text does not take the entry out of every week's list.
    qint64 StoredActivityId = 0;
    // The hours the entry was stored with: kept by a save while the duration
    // field still shows them as loaded.
    double StoredDuration = 0;
    qint64 OldActivityIdx = -1;
    int OriginalTop = 0;
    bool UpdatingEntry = false;

    QComboBox *popActivity = nullptr;
    QLineEdit *txtEntry = nullptr;
    QLineEdit *txtDate = nullptr;
    QLineEdit *txtStartTime = nullptr;
    QLineEdit *txtDuration = nullptr;
    QPushButton *btnView = nullptr;
    QLineEdit *txtNavKeys = nullptr;

    // The row's top in the window's content (the scroll area's parent): the
    // rows lie in a clipping area below the header, so their own y is offset.
    int Top() const;
    void SetTop(int top);

    // What the row shows, as the save compares it with what was loaded.
    struct Fields {
        qint64 ActivityId = 0;
        QString Entry;
        QString Date;
        QString Start;
        QString Duration;
        bool operator==(const Fields &other) const = default;
    };
    Fields CurrentFields() const;
    // Marks what the row shows now as what the database holds (after filling).
    void MarkLoaded();
    bool Changed() const { return CurrentFields() != m_loaded; }
    // The row shows an edit whose last save failed (a locked or full
    // database): still the user's, to be written at the next chance.
    bool HoldsUnsavedEdit() const { return m_saveFailed && Changed(); }
    // That edit as DoSaveEntry would write it, for the journal of held
    // edits; nothing when the row holds none, or one it could not write.
    // typedToo: an edit not yet tried counts as well.
    std::optional<modDuzuzaririr::HeldEditsJournal::Edit> HeldEdit(bool typedToo = false) const;

    // Writes the row to the time database; false when nothing was written
    // (a date or time that cannot be read, a move onto another entry's
    // moment, a duration out of range, a database error).
    bool DoSaveEntry();
    // Saves when the row differs from what was loaded or last saved.
    void SaveIfChanged();
    // Runs a save that a focus loss queued, now (before the week is read
    // again or rebuilt).
    void FlushPendingSave();
    bool SavePending() const { return m_savePending; }

    // Handlers, named after the control and the event.
    bool txtEntry_KeyDown(const QString &key);
    void txtEntry_LostFocus();
    bool txtStartTime_KeyDown(const QString &key);
    void txtStartTime_LostFocus();
    bool txtNavKeys_KeyDown(const QString &key);
    bool txtDuration_KeyDown(const QString &key);
    void txtDuration_LostFocus();
    bool txtDate_KeyDown(const QString &key);
    void txtDate_LostFocus();
    void btnView_Action();
    void popActivity_Change();
    bool DoKey(const QString &key);

    static QString ManageActivitiesRow() { return QStringLiteral("Manage Activities..."); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FitToTexts();
    void Layout();
    bool EditKeyDown(const QString &key);
    void QueueSave();
    void RunQueuedSave();
    void Alert(const QString &text);
    // Puts text into a field without it counting as the user's edit.
    void RestoreField(QLineEdit *field, const QString &text);
    // The held edit is not written (its entry changed since): the row goes
    // back to the entry, and the user is told.
    void DropHeldEdit(const modDuzuzaririr::HeldEditsJournal::Edit &edit);
    // After a save: the duration field shows the stored amount, and what the
    // row shows is what the database holds.
    void ShowSaved(double hours);
    // Before the jump to the capture: the row as loaded goes into a time.db
    // that holds no entry under its key.
    void StoreIfGone();

    // The controls' places at the designed width, grown to their texts.
    QRect m_fitted[6];
    QSize m_fittedSize{kDesignWidth, kDesignHeight};
    Fields m_loaded;
    QString m_loadedDurationText;
    bool m_savePending = false;
    bool m_saveFailed = false;
    bool m_saving = false;
};
