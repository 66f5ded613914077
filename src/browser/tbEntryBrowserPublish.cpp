#include "browser/tbEntryBrowserPublish.h"

#include "browser/EntryDurationCalculation.h"
#include "browser/EntryPublishRun.h"
#include "browser/tbEntryBrowser.h"
#include "browser/tbEntryBrowserRow.h"
#include "bundles/tbBundle.h"
#include "bundles/tbBundleRecords.h"
#include "core/BAHelper.h"
#include "core/CoreServices.h"
#include "core/Engine.h"
#include "core/TimeEntries.h"
#include "core/Zizazoduvud.h"
#include "core/tbDuzuzaririr.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <vector>

int tbEntryBrowserPublish::lastIndex = -1;

tbEntryBrowserPublish::tbEntryBrowserPublish(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tbEntryBrowserPublish"));
    resize(kDesignWidth, kDesignHeight);

    Rectangle1 = new QWidget(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setAutoFillBackground(true);
    SetFillColor(QColor(37, 37, 37));

    Label5 = new QLabel(QStringLiteral("Publish to"), Rectangle1);
    Label5->setObjectName(QStringLiteral("Label5"));
    popPublishTargets = new QComboBox(Rectangle1);
    popPublishTargets->setObjectName(QStringLiteral("popPublishTargets"));
    btnCalculate = new QPushButton(QStringLiteral("Calculate Durations"), Rectangle1);
    btnCalculate->setObjectName(QStringLiteral("btnCalculate"));
    btnCalculate->setEnabled(false);
    btnCalculate->setAutoDefault(false);
    btnPublish = new QPushButton(QStringLiteral("Publish Now"), Rectangle1);
    btnPublish->setObjectName(QStringLiteral("btnPublish"));
    btnPublish->setEnabled(false);
    btnPublish->setAutoDefault(false);
    txtNavKeys = new QLineEdit(this);
    txtNavKeys->setObjectName(QStringLiteral("txtNavKeys"));
    txtNavKeys1 = new QLineEdit(txtNavKeys);
    txtNavKeys1->setObjectName(QStringLiteral("txtNavKeys1"));
    txtNavKeys->installEventFilter(this);
    txtNavKeys1->installEventFilter(this);
    // Out of sight: code may hand them the keys, Tab never does.
    txtNavKeys->setFocusPolicy(Qt::ClickFocus);
    txtNavKeys1->setFocusPolicy(Qt::ClickFocus);

    // The pop-up's Open.
    RefreshPublishTargets();
    connect(popPublishTargets, &QComboBox::currentIndexChanged, this, [this] { popPublishTargets_Change(); });
    // Choosing the destination that is already chosen changes no index, yet it
    // is the user's way to have the buttons set anew (after typing the last
    // missing duration). After a choice that changed the index the handler
    // runs a second time and sets the same state; the manage row never stays
    // chosen, so the Preferences window is not asked for twice.
    connect(popPublishTargets, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index == popPublishTargets->currentIndex()
            && !TextEquals(popPublishTargets->currentText(), QStringLiteral("Manage integrations...")))
            popPublishTargets_Change();
    });
    connect(btnPublish, &QPushButton::clicked, this, [this] { btnPublish_Action(); });
    connect(btnCalculate, &QPushButton::clicked, this, [this] { btnCalculate_Action(); });
    Layout();
}

EntryPublishRun *tbEntryBrowserPublish::ActiveRun() const
{
    return m_run.data();
}

void tbEntryBrowserPublish::SetFillColor(const QColor &color)
{
    QPalette palette = Rectangle1->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    Rectangle1->setPalette(palette);
}

void tbEntryBrowserPublish::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void tbEntryBrowserPublish::Layout()
{
    // Everything but the hidden fields keeps its distance from the right and
    // bottom edges.
    const int dx = width() - kDesignWidth;
    const int dy = height() - kDesignHeight;
    Rectangle1->setGeometry(0, 0, width(), height());
    Label5->setGeometry(325 + dx, 15 + dy, 75, 20);
    popPublishTargets->setGeometry(404 + dx, 14 + dy, 176, 20);
    btnCalculate->setGeometry(592 + dx, 13 + dy, 137, 20);
    btnPublish->setGeometry(741 + dx, 12 + dy, 117, 20);
    txtNavKeys->setGeometry(96, -56, 80, 22);
    txtNavKeys1->setGeometry(0, 0, 80, 22);
}

void tbEntryBrowserPublish::RefreshPublishTargets()
{
    const QString text = App().Engine->GetPublishTargets();
    // A rebuild is not the user's choice: it leaves the buttons and the
    // remembered destination alone.
    const QSignalBlocker blocker(popPublishTargets);
    popPublishTargets->clear();
    if (!text.isEmpty()) {
        try {
            const JSONItemRef targets = JSONItem::Parse(text);
            for (int i = 0; i < targets->Count(); ++i) {
                QString name;
                if (targets->IsArray()) {
                    const JSONItemRef element = targets->ChildAt(i);
                    name = element ? element->LookupString(QStringLiteral("name")) : targets->ValueAt(i).StringValue();
                } else {
                    break;
                }
                popPublishTargets->addItem(name);
            }
        } catch (const JSONException &error) {
            BAHelper::DebugLog(error.Message(), false);
            BAHelper::DebugLog(
                QStringLiteral("Error loading publish destination preferences. Please check settings and try again."),
                true);
        }
    }
    popPublishTargets->addItem(ManageIntegrationsRow());
    popPublishTargets->setCurrentIndex(-1);
}

void tbEntryBrowserPublish::popPublishTargets_Change()
{
    if (TextEquals(popPublishTargets->currentText(), QStringLiteral("Manage integrations..."))) {
        // The Preferences window, on its "Entry Publishing" tab once it exists.
        CoreServices::Instance().Windows.ShowPreferences();
        // Back to the destination chosen last; an index that is no destination
        // of this list (the list has shrunk) clears the selection. Setting it
        // runs this handler again for what is selected now.
        const int destinations = popPublishTargets->count() - 1;
        popPublishTargets->setCurrentIndex(lastIndex >= 0 && lastIndex < destinations ? lastIndex : -1);
        return;
    }
    lastIndex = popPublishTargets->currentIndex();
    ApplyDurationRule();
}

void tbEntryBrowserPublish::ApplyDurationRule()
{
    bool someEmpty = false;
    if (tbEntryBrowser *window = tbEntryBrowser::Existing()) {
        for (const auto &row : window->Rows) {
            if (row && row->txtDuration->text().isEmpty()) {
                someEmpty = true;
                break;
            }
        }
    }
    btnCalculate->setEnabled(someEmpty);
    btnPublish->setEnabled(!someEmpty);
}

bool tbEntryBrowserPublish::txtNavKeys_KeyDown(const QString &)
{
    txtNavKeys->clear();
    return false;
}

bool tbEntryBrowserPublish::txtNavKeys1_KeyDown(const QString &)
{
    txtNavKeys->clear();
    return false;
}

bool tbEntryBrowserPublish::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString key = static_cast<QKeyEvent *>(event)->text();
        if (watched == txtNavKeys && txtNavKeys_KeyDown(key))
            return true;
        if (watched == txtNavKeys1 && txtNavKeys1_KeyDown(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void tbEntryBrowserPublish::btnCalculate_Action()
{
    tbEntryBrowser *window = tbEntryBrowser::Existing();
    if (!window)
        return;
    QPointer<tbEntryBrowserPublish> self(this);
    // Start times come from the database as it is now, not from the week as
    // it was read: rows may have been moved since.
    window->FlushPendingSaves();
    if (!self)
        return;
    // Every entry the window lists bounds the one before it, those without an
    // activity too.
    const RecordSetRef week = App().Engine->TimeEntries->GetAllEntries(PublishWeekStart.TotalSecondsInteger());
    if (!week || !self)
        return;

    std::vector<std::optional<Date>> starts;
    for (week->MoveFirst(); !week->IsEOF(); week->MoveNext())
        starts.push_back(Date::FromSQLText(week->Field(QStringLiteral("dateTime")).StringValue()));

    const qint64 roundTo = App().Engine->GetEntryRoundTo();
    for (size_t i = 0; i < starts.size(); ++i) {
        if (!starts[i])
            continue;
        const Date start = *starts[i];
        QPointer<tbEntryBrowserRow> row = window->RowForKey(start.SQLDateTime());
        if (!row || !row->txtDuration->text().isEmpty())
            continue;

        // The next entry of the same day ends this one; the day's last entry
        // ends with the day's latest capture.
        std::optional<Date> end;
        if (i + 1 < starts.size() && starts[i + 1] && starts[i + 1]->Year() == start.Year()
            && starts[i + 1]->Month() == start.Month() && starts[i + 1]->Day() == start.Day())
            end = starts[i + 1];
        else
            end = EntryDurationCalculation::LastCapture(
                EntryDurationCalculation::DayItems(App().Engine->Zizazoduvud->FolderItemsForDate(start), start));
        // An end at or before the start is no end.
        if (!end || *end <= start)
            continue;

        row->txtDuration->setText(
            EntryDurationCalculation::FieldText(EntryDurationCalculation::Duration(start, *end, roundTo)));
        row->DoSaveEntry();
        if (!self)
            return;
    }
    ApplyDurationRule();
}

void tbEntryBrowserPublish::btnPublish_Action()
{
    Engine &engine = *App().Engine;
    const QString name = popPublishTargets->currentIndex() >= 0 ? popPublishTargets->currentText() : QString();
    if (name.isEmpty()) {
        engine.Log(QStringLiteral("APP"),
                   QStringLiteral("Please first select a destination to publish to.\n\n"
                                  "Select \"Manage Integrations...\" to configure a new publish destination."),
                   true);
        return;
    }
    QPointer<tbEntryBrowserPublish> self(this);
    const tbBundleRef bundle = std::dynamic_pointer_cast<tbBundle>(engine.GetPublishBundle(name));
    if (!bundle) {
        MessageBox(QStringLiteral("Could not load bundle for ") + name);
        return;
    }
    if (!self)
        return;

    // The week as the database holds it now: durations and moves saved since
    // the week was shown are part of what is published.
    if (tbEntryBrowser *window = tbEntryBrowser::Existing())
        window->FlushPendingSaves();
    if (!self)
        return;
    const RecordSetRef week = engine.TimeEntries->GetEntries(PublishWeekStart.TotalSecondsInteger());
    if (!week || !self)
        return;

    // Entries without an activity cannot go to a bundle (it relies on every
    // row's activity fields); the user is told how many stayed behind.
    QString note;
    if (const RecordSetRef all = engine.TimeEntries->GetAllEntries(PublishWeekStart.TotalSecondsInteger())) {
        qint64 leftOut = 0;
        for (all->MoveFirst(); !all->IsEOF(); all->MoveNext())
            if (all->Field(QStringLiteral("hasActivity")).Int64Value() == 0)
                ++leftOut;
        if (leftOut > 0) {
            note = leftOut == 1 ? QStringLiteral("1 entry was left out because it has no activity.")
                                : QString::number(leftOut)
                                      + QStringLiteral(" entries were left out because they have no activity.");
            engine.Log(QStringLiteral("APP"), QStringLiteral("Publish: ") + note, false);
        }
    }
    if (!self)
        return;

    tbHookRun bind;
    bind.Records = tbBundleRecords::FromRecordSet(*week);
    bind.Params = std::make_shared<Dictionary>();
    bind.Params->SetValue(QStringLiteral("startDate"), PublishWeekStart.SQLDate());
    Date end = PublishWeekStart;
    end.SetDay(end.Day() + 6);
    bind.Params->SetValue(QStringLiteral("endDate"), end.SQLDate());
    bind.ResetMsgBoxShown = true;

    // Off while the week is on its way, and after, as the outcome stands.
    btnPublish->setEnabled(false);
    m_run = EntryPublishRun::Start(bundle, bind, note);
}
