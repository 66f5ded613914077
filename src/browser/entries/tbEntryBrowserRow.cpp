#include "browser/entries/tbEntryBrowserRow.h"

#include "browser/entries/EntryDurationCalculation.h"
#include "browser/entries/tbEntryBrowser.h"
#include "browser/screenshots/tbBrowser.h"
#include "browser/shared/DurationText.h"
#include "core/app/tbDuzuzaririr.h"
#include "core/data/TimeEntries.h"
#include "core/data/modDuzuzaririr.h"
#include "core/engine/Engine.h"
#include "core/services/CoreServices.h"
#include "platform/MessageBox.h"
#include "platform/SQLiteDatabase.h"
#include "platform/ScopeGuard.h"
#include "platform/TextFit.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {
const QString kDateFormatMessage = QStringLiteral("Date format incorrect, please check date and time values");

QString KeyText(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return QString(QChar(27));
    return event->text();
}

QLineEdit *Field(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFrame(true);
    return field;
}
}  // namespace

tbEntryBrowserRow::tbEntryBrowserRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tbEntryBrowserRow"));
    resize(kDesignWidth, kDesignHeight);

    txtNavKeys = Field(QStringLiteral("txtNavKeys"), this);
    // Above the row, never seen: Escape hands it the keys, Tab never stops
    // there (it would leave the user typing into nothing).
    txtNavKeys->setFocusPolicy(Qt::ClickFocus);
    popActivity = new QComboBox(this);
    popActivity->setObjectName(QStringLiteral("popActivity"));
    txtEntry = Field(QStringLiteral("txtEntry"), this);
    // A field cuts its text at 32767 characters by default, and every save of
    // the row writes the field's text: a longer entry would lose its end to an
    // edit of its duration or activity.
    txtEntry->setMaxLength(std::numeric_limits<int>::max());
    txtDate = Field(QStringLiteral("txtDate"), this);
    txtStartTime = Field(QStringLiteral("txtStartTime"), this);
    // Two digits, ":", two digits, then two optional letter-or-digit places
    // that the save does not read; every place may stay empty, so a time typed
    // as HH:MM is accepted as it stands.
    txtStartTime->setInputMask(QStringLiteral("00:00 nn"));
    txtDuration = Field(QStringLiteral("txtDuration"), this);
    txtDuration->setPlaceholderText(QStringLiteral("Auto"));
    btnView = new QPushButton(QStringLiteral("View"), this);
    btnView->setObjectName(QStringLiteral("btnView"));
    btnView->setAutoDefault(false);

    setTabOrder(txtNavKeys, popActivity);
    setTabOrder(popActivity, txtEntry);
    setTabOrder(txtEntry, txtDate);
    setTabOrder(txtDate, txtStartTime);
    setTabOrder(txtStartTime, txtDuration);
    setTabOrder(txtDuration, btnView);

    for (QLineEdit *field : {txtEntry, txtDate, txtStartTime, txtDuration, txtNavKeys})
        field->installEventFilter(this);
    popActivity->installEventFilter(this);

    // The pop-up's Open: filled and registered, so a change of the activities
    // refills it.
    modDuzuzaririr::ListJobs(popActivity);
    connect(popActivity, &QComboBox::currentIndexChanged, this, [this] { popActivity_Change(); });
    connect(btnView, &QPushButton::clicked, this, [this] { btnView_Action(); });

    // The row's Open.
    OldActivityIdx = popActivity->currentIndex();
    FitToTexts();
    Layout();
}

tbEntryBrowserRow::~tbEntryBrowserRow()
{
    UpdatingEntry = true;
    modDuzuzaririr::JobListClosed(popActivity);
}

int tbEntryBrowserRow::Top() const
{
    return parentWidget() ? parentWidget()->y() + y() : y();
}

void tbEntryBrowserRow::SetTop(int top)
{
    move(x(), top - (parentWidget() ? parentWidget()->y() : 0));
}

void tbEntryBrowserRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void tbEntryBrowserRow::FitToTexts()
{
    // The designed places hold the texts at the usual desktop font; a larger
    // font grows the controls (and the row) to what they show.
    TextFit::SetSample(txtDate, QStringLiteral("8888-88-88"));
    TextFit::SetSample(txtStartTime, QStringLiteral("88:88 "));
    // The duration column is as wide as its title above it.
    TextFit::SetSample(txtDuration, QStringLiteral("Duration"));
    QList<TextFit::Placed> items = {{popActivity, QRect(1, 2, 201, 20)},  {txtEntry, QRect(214, 0, 288, 22)},
                                    {txtDate, QRect(514, 0, 107, 22)},     {txtStartTime, QRect(633, 0, 75, 22)},
                                    {txtDuration, QRect(720, 0, 59, 22)}, {btnView, QRect(791, 1, 55, 20)}};
    m_fittedSize = QSize(kDesignWidth, kDesignHeight) + TextFit::Fit(items);
    for (int i = 0; i < 6; ++i)
        m_fitted[i] = items[i].rect;
}

QList<int> tbEntryBrowserRow::ColumnLefts() const
{
    return {popActivity->x(), txtEntry->x(), txtDate->x(), txtStartTime->x(), txtDuration->x(), btnView->x()};
}

void tbEntryBrowserRow::Layout()
{
    // txtEntry takes the difference to the designed width; the controls to its
    // right keep their distance from the right edge.
    const int dw = width() - m_fittedSize.width();
    popActivity->setGeometry(m_fitted[0]);
    txtEntry->setGeometry(m_fitted[1].x(), m_fitted[1].y(), std::max(0, m_fitted[1].width() + dw),
                          m_fitted[1].height());
    QWidget *const right[] = {txtDate, txtStartTime, txtDuration, btnView};
    for (int i = 0; i < 4; ++i)
        right[i]->setGeometry(m_fitted[i + 2].translated(dw, 0));
    txtNavKeys->setGeometry(76, -76, 80, 22);
}

tbEntryBrowserRow::Fields tbEntryBrowserRow::CurrentFields() const
{
    Fields fields;
    const int index = popActivity->currentIndex();
    fields.ActivityId = index >= 0 ? popActivity->itemData(index).toLongLong() : StoredActivityId;
    fields.Entry = txtEntry->text();
    fields.Date = txtDate->text();
    fields.Start = txtStartTime->text().trimmed();
    // Compared as the amount it stores: "1.50" is no change from "1.5". The
    // text as loaded is no edit, whatever the amount it reads as.
    const QString typed = txtDuration->text();
    const auto hours = DurationText::Parse(typed);
    fields.Duration = typed == m_loadedDurationText ? typed
        : hours                                     ? EntryDurationCalculation::FieldText(*hours)
                                                    : typed;
    return fields;
}

void tbEntryBrowserRow::MarkLoaded()
{
    m_loadedDurationText = txtDuration->text();
    m_loaded = CurrentFields();
    StoredActivityId = m_loaded.ActivityId;
    m_saveFailed = false;
}

void tbEntryBrowserRow::Alert(const QString &text)
{
    MessageBox(text);
}

bool tbEntryBrowserRow::DoSaveEntry()
{
    Engine &engine = *App().Engine;
    const std::shared_ptr<SQLiteDatabase> db = engine.TimeDB;
    const std::optional<modDuzuzaririr::HeldEditsJournal::Edit> held = HeldEdit();
    // Cleared by a save that is written; a refusal puts the fields back.
    m_saveFailed = true;
    // Whatever the outcome, the journal of held edits follows the window.
    const ScopeGuard journal([] {
        if (tbEntryBrowser *window = tbEntryBrowser::Existing())
            window->JournalHeldEdits();
    });
    // A box of this save takes the focus from the row's fields: that loss of
    // focus is no new edit and must not try the same write a second time
    // behind the box (a locked database would hold the window once more).
    const FlagGuard saving(m_saving);

    const int index = popActivity->currentIndex();
    const qint64 activityId = index >= 0 ? popActivity->itemData(index).toLongLong() : StoredActivityId;
    const QString entry = txtEntry->text();
    const QString typed = txtDate->text() + QLatin1Char(' ') + txtStartTime->text().trimmed();
    const QString oldKey = EntryDateTime.SQLDateTime();

    // The duration as loaded is kept as stored, also where it is more than
    // the field would take now (an older entry): only an edit is read.
    const bool durationEdited = txtDuration->text() != m_loadedDurationText;
    const DurationText::Reading reading = durationEdited ? DurationText::Read(txtDuration->text())
                                                         : DurationText::Reading{StoredDuration};
    const std::optional<double> duration = reading.Hours;
    if (!duration) {
        // The field goes back to what is stored before the box takes the
        // focus, so the focus loss the box causes finds nothing to save.
        RestoreField(txtDuration, m_loaded.Duration);
        Alert(DurationText::RefusalMessage(reading.Why));
        return false;
    }

    const std::optional<Date> moved = typed == oldKey.left(16)
        ? std::optional<Date>(EntryDateTime)
        : Date::FromSQLText(typed + QLatin1Char(':') + oldKey.right(2));
    if (!moved) {
        RestoreField(txtDate, m_loaded.Date);
        RestoreField(txtStartTime, m_loaded.Start);
        Alert(kDateFormatMessage);
        return false;
    }
    // Written differently, the same moment: no move.
    const QString newKey = moved->SQLDateTime();

    // A move onto another entry's moment would overwrite that entry. The
    // look for one and the move are one transaction; the box waits until
    // it is over.
    bool taken = false;
    const auto write = [&] {
        if (newKey == oldKey)
            return engine.TimeEntries->SetEntry(oldKey, activityId, entry, *duration);
        const RecordSetRef others
            = db->SQLSelect(QStringLiteral("SELECT COUNT(*) FROM entries WHERE dateTime = ?"), { newKey });
        if (!others) {
            modDuzuzaririr::TimeEntries::ReportDatabaseError(db);
            return false;
        }
        taken = others->RecordCount() > 0 && others->ColumnAt(0).Int64Value() > 0;
        // The new key and the removal of the old one stand or fall together.
        return !taken && engine.TimeEntries->SetEntry(newKey, activityId, entry, *duration)
            && engine.TimeEntries->DeleteEntry(oldKey);
    };

    bool written = false;
    if (held) {
        // An edit held since its save was refused is written only over the
        // entry as it stood when it was made: one saved meanwhile from
        // another window is newer, and stays.
        const auto check = modDuzuzaririr::HeldEditsJournal::WriteHeld(engine, *held, write);
        if (check.Superseded) {
            DropHeldEdit(*held);
            return false;
        }
        written = check.Written;
    } else if (newKey == oldKey) {
        written = write();
        // Writes here are not held in a transaction; the commit does no harm.
        db->SQLExecute(QStringLiteral("COMMIT"));
    } else {
        written = engine.TimeEntries->WriteTogether(write);
    }
    if (taken) {
        RestoreField(txtDate, m_loaded.Date);
        RestoreField(txtStartTime, m_loaded.Start);
        Alert(QStringLiteral("Another entry already starts at ") + newKey
              + QStringLiteral(". The entry was not moved; please choose another date or start time."));
        return false;
    }
    if (!written)
        return false;
    EntryDateTime = *moved;
    ShowSaved(*duration);
    return true;
}

std::optional<modDuzuzaririr::HeldEditsJournal::Edit> tbEntryBrowserRow::HeldEdit(bool typedToo) const
{
    if (!(typedToo ? Changed() : HoldsUnsavedEdit()))
        return std::nullopt;
    const Fields now = CurrentFields();
    const std::optional<double> duration = txtDuration->text() != m_loadedDurationText
        ? DurationText::Read(txtDuration->text()).Hours
        : std::optional<double>(StoredDuration);
    const QString oldKey = EntryDateTime.SQLDateTime();
    const QString typed = now.Date + QLatin1Char(' ') + now.Start;
    const std::optional<Date> moved = typed == oldKey.left(16)
        ? std::optional<Date>(EntryDateTime)
        : Date::FromSQLText(typed + QLatin1Char(':') + oldKey.right(2));
    if (!duration || !moved)
        return std::nullopt;
    return modDuzuzaririr::HeldEditsJournal::Edit { oldKey, moved->SQLDateTime(),
        { m_loaded.ActivityId, m_loaded.Entry, StoredDuration }, { now.ActivityId, now.Entry, *duration } };
}

void tbEntryBrowserRow::DropHeldEdit(const modDuzuzaririr::HeldEditsJournal::Edit &edit)
{
    {
        const FlagGuard updating(UpdatingEntry);
        txtEntry->setText(m_loaded.Entry);
        txtDate->setText(m_loaded.Date);
        txtStartTime->setText(m_loaded.Start);
        txtDuration->setText(m_loadedDurationText);
        modDuzuzaririr::ShowActivity(popActivity, m_loaded.ActivityId);
    }
    m_saveFailed = false;
    if (tbEntryBrowser *window = tbEntryBrowser::Existing())
        window->JournalHeldEdits();
    modDuzuzaririr::HeldEditsJournal::TellSuperseded(*App().Engine, { edit }, false);
    // The row shows the entry as stored now once the week is read again,
    // later: the read may rebuild the rows, this one with them.
    if (tbEntryBrowser *window = tbEntryBrowser::Existing())
        QTimer::singleShot(0, window, [window] { window->RereadWeek(); });
}

void tbEntryBrowserRow::RestoreField(QLineEdit *field, const QString &text)
{
    const FlagGuard updating(UpdatingEntry);
    field->setText(text);
}

void tbEntryBrowserRow::ShowSaved(double hours)
{
    // "1:30" or "1.50" typed, "1.5" stored: the field shows what is kept.
    const QString stored = EntryDurationCalculation::FieldText(hours);
    if (txtDuration->text() != stored)
        RestoreField(txtDuration, stored);
    StoredDuration = hours;
    MarkLoaded();
}

void tbEntryBrowserRow::SaveIfChanged()
{
    if (m_saving)
        return;
    if (Changed()) {
        DoSaveEntry();
        return;
    }
    // The same amount written another way ("1.50", "1:30" for 1.5): the field
    // shows it as stored.
    if (txtDuration->text() != m_loaded.Duration)
        RestoreField(txtDuration, m_loaded.Duration);
}

void tbEntryBrowserRow::QueueSave()
{
    if (m_savePending || m_saving)
        return;
    // The question about the window's held edits has just tried this row's
    // edit: a second try behind it would wait on the same lock and bring
    // a second box.
    if (const tbEntryBrowser *window = tbEntryBrowser::Existing(); window && window->AskingAboutHeldEdits())
        return;
    m_savePending = true;
    // Bound to this row: a row closed before the queue runs drops the call.
    QTimer::singleShot(0, this, [this] { RunQueuedSave(); });
}

void tbEntryBrowserRow::RunQueuedSave()
{
    if (!m_savePending)
        return;
    m_savePending = false;
    if (UpdatingEntry)
        return;
    SaveIfChanged();
}

void tbEntryBrowserRow::FlushPendingSave()
{
    RunQueuedSave();
}

bool tbEntryBrowserRow::EditKeyDown(const QString &key)
{
    if (key == QString(QChar(27)))
        txtNavKeys->setFocus(Qt::OtherFocusReason);
    return false;
}

bool tbEntryBrowserRow::txtEntry_KeyDown(const QString &key) { return EditKeyDown(key); }
bool tbEntryBrowserRow::txtStartTime_KeyDown(const QString &key) { return EditKeyDown(key); }
bool tbEntryBrowserRow::txtDuration_KeyDown(const QString &key) { return EditKeyDown(key); }
bool tbEntryBrowserRow::txtDate_KeyDown(const QString &key) { return EditKeyDown(key); }

void tbEntryBrowserRow::txtEntry_LostFocus()
{
    if (!UpdatingEntry)
        QueueSave();
}
void tbEntryBrowserRow::txtStartTime_LostFocus()
{
    if (!UpdatingEntry)
        QueueSave();
}
void tbEntryBrowserRow::txtDuration_LostFocus()
{
    if (!UpdatingEntry)
        QueueSave();
}
void tbEntryBrowserRow::txtDate_LostFocus()
{
    if (!UpdatingEntry)
        QueueSave();
}

bool tbEntryBrowserRow::txtNavKeys_KeyDown(const QString &key)
{
    txtNavKeys->clear();
    return DoKey(key);
}

bool tbEntryBrowserRow::DoKey(const QString &)
{
    return false;
}

void tbEntryBrowserRow::popActivity_Change()
{
    if (modDuzuzaririr::RefreshingJobs)
        return;
    if (popActivity->currentText() == ManageActivitiesRow()) {
        {
            // Putting the previous activity back is not the user's choice.
            FlagGuard updating(UpdatingEntry);
            // By id: a refill since the last pick may have moved its row.
            modDuzuzaririr::ShowActivity(popActivity, m_loaded.ActivityId);
        }
        // The Preferences window, on its "Activities" tab.
        CoreServices::Instance().Windows.ShowPreferences(2);
        return;
    }
    if (!UpdatingEntry)
        SaveIfChanged();
    OldActivityIdx = popActivity->currentIndex();
}

void tbEntryBrowserRow::btnView_Action()
{
    QPointer<tbEntryBrowserRow> self(this);
    SaveIfChanged();
    if (!self)
        return;
    StoreIfGone();
    const Date when = EntryDateTime;
    const QString entry = txtEntry->text();
    tbBrowser &browser = tbBrowser::Instance();
    browser.show();
    browser.raise();
    if (!browser.DoJumpTo(when, entry)) {
        // The capture folder's name is the program's own word: the user is
        // told what it holds and where it is.
        MessageBox(QStringLiteral("The entry could not be found among your screen captures (kept in ")
                   + QDir::toNativeSeparators(tbBrowser::StoreFolder())
                   + QStringLiteral(").\n\n"
                                    "Old screen captures are removed according to your Preferences, so the capture "
                                    "may have been removed already.\n\n"
                                    "It may also not be possible to find an exact match if you have modified the "
                                    "start date or time for this entry."));
    }
}

void tbEntryBrowserRow::StoreIfGone()
{
    // The week was read from a time.db taken away since, and the one made in
    // its place holds nothing under the row's key: the jump, which knows the
    // capture by the entry stored there, would find none. The row is stored
    // as a save stores it, as a held edit makes an entry gone again. An entry
    // stored there meanwhile is newer and stays; so does a file not yet
    // replaced, still the one the week was read from.
    if (Changed() || m_saveFailed)
        return;
    Engine &engine = *App().Engine;
    const std::shared_ptr<SQLiteDatabase> db = engine.TimeDB;
    if (!db || !engine.TimeEntries || !engine.TimeDatabaseUsable())
        return;
    const QString key = EntryDateTime.SQLDateTime();
    const auto gone = [&] {
        const RecordSetRef rows
            = db->SQLSelect(QStringLiteral("SELECT COUNT(*) FROM entries WHERE dateTime = ?"), { key });
        return rows && !db->Error() && rows->RecordCount() > 0 && rows->ColumnAt(0).Int64Value() == 0;
    };
    if (!gone())
        return;
    // Nothing the user typed waits on this write: a refusal is logged, and
    // the jump says what it finds.
    modDuzuzaririr::TimeEntries::WithoutRefusalBox([&] {
        engine.TimeEntries->WriteTogether([&] {
            return gone()
                && engine.TimeEntries->SetEntry(key, m_loaded.ActivityId, m_loaded.Entry, StoredDuration);
        });
    });
}

bool tbEntryBrowserRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == popActivity && event->type() == QEvent::Wheel) {
        // A wheel turn over the closed pop-up scrolls the week (the event goes
        // on to the row's parents) instead of changing, and saving, the
        // entry's activity on its way past.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const QString key = KeyText(static_cast<QKeyEvent *>(event));
        bool consumed = false;
        if (watched == txtEntry)
            consumed = txtEntry_KeyDown(key);
        else if (watched == txtDate)
            consumed = txtDate_KeyDown(key);
        else if (watched == txtStartTime)
            consumed = txtStartTime_KeyDown(key);
        else if (watched == txtDuration)
            consumed = txtDuration_KeyDown(key);
        else if (watched == txtNavKeys)
            consumed = txtNavKeys_KeyDown(key);
        if (consumed)
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // A context menu over the field is no loss of focus.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            if (watched == txtEntry)
                txtEntry_LostFocus();
            else if (watched == txtDate)
                txtDate_LostFocus();
            else if (watched == txtStartTime)
                txtStartTime_LostFocus();
            else if (watched == txtDuration)
                txtDuration_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}
