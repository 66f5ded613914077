// The two lists of the window: activities with their job translations, and
// publish destinations with their settings; their stored JSON texts.
#include "settings/tbPreferences.h"

#include "bundles/tbBundleManager.h"
#include "core/services/AnalyticsService.h"
#include "core/helpers/BAHelper.h"
#include "core/engine/Engine.h"
#include "core/windows/InputBox.h"
#include "core/engine/PublishTargetSecrets.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/JSONItem.h"
#include "platform/MessageBox.h"
#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "settings/tbPublishTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

// Keeps two list widgets and the records behind them in step with stored JSON. Each row's
// Qt::UserRole holds a shared pointer to its record, which Qt can carry in a QVariant only once
// the type is declared here. ReadList turns stored text into sorted rows, the Display methods show
// the selected record, and the handlers change that record in place and then write the whole list
// back through the engine. The Loading flag is shared by these paths: while it is set, the Display
// methods and the publish check box handler return at once, so filling widgets does not count as
// an edit.
Q_DECLARE_METATYPE(ActivityRef)
Q_DECLARE_METATYPE(PublishTargetRef)

namespace {

const QString kApp = QStringLiteral("APP");
// Two event categories: kButton goes with the press of a button, whatever comes of it, and kSet
// with a change that went through.
const QString kSet = QStringLiteral("Preferences-Set");
const QString kButton = QStringLiteral("Preferences-Button");
// A fixed run of eight marks, so what is shown does not tell how long the secret is.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// Used for the whole activities text and for the mappings text of each table row, so both are
// written in the same form.
JSONWriteOptions ActivitiesOptions()
{
    JSONWriteOptions options;
    options.escapeSlash = true;
    return options;
}


// The members of a stored element, each of the kind the writer gives it;
// a missing member or one of another kind reads as its default and marks
// the element as not as expected.
Variant Member(const JSONItem &element, const QString &name, bool &malformed)
{
    // The nil returned here is why the typed readers below leave nil unmarked: a missing member
    // has already set the flag. The flag is only ever raised, so one variable can gather the
    // result of a whole list.
    if (!element.HasName(name)) {
        malformed = true;
        return Variant();
    }
    return element.Value(name);
}

qint64 IntegerMember(const JSONItem &element, const QString &name, bool &malformed)
{
    const Variant value = Member(element, name, malformed);
    // Both integer widths are accepted. A text such as "12" is not converted: it reads as 0 and
    // marks the list.
    if (value.GetType() == Variant::Type::Int32 || value.GetType() == Variant::Type::Int64)
        return value.Int64Value();
    if (!value.IsNil())
        malformed = true;
    return 0;
}

QString TextMember(const JSONItem &element, const QString &name, bool &malformed)
{
    const Variant value = Member(element, name, malformed);
    if (value.IsText())
        return value.StringValue();
    if (!value.IsNil())
        malformed = true;
    return QString();
}

// Takes its default from the caller, because a missing flag does not have to mean false; the
// activities pass true for "publish".
bool BooleanMember(const JSONItem &element, const QString &name, bool fallback, bool &malformed)
{
    const Variant value = Member(element, name, malformed);
    if (value.GetType() == Variant::Type::Boolean)
        return value.BooleanValue();
    if (!value.IsNil())
        malformed = true;
    return fallback;
}

// Gives the text of a value for display. A nested JSON item comes back as its JSON text, and a
// value that cannot be turned into text shows as empty instead of stopping the whole display with
// an exception.
QString ValueText(const Variant &value)
{
    if (value.IsObject()) {
        const auto item = value.ObjectAs<JSONItem>();
        return item ? item->ToString() : QString();
    }
    try {
        return value.StringValue();
    } catch (const RuntimeException &) {
        return QString();
    }
}

bool IsBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// The text's elements, or null when it does not parse or is not a list
// ("{}" and blank text are an empty list).
JSONItemRef ParseList(const QString &text, QString &reason)
{
    // Nothing stored yet is a normal start, so it gives an empty list and no reason.
    if (IsBlank(text))
        return JSONItem::NewArray();
    JSONItemRef root;
    try {
        root = JSONItem::Parse(text);
    } catch (const RuntimeException &error) {
        // The parser's message goes back through reason, and ReadList hands it to KeepAside for
        // the log.
        reason = error.Message();
        return nullptr;
    }
    // The writers start from NewObject and append their elements, so an empty list can come back
    // as an object. The count lets that one through and turns away an object with named members.
    if (root->IsObject() && root->Count() > 0) {
        reason = QStringLiteral("the text is an object, not a list");
        return nullptr;
    }
    return root;
}

void SelectRow(QListWidget *list, int row)
{
    // Qt keeps the current row and the selected rows apart, and this code reads both, so both are
    // set together. Any row out of range, such as -1 for an emptied list, clears both.
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
}

}  // namespace

// ---------------------------------------------------------------- records

ActivityRef tbPreferences::ActivityAt(int row) const
{
    // QListWidget::item gives null for a row out of range, and data of another type converts to an
    // empty reference. Callers therefore test the result before using it.
    QListWidgetItem *item = lstActivities->item(row);
    return item ? item->data(Qt::UserRole).value<ActivityRef>() : nullptr;
}

PublishTargetRef tbPreferences::TargetAt(int row) const
{
    QListWidgetItem *item = lstPublishTargets->item(row);
    return item ? item->data(Qt::UserRole).value<PublishTargetRef>() : nullptr;
}

ActivityRef tbPreferences::SelectedActivity() const
{
    // Goes by the selection and not by the current row, since a list can have a current row with
    // nothing selected.
    const QList<QListWidgetItem *> selected = lstActivities->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first()->data(Qt::UserRole).value<ActivityRef>();
}

PublishTargetRef tbPreferences::SelectedTarget() const
{
    const QList<QListWidgetItem *> selected = lstPublishTargets->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first()->data(Qt::UserRole).value<PublishTargetRef>();
}

tbBundleManager *tbPreferences::Bundles()
{
    // Null when there is no engine or when its bundle manager is of another class; callers go on
    // without bundles in that case.
    return App().Engine ? dynamic_cast<tbBundleManager *>(App().Engine->BundleManager.get()) : nullptr;
}

void tbPreferences::SortList(QListWidget *list)
{
    // Ascending by name, letter case counting only between equal names; the
    // selected row stays selected and nothing is reported as a change.
    const QSignalBlocker blocker(list);
    // The pointer stays good through the sort: takeItem hands over the item without deleting it,
    // and the same item is added back below.
    QListWidgetItem *selected = list->selectedItems().isEmpty() ? nullptr : list->selectedItems().first();
    QList<QListWidgetItem *> items;
    while (list->count() > 0)
        items.append(list->takeItem(0));
    // Example: "beta", "alpha", "Alpha" becomes "Alpha", "alpha", "beta". The first two are equal
    // without case, so the plain comparison decides, and there "A" comes before "a".
    std::stable_sort(items.begin(), items.end(), [](const QListWidgetItem *a, const QListWidgetItem *b) {
        const int folded = a->text().compare(b->text(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a->text() < b->text();
    });
    for (QListWidgetItem *item : items)
        list->addItem(item);
    // Taking the items out lost the selection, so it is set again while the signals are still
    // blocked.
    if (selected) {
        list->setCurrentItem(selected);
        selected->setSelected(true);
    }
}

// Called by ReadList both when nothing could be read and when some elements were damaged. The log
// line is written each time; the message box depends on whether KeepSettingAside reports the text
// as new. Saving later writes only the rows that were read, so this copy is what preserves the
// rest.
void tbPreferences::KeepAside(const QString &key, const QString &what, const QString &text, const QString &reason)
{
    Engine &engine = *App().Engine;
    // Destination settings may still hold credentials in the clear: their
    // text stays in the preferences file only, never in the log.
    const bool mayHoldSecrets = key == PublishTargetsAsideKey();
    engine.Log(kApp,
               QStringLiteral("The stored ") + what + QStringLiteral(" could not be read whole (") + reason
                   + QStringLiteral("); the text is kept under \"") + key + QStringLiteral("\"")
                   + (mayHoldSecrets ? QStringLiteral(" (") + QString::number(text.size()) + QStringLiteral(" characters)")
                                     : QStringLiteral(": ") + text),
               false);
    // Told once: a text already kept aside was already told.
    if (engine.KeepSettingAside(key, text))
        MessageBox(QStringLiteral("The stored ") + what
                   + QStringLiteral(" could not be read whole. What could be read is shown; the stored text is kept "
                                    "in the preferences file under \"")
                   + key + QStringLiteral("\" and in the application log."));
}

// ---------------------------------------------------------------- activities JSON

QString tbPreferences::ActivitiesToJson()
{
    // Besides returning the text, this hands the same activities to the engine as table rows, so a
    // call has an effect even when the result is dropped. Both forms are built in one pass and
    // cannot differ in which rows they hold.
    const JSONItemRef result = JSONItem::NewObject();
    QList<Engine::ActivityRow> rows;
    for (int row = 0; row < lstActivities->count(); ++row) {
        const ActivityRef activity = ActivityAt(row);
        if (!activity)
            continue;
        const JSONItemRef object = JSONItem::NewObject();
        object->SetValue(QStringLiteral("id"), activity->ID);
        // The name comes from the row's text, not from the record, so what is saved is what the
        // list shows.
        object->SetValue(QStringLiteral("name"), lstActivities->item(row)->text());
        object->SetValue(QStringLiteral("publish"), activity->Publish);
        const JSONItemRef mappings = JSONItem::NewObject();
        for (int i = 0; i < activity->Mappings->Count(); ++i)
            mappings->SetValue(activity->Mappings->Key(i).StringValue(), activity->Mappings->ValueAt(i));
        object->SetValue(QStringLiteral("mappings"), mappings);
        result->Append(object);
        // The table row is read back from the JSON object just built, with its mappings as one
        // JSON text.
        rows.append(
            { object->LookupInteger(QStringLiteral("id")), object->LookupString(QStringLiteral("name")),
                object->LookupBoolean(QStringLiteral("publish")), mappings->ToString(ActivitiesOptions()) });
    }
    // The setting is stored whatever the table says: a refusal is told, and
    // the rows are written again at the next save or when the window closes.
    App().Engine->SetActivityRows(rows);
    return result->ToString(ActivitiesOptions());
}

// Shared by both lists. The callback reads the members that differ and returns the row's name, the
// record wrapped for the row, and the record's own dictionary to fill. Rows are added to those
// already in the list, which is not cleared here.
void tbPreferences::ReadList(const QString &text, QListWidget *list, const QString &asideKey, const QString &what,
                             const QString &membersName, const ReadElement &read)
{
    QString reason;
    const JSONItemRef elements = ParseList(text, reason);
    if (!elements) {
        KeepAside(asideKey, what, text, reason);
        return;
    }
    // Adding and sorting rows can change the selection; with this set, the Display methods ignore
    // that until the list is complete.
    Loading = true;
    bool malformed = false;
    for (int i = 0; i < elements->Count(); ++i) {
        const JSONItemRef element = elements->ChildAt(i);
        // One bad element is skipped and marked, and the rest of the list is still read.
        if (!element || !element->IsObject()) {
            malformed = true;
            continue;
        }
        // Members points into the record that Tag already holds, so values set after the row is
        // added still reach the row's record.
        const ListRecord record = read(*element, malformed);
        auto *item = new QListWidgetItem(record.Name);
        item->setData(Qt::UserRole, record.Tag);
        list->addItem(item);
        // The mappings or settings, copied member by member, values as read.
        const JSONItemRef members = element->Child(membersName);
        if (members && members->IsObject()) {
            for (const QString &name : members->Names())
                record.Members->SetValue(name, members->Value(name));
        } else if (element->HasName(membersName)) {
            malformed = true;
        }
    }
    SortList(list);
    Loading = false;
    // Done after the loop, so a text with several damaged elements is kept and told once, and kept
    // whole.
    if (malformed)
        KeepAside(asideKey, what, text, QStringLiteral("some elements are not as expected"));
}

void tbPreferences::ActivitiesFromJson(const QString &text)
{
    ReadList(text, lstActivities, ActivitiesAsideKey(), QStringLiteral("activities"), QStringLiteral("mappings"),
             [](const JSONItem &element, bool &malformed) {
                 auto activity = std::make_shared<Activity>();
                 activity->ID = IntegerMember(element, QStringLiteral("id"), malformed);
                 activity->Name = TextMember(element, QStringLiteral("name"), malformed);
                 // An activity without a readable flag counts as published.
                 activity->Publish = BooleanMember(element, QStringLiteral("publish"), true, malformed);
                 return ListRecord{activity->Name, QVariant::fromValue(activity), activity->Mappings};
             });
}

// ---------------------------------------------------------------- destinations JSON

QString tbPreferences::PublishTargetsToJson()
{
    const JSONItemRef result = JSONItem::NewObject();
    for (int row = 0; row < lstPublishTargets->count(); ++row) {
        const PublishTargetRef target = TargetAt(row);
        if (!target)
            continue;
        const JSONItemRef object = JSONItem::NewObject();
        // As with the activities, the row's text is what gets saved as the name.
        object->SetValue(QStringLiteral("name"), lstPublishTargets->item(row)->text());
        object->SetValue(QStringLiteral("tag"), target->BundleName);
        const JSONItemRef settings = JSONItem::NewObject();
        for (int i = 0; i < target->Settings->Count(); ++i) {
            // Settings edited in the window arrive as text, so "True" or "false" is turned into a
            // JSON boolean here. Only the exact words count, in any case; "yes" or " true" stays
            // text. The change is made to the copy, and the record keeps its own value.
            Variant value = target->Settings->ValueAt(i);
            if (value.IsText()) {
                const QString lower = value.StringValue().toLower();
                if (lower == QStringLiteral("true"))
                    value = true;
                else if (lower == QStringLiteral("false"))
                    value = false;
            }
            settings->SetValue(target->Settings->Key(i).StringValue(), value);
        }
        object->SetValue(QStringLiteral("settings"), settings);
        // Left out when empty, so a destination read without one is written back without one.
        if (!target->BundleUUID.isEmpty())
            object->SetValue(Engine::DestinationUuidKey(), target->BundleUUID);
        result->Append(object);
    }
    return result->ToString(Engine::PublishTargetsWriteOptions());
}

void tbPreferences::PublishTargetsFromJson(const QString &text)
{
    ReadList(text, lstPublishTargets, PublishTargetsAsideKey(), QStringLiteral("publish destinations"),
             QStringLiteral("settings"), [](const JSONItem &element, bool &malformed) {
                 auto target = std::make_shared<PublishTarget>();
                 target->Name = TextMember(element, QStringLiteral("name"), malformed);
                 target->BundleName = TextMember(element, QStringLiteral("tag"), malformed);
                 // Destinations stored before it was recorded have none.
                 if (element.HasName(Engine::DestinationUuidKey()))
                     target->BundleUUID = TextMember(element, Engine::DestinationUuidKey(), malformed);
                 return ListRecord{target->Name, QVariant::fromValue(target), target->Settings};
             });
}

// ---------------------------------------------------------------- saving

void tbPreferences::SaveActivities()
{
    App().Engine->SetActivities(ActivitiesToJson());
}

// Replaces each clear secret in the records with a reference, after handing its text to the secret
// store. A value that could not be moved is still not a reference, so the next save tries it
// again.
void tbPreferences::MoveSecretsAside()
{
    for (int row = 0; row < lstPublishTargets->count(); ++row) {
        const PublishTargetRef target = TargetAt(row);
        if (!target)
            continue;
        for (int i = 0; i < target->Settings->Count(); ++i) {
            const QString key = target->Settings->Key(i).StringValue();
            const Variant value = target->Settings->ValueAt(i);
            // Left as they are: ordinary settings, values that are not text, empty ones, and those
            // already moved. Without the last test the reference text itself would be stored over
            // the real secret.
            if (!PublishTargetSecrets::IsSecretName(key) || !value.IsText() || value.StringValue().isEmpty()
                || PublishTargetSecrets::IsReference(value))
                continue;
            // The clear text stays where it was until the store has it.
            if (PublishTargetSecrets::Store(target->Name, key, value.StringValue()))
                target->Settings->SetValue(key, PublishTargetSecrets::ReferenceText());
            else
                App().Engine->Log(kApp,
                                  QStringLiteral("The setting ") + key + QStringLiteral(" of the publish destination ")
                                      + target->Name + QStringLiteral(" could not be moved to the secret store"),
                                  false);
        }
    }
}

void tbPreferences::SavePublishTargets()
{
    // Must come before PublishTargetsToJson, which writes whatever the records hold at that
    // moment.
    MoveSecretsAside();
    App().Engine->SetPublishTargets(PublishTargetsToJson());
}

// ---------------------------------------------------------------- activities tab

void tbPreferences::lstActivities_Change()
{
    DisplayActivity(SelectedActivity());
}

void tbPreferences::DisplayActivity(const ActivityRef &activity)
{
    // Keeps calls made while a list is being read, or while this method is itself filling widgets,
    // from rebuilding the rows.
    if (Loading)
        return;
    FlagGuard loading(Loading);
    // A job being typed is stored before its row goes.
    for (const auto &row : PublishTranslations) {
        if (row) {
            row->FinishEditing();
            // Set after FinishEditing so the typed job is still taken. The row is then hidden at
            // once, because deleteLater destroys it only when control is back in the event loop;
            // until then it would stand among the new rows.
            row->Loading = true;
            row->hide();
            row->deleteLater();
        }
    }
    PublishTranslations.clear();
    if (!activity) {
        chkActPublish->hide();
        lblPublishTranslations->hide();
        scrPublishTranslations->hide();
        return;
    }
    // The check box handler sees Loading and returns, so showing the stored flag does not save it
    // again.
    chkActPublish->setChecked(activity->Publish);
    chkActPublish->show();
    lblPublishTranslations->show();

    // QRect::bottom is the last row of pixels inside, hence the 1. A label at y 40 and 20 high has
    // its bottom at 59; with its layer at y 30 the area starts at 59 + 1 + 30 = 90.
    const int firstTop = lblPublishTranslations->geometry().bottom() + 1 + TabLayers[Activities]->y();
    const int left = lblPublishTranslations->x();
    const int rowWidth = Content->width() - left - 50;
    QWidget *rows = scrPublishTranslations->widget();
    // The rows start at the area's top left, where they stood in the window.
    Place(scrPublishTranslations, left, firstTop, rowWidth,
          std::max(0, TabPanel1->geometry().bottom() - 5 - firstTop));
    scrPublishTranslations->verticalScrollBar()->setValue(0);
    scrPublishTranslations->show();
    QRect rowsArea;
    tbBundleManager *manager = Bundles();
    for (int i = 0; i < lstPublishTargets->count(); ++i) {
        const PublishTargetRef target = TargetAt(i);
        if (!target)
            continue;
        auto *row = new tbPublishTranslation(this, rows);
        // Stays set until Load has run, so the row's own filling can be told from an edit.
        row->Loading = true;
        row->Activity = activity;
        row->PublishTargetName = target->Name;
        row->PublishTargetBundle = target->BundleName;
        row->lblLabel->setText(target->Name + QStringLiteral(":"));
        // Rows stand 30 apart and 25 high, more where the font needs it.
        const QSize rowNeed = row->Needed();
        // A need of 20 gives a pitch of 30 and a height of 25; a need of 34 gives 39 and 34. The
        // gap between rows is 5 both times.
        const int pitch = std::max(30, rowNeed.height() + 5);
        row->setGeometry(0, pitch * i, std::max(rowWidth, rowNeed.width()), std::max(25, rowNeed.height()));
        rowsArea |= row->geometry();
        row->txtValue->installEventFilter(this);
        row->popMenu->installEventFilter(this);
        // A mapping belongs to the name and the bundle together, such as "Site:FTP". Removing a
        // destination leaves the activities alone, so adding it again with the same name and type
        // finds the old mapping.
        const QString key = target->Name + QLatin1Char(':') + target->BundleName;
        row->Value = activity->Mappings->HasKey(key) ? ValueText(activity->Mappings->Value(key)) : QString();
        const tbBundleRef bundle = manager ? manager->Bundle(target->BundleName) : nullptr;
        // A bundle that can list its jobs gets the menu; for the others, and when the bundle is
        // not found, the job is typed into the text field.
        const bool listsJobs = bundle && bundle->HasHook(QStringLiteral("entry:listJobs"));
        row->popMenu->setVisible(listsJobs);
        row->txtValue->setVisible(!listsJobs);
        row->show();
        PublishTranslations.push_back(row);
        try {
            row->Load();
        } catch (...) {
            // The row is already in PublishTranslations, so after a failure it stays there until
            // the next display clears it, and it must not be left marked as loading.
            row->Loading = false;
            throw;
        }
        row->Loading = false;
    }
    // Three rows with pitch 30 and height 25 end at y 84, so the height is 85. With no
    // destinations the empty QRect has right and bottom at -1, which gives a size of 0 by 0.
    rows->resize(rowsArea.right() + 1, rowsArea.bottom() + 1);
    // The scroll bar, when the rows need one, stands beside them, not over them.
    const int bar = rows->height() > scrPublishTranslations->height()
        ? scrPublishTranslations->verticalScrollBar()->sizeHint().width()
        : 0;
    scrPublishTranslations->resize(rows->width() + bar, scrPublishTranslations->height());
    GrowToHold(scrPublishTranslations);
}

void tbPreferences::btnAddActivity_Action()
{
    Event(QStringLiteral("Add Activity"), QStringLiteral("1"), kButton);
    DoAddActivity();
}

void tbPreferences::DoAddActivity()
{
    // Any value above 0 means the last name was taken: the next round first shows the caution,
    // where Cancel gives up the whole addition.
    int duplicates = 0;
    bool again = true;
    QString name;
    while (again) {
        if (duplicates > 0) {
            MessageDialog dialog;
            dialog.Icon = MessageDialog::IconType::Caution;
            dialog.Message = QStringLiteral("That name has already been used, please enter a unique name.");
            dialog.ActionButton = {QStringLiteral("Enter New Name"), true};
            dialog.CancelButton.visible = true;
            if (dialog.ShowModal(this) == MessageDialog::Result::Cancel)
                return;
        }
        name = InputBox::ShowDialog5(QStringLiteral("Enter a name for the new activity."),
                                     QStringLiteral("Add Activity"), QString(), this, QStringLiteral("Create"));
        // An empty answer ends the addition with nothing changed.
        if (name.isEmpty())
            return;
        again = false;
        for (int row = 0; row < lstActivities->count(); ++row) {
            // Case is ignored, so "backup" is refused when "Backup" exists.
            if (lstActivities->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
                ++duplicates;
                again = true;
            }
        }
    }
    Engine &engine = *App().Engine;
    auto activity = std::make_shared<Activity>();
    activity->Name = name;
    // The new id is one above the engine's last one, 13 after 12, and not one above the highest
    // row. The counter is moved on first and is not set back on removal, so the id of a removed
    // activity is not given out again.
    engine.SetLastActivityId(engine.GetLastActivityId() + 1);
    activity->ID = engine.GetLastActivityId();
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, QVariant::fromValue(activity));
    lstActivities->addItem(item);
    // Selected before sorting, since the new row is last only now; SortList then carries the
    // selection to its final place.
    SelectRow(lstActivities, lstActivities->count() - 1);
    Event(QStringLiteral("Added Activity"), QStringLiteral("1"), kSet);
    SortList(lstActivities);
    engine.SetActivities(ActivitiesToJson());
}

namespace {

// Asks "Are you sure ...?" with Yes and No; true for Yes.
bool ConfirmRemoval(const QString &what, const QString &name)
{
    MessageDialog dialog;
    dialog.Icon = MessageDialog::IconType::Question;
    dialog.Message = QStringLiteral("Are you sure you want to remove the ") + what + QStringLiteral(" \"") + name
        + QStringLiteral("\"?");
    dialog.ActionButton = {QStringLiteral("Yes"), true};
    dialog.CancelButton = {QStringLiteral("No"), true};
    // Whatever does not come back as Action counts as No.
    return dialog.ShowModal() == MessageDialog::Result::Action;
}

// Removes the selected row and selects the one above it (the new first row
// when the first went); the list reports the change once, afterwards.
void RemoveSelectedRow(QListWidget *list, const std::function<void()> &changed)
{
    const int row = list->currentRow();
    {
        const QSignalBlocker blocker(list);
        // takeItem gives the item to the caller, so it has to be deleted here; that also drops the
        // row's hold on its record.
        delete list->takeItem(row);
        // Removing row 2 selects row 1, and removing row 0 selects the new row 0. When the list is
        // empty, next stays -1 and SelectRow clears the selection.
        int next = row - 1;
        if (next < 0 && list->count() > 0)
            next = 0;
        SelectRow(list, next);
    }
    // Runs after the blocker has gone, and shows the record now selected, or hides the details
    // when none is left.
    changed();
}

}  // namespace

void tbPreferences::btnRemoveActivity_Action()
{
    const ActivityRef activity = SelectedActivity();
    // Reported before the test, with "0" for a press that had nothing to remove.
    Event(QStringLiteral("Remove Activity"), activity ? QStringLiteral("1") : QStringLiteral("0"), kButton);
    if (!activity)
        return;
    if (!ConfirmRemoval(QStringLiteral("activity"), lstActivities->currentItem()->text()))
        return;
    RemoveSelectedRow(lstActivities, [this] { lstActivities_Change(); });
    App().Engine->SetActivities(ActivitiesToJson());
}

void tbPreferences::chkActPublish_Action()
{
    // Tells a click by the user from DisplayActivity setting the box.
    if (Loading)
        return;
    const ActivityRef activity = SelectedActivity();
    if (!activity)
        return;
    activity->Publish = chkActPublish->isChecked();
    SaveActivities();
}

// ---------------------------------------------------------------- destinations tab

void tbPreferences::lstPublishTargets_Change()
{
    DisplayTarget(SelectedTarget());
}

void tbPreferences::DisplayTarget(const PublishTargetRef &target)
{
    if (Loading)
        return;
    FlagGuard loading(Loading);
    lstTargetSettings->clear();
    if (!target) {
        lstTargetSettings->hide();
        return;
    }
    lstTargetSettings->show();
    for (int i = 0; i < target->Settings->Count(); ++i) {
        const QString key = target->Settings->Key(i).StringValue();
        // Kept out of the view but not out of the record, so it is still saved with the other
        // settings.
        if (key.compare(QStringLiteral("publishTargetName"), Qt::CaseInsensitive) == 0)
            continue;
        const QString label = BAHelper::KeyWords(key);
        QString value = ValueText(target->Settings->ValueAt(i));
        // An empty secret stays visibly empty, which tells the user that it has not been set.
        if (PublishTargetSecrets::IsSecretName(key) && !value.isEmpty())
            value = kMask;
        auto *item = new QTreeWidgetItem(lstTargetSettings, {label, value});
        // The column shows a reworded label, so the real key travels with the item for
        // lstTargetSettings_DoubleClick.
        item->setData(0, Qt::UserRole, key);
    }
}

void tbPreferences::btnAddPublishTarget_Action()
{
    Event(QStringLiteral("Add Publish Target"), QStringLiteral("1"), kButton);
    DoAddPublishTarget(QString());
}

void tbPreferences::DoAddPublishTarget(const QString &proposedName)
{
    QStringList types;
    tbBundleManager *manager = Bundles();
    if (manager) {
        // Only bundles with the publish hook are offered. Without a manager the list of types is
        // empty, and the addition ends further down because no bundle is found.
        for (const tbBundleRef &bundle : manager->BundlesForHook(QStringLiteral("entry:publish")))
            types.append(bundle->Name());
    }
    int duplicates = 0;
    bool again = true;
    QString proposed = proposedName;
    QString type;
    QString name;
    while (again) {
        again = false;
        if (duplicates > 0) {
            MessageDialog dialog;
            dialog.Icon = MessageDialog::IconType::Caution;
            dialog.Message = QStringLiteral("That name has already been used, please enter a unique name.");
            dialog.ActionButton = {QStringLiteral("Enter New Name"), true};
            dialog.CancelButton.visible = true;
            if (dialog.ShowModal(this) == MessageDialog::Result::Cancel)
                return;
        }
        const QString result = InputBox::ShowDialog8(
            QStringLiteral("Select the type and enter a name for the new publish destination."),
            QStringLiteral("Add Publish Destination"), proposed, this, QStringLiteral("Create"), types,
            QStringLiteral("Destination Type:"), QStringLiteral("Destination Name:"));
        if (result.isEmpty())
            return;
        // The box returns both answers in one text: "FTP|Site" gives the type "FTP" and the name
        // "Site". QStringList::value gives an empty text for a missing part, which the next test
        // catches.
        const QStringList parts = result.split(QLatin1Char('|'));
        type = parts.value(0);
        name = parts.value(1);
        proposed = type;
        if (type.isEmpty() || name.isEmpty()) {
            MessageBox(QStringLiteral("Both a Destination Type and Destination Name are required."));
            // A missing part ends the addition; unlike a taken name, it is not asked for again.
            return;
        }
        for (int row = 0; row < lstPublishTargets->count(); ++row) {
            // The name has to be unique for more than the list: secrets are stored under it
            // together with the setting's key, so two destinations with one name would share them.
            if (lstPublishTargets->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
                ++duplicates;
                again = true;
            }
        }
    }
    // Looked up before anything is created, so an unknown type leaves the list and the stored
    // settings untouched.
    const tbBundleRef bundle = manager ? manager->Bundle(type) : nullptr;
    if (!bundle) {
        App().Engine->Log(kApp, QStringLiteral("Could not find the bundle named '") + type + QStringLiteral("'."),
                          true);
        return;
    }
    auto target = std::make_shared<PublishTarget>();
    target->Name = name;
    target->BundleName = type;
    target->BundleUUID = bundle->BundleUUID();
    // The manifest's defaults: nothing of a destination bound before.
    const DictionaryRef defaults = bundle->Settings();
    // Copied one by one into the record's own dictionary, so that editing this destination does
    // not change the bundle's settings.
    for (int i = 0; i < defaults->Count(); ++i)
        target->Settings->SetValue(defaults->Key(i).StringValue(), defaults->ValueAt(i));
    auto *item = new QListWidgetItem(name);
    item->setData(Qt::UserRole, QVariant::fromValue(target));
    lstPublishTargets->addItem(item);
    SelectRow(lstPublishTargets, lstPublishTargets->count() - 1);
    SortList(lstPublishTargets);
    // A default that is a secret in clear text is moved to the secret store by this same save.
    SavePublishTargets();
}

void tbPreferences::btnRemovePublishTarget_Action()
{
    // This reference keeps the record alive after its row is deleted, so its settings can still be
    // gone through to forget the secrets.
    const PublishTargetRef target = SelectedTarget();
    Event(QStringLiteral("Remove Publish Target"), target ? QStringLiteral("1") : QStringLiteral("0"), kButton);
    if (!target)
        return;
    if (!ConfirmRemoval(QStringLiteral("Publish Destination"), lstPublishTargets->currentItem()->text()))
        return;
    // Comes after the confirmation, and the secrets are dropped after that, so answering No leaves
    // everything in place.
    RemoveSelectedRow(lstPublishTargets, [this] { lstPublishTargets_Change(); });
    // The destination's secrets go with it.
    for (int i = 0; i < target->Settings->Count(); ++i) {
        const QString key = target->Settings->Key(i).StringValue();
        if (PublishTargetSecrets::IsSecretName(key))
            PublishTargetSecrets::Forget(target->Name, key);
    }
    SavePublishTargets();
}

void tbPreferences::lstTargetSettings_DoubleClick()
{
    QTreeWidgetItem *item = lstTargetSettings->currentItem();
    const PublishTargetRef target = SelectedTarget();
    // The current item can be one that is no longer selected, and then there is nothing to change.
    if (!item || !item->isSelected() || !target)
        return;
    const QString key = item->data(0, Qt::UserRole).toString();
    const bool secret = PublishTargetSecrets::IsSecretName(key);
    // The box says which setting it changes: it covers the list that showed it.
    const QString prompt = QStringLiteral("Enter a new value for ") + item->text(0).trimmed() + QLatin1Char(':');
    QString entered;
    if (secret) {
        // A secret is never shown: the field starts empty and hides what is
        // typed, and an empty answer keeps the stored secret.
        QLineEdit *field = InputBox::Instance().txtValue();
        field->setEchoMode(QLineEdit::Password);
        // The box is one shared instance, so its field is set back on every way out, an exception
        // included; otherwise the next ordinary question would hide its input too.
        const ScopeGuard plain([field] { field->setEchoMode(QLineEdit::Normal); });
        entered = InputBox::ShowDialog5(prompt, QString(), QString(), this, QStringLiteral("Change"));
    } else {
        entered = InputBox::ShowDialog5(prompt, QString(), item->text(1), this, QStringLiteral("Change"));
    }
    // A cancelled box and an empty answer are treated alike, so a setting cannot be emptied here.
    if (entered.isEmpty())
        return;
    if (secret) {
        // The store comes first: if it fails, the record still holds the old value and nothing is
        // saved.
        if (!PublishTargetSecrets::Store(target->Name, key, entered)) {
            MessageBox(QStringLiteral("The new value of ") + item->text(0).trimmed()
                       + QStringLiteral(" could not be kept in the secret store, so it was not changed."));
            return;
        }
        // The record gets the reference and the list gets the mask, so the entered text goes into
        // neither.
        target->Settings->SetValue(key, PublishTargetSecrets::ReferenceText());
        item->setText(1, kMask);
    } else {
        // Kept as text in the record; a typed "true" becomes a boolean when PublishTargetsToJson
        // writes it.
        target->Settings->SetValue(key, entered);
        item->setText(1, entered);
    }
    SavePublishTargets();
}
