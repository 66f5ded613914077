#include "browser/entries/tbEntryBrowserPublish.h"

#include "browser/entries/EntryDurationCalculation.h"
#include "browser/entries/EntryPublishRun.h"
#include "browser/entries/tbEntryBrowser.h"
#include "browser/entries/tbEntryBrowserRow.h"
#include "bundles/tbBundle.h"
#include "bundles/tbBundleRecords.h"
#include "core/helpers/BAHelper.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/data/TimeEntries.h"
#include "core/data/Zizazoduvud.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/HTTPClient.h"
#include "platform/MessageBox.h"
#include "platform/MessageDialog.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/Text.h"
#include "platform/TextFit.h"

#include <QComboBox>
#include <QDate>
#include <QLocale>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>

#include <vector>

int tbEntryBrowserPublish::lastIndex = -1;
std::function<void(QProgressDialog &)> tbEntryBrowserPublish::CalculateWatcher;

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
    lblDurations = new QLabel(Rectangle1);
    lblDurations->setObjectName(QStringLiteral("lblDurations"));
    lblDurations->setWordWrap(true);
    lblDurations->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        QPalette palette = lblDurations->palette();
        palette.setColor(QPalette::WindowText, QColor(0xF0, 0xC0, 0x60));
        lblDurations->setPalette(palette);
    }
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
    FitToTexts();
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
    const int dx = width() - m_fittedSize.width();
    const int dy = height() - m_fittedSize.height();
    Rectangle1->setGeometry(0, 0, width(), height());
    QWidget *const placed[] = {Label5, popPublishTargets, btnCalculate, btnPublish};
    for (int i = 0; i < 4; ++i)
        placed[i]->setGeometry(m_fitted[i].translated(dx, dy));
    lblDurations->setGeometry(12, 2 + dy, std::max(0, m_fitted[0].x() + dx - 12 - 12 - 8), kDesignHeight - 4);
    FitDurationsNote();
    txtNavKeys->setGeometry(96, -56, 80, 22);
    txtNavKeys1->setGeometry(0, 0, 80, 22);
}

void tbEntryBrowserPublish::FitToTexts()
{
    // The designed places hold the texts at the usual desktop font; a larger
    // font grows them, the ones to the right moving right (the whole row then
    // keeps its distance from the right edge).
    TextFit::SetSample(popPublishTargets, ManageIntegrationsRow());
    QList<TextFit::Placed> items = {{Label5, QRect(325, 15, 75, 20)},
                                    {popPublishTargets, QRect(404, 14, 176, 20)},
                                    {btnCalculate, QRect(592, 13, 137, 20)},
                                    {btnPublish, QRect(741, 12, 117, 20)}};
    const QSize grown = TextFit::Fit(items);
    // The panel's height is the window's; the row grows up from its bottom.
    m_fittedSize = QSize(kDesignWidth + grown.width(), kDesignHeight);
    for (int i = 0; i < 4; ++i)
        m_fitted[i] = items[i].rect.translated(0, -grown.height());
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
        // The Preferences window, on its "Entry Publishing" tab.
        CoreServices::Instance().Windows.ShowPreferences(1);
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
    QStringList waiting;
    if (tbEntryBrowser *window = tbEntryBrowser::Existing()) {
        for (const auto &row : window->Rows) {
            // Only an empty field is still to be worked out (as Calculate sees it).
            if (!row || !row->txtDuration->text().isEmpty())
                continue;
            someEmpty = true;
            // A row without an activity is not published: it holds nothing back.
            if (row->CurrentFields().ActivityId <= 0)
                continue;
            const QString key = row->EntryDateTime.SQLDateTime();
            const QDate day = QDate::fromString(key.left(10), QStringLiteral("yyyy-MM-dd"));
            QString name = QLocale::c().dayName(day.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') + key.mid(11, 5);
            if (const auto why = m_unfilled.constFind(key); why != m_unfilled.constEnd())
                name += QStringLiteral(" (") + *why + QLatin1Char(')');
            waiting.append(name);
        }
    }
    const int chosen = popPublishTargets->currentIndex();
    const bool destination =
        chosen >= 0 && !TextEquals(popPublishTargets->itemText(chosen), QStringLiteral("Manage integrations..."));
    btnCalculate->setEnabled(someEmpty);
    btnPublish->setEnabled(destination && waiting.isEmpty() && !m_run);
    if (waiting.isEmpty()) {
        lblDurations->clear();
        lblDurations->setToolTip(QString());
        m_durationsShort.clear();
        return;
    }
    const QString text = (waiting.size() == 1 ? QStringLiteral("Needs a duration before publishing: ")
                                              : QString::number(waiting.size())
                                                    + QStringLiteral(" entries need a duration before publishing: "))
        + waiting.join(QStringLiteral(", "));
    lblDurations->setToolTip(text);
    m_durationsShort = waiting.size() == 1 ? QStringLiteral("1 entry needs a duration before publishing")
                                           : QString::number(waiting.size())
                                                 + QStringLiteral(" entries need a duration before publishing");
    FitDurationsNote();
}

void tbEntryBrowserPublish::FitDurationsNote()
{
    const QString full = lblDurations->toolTip();
    if (full.isEmpty()) {
        lblDurations->clear();
        return;
    }
    // Cut text would hide the very row names it is there to give: a list too
    // long for the strip gives the count, and the names in its tooltip.
    const QRect room(0, 0, std::max(1, lblDurations->width()), 10000);
    const int needed = lblDurations->fontMetrics().boundingRect(room, Qt::TextWordWrap, full).height();
    lblDurations->setText(needed <= lblDurations->height() ? full : m_durationsShort);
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
    // it was read: rows may have been moved since. A save refused there (its
    // box has said why) would be refused again by every row to fill.
    const bool written = window->FlushPendingSaves();
    if (!self || !written)
        return;
    // Every entry the window lists bounds the one before it, those without an
    // activity too.
    const RecordSetRef week = App().Engine->TimeEntries->GetAllEntries(PublishWeekStart.TotalSecondsInteger());
    if (!week || !self)
        return;

    std::vector<std::optional<Date>> starts;
    for (week->MoveFirst(); !week->IsEOF(); week->MoveNext())
        starts.push_back(Date::FromSQLText(week->Field(QStringLiteral("dateTime")).StringValue()));

    m_unfilled.clear();
    const qint64 roundTo = App().Engine->GetEntryRoundTo();
    // Every row is a commit of its own, waited for on the disk: a long week
    // takes a while, and the window is not left frozen meanwhile. Owned here
    // but parented to the window, which may go while events are handled.
    QPointer<QProgressDialog> progress = new QProgressDialog(
        QStringLiteral("Calculating durations..."), QStringLiteral("Cancel"), 0, int(starts.size()), window);
    const ScopeGuard closeProgress([&progress] { delete progress.data(); });
    progress->setWindowTitle(QStringLiteral("Calculate Durations"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(kCalculateProgressAfterMs);
    for (size_t i = 0; i < starts.size(); ++i) {
        if (!progress || !self)
            return;
        progress->setValue(int(i));
        if (progress && CalculateWatcher)
            CalculateWatcher(*progress);
        if (!self)
            return;
        if (!progress || progress->wasCanceled())
            break;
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
        // An end at or before the start is no end: the row stays empty, and
        // the panel says why.
        if (!end) {
            m_unfilled.insert(start.SQLDateTime(), QStringLiteral("no capture that day to end it"));
            continue;
        }
        if (*end <= start) {
            m_unfilled.insert(start.SQLDateTime(), QStringLiteral("no capture after it that day"));
            continue;
        }

        row->txtDuration->setText(
            EntryDurationCalculation::FieldText(EntryDurationCalculation::Duration(start, *end, roundTo)));
        const bool written = row->DoSaveEntry();
        if (!self)
            return;
        // A database that refused this row (another program holds it locked)
        // would refuse the next ones too, each after its own wait and with its
        // own box. The rows left keep their empty duration for another try.
        if (!written && row && row->HoldsUnsavedEdit())
            break;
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
    if (!self || !ConfirmPlainHttp(name, bundle->BoundSettings()) || !self)
        return;

    // The week as the database holds it now: durations and moves saved since
    // the week was shown are part of what is published. An edit the database
    // still refuses (its box has said so) would go out as the file holds it,
    // not as the week shows it: nothing is published then.
    if (tbEntryBrowser *window = tbEntryBrowser::Existing()) {
        window->SaveRowsBeforeTheyGo(nullptr);
        if (!self || window->HoldsUnsavedEdits())
            return;
    }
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
    bind.ExitCodeDecides = true;

    // Off while the week is on its way, and after, as the outcome stands.
    btnPublish->setEnabled(false);
    m_run = EntryPublishRun::Start(bundle, bind, note);
}

bool tbEntryBrowserPublish::ConfirmPlainHttp(const QString &name, const DictionaryRef &settings)
{
    QString address;
    const auto consider = [&address](const Variant &item) {
        if (!address.isEmpty() || item.GetType() != Variant::Type::String)
            return;
        const QString value = item.StringValue().trimmed();
        if (value.startsWith(QLatin1String("http:"), Qt::CaseInsensitive))
            address = value;
    };
    // What the run is bound to (the manifest's defaults included), and what
    // the user gave the destination.
    if (settings)
        for (int i = 0; i < settings->Count(); ++i)
            consider(settings->ValueAt(i));
    try {
        const JSONItemRef targets = JSONItem::Parse(App().Engine->GetPublishTargets());
        for (int i = 0; targets && targets->IsArray() && i < targets->Count(); ++i) {
            const JSONItemRef target = targets->ChildAt(i);
            if (!target || !target->IsObject() || !TextEquals(target->LookupString(QStringLiteral("name")), name)
                || !target->HasName(QStringLiteral("settings")))
                continue;
            const JSONItemRef given = target->Child(QStringLiteral("settings"));
            if (!given || !given->IsObject())
                continue;
            for (const QString &key : given->Names())
                consider(given->Value(key));
        }
    } catch (const RuntimeException &) {
        // The destinations were read to find the bundle; an unreadable list
        // has no address to warn about.
    }
    if (address.isEmpty())
        return true;
    static QSet<QString> accepted;
    const QString key = name.toLower() + QLatin1Char('\n') + address;
    if (accepted.contains(key))
        return true;
    MessageDialog box;
    box.Icon = MessageDialog::IconType::Caution;
    box.Title = QStringLiteral("Publish Without Encryption?");
    box.Message = QStringLiteral("\"") + name + QStringLiteral("\" publishes without encryption.");
    box.Explanation = QStringLiteral("Its address, ") + HTTPClient::RedactURL(address)
        + QStringLiteral(", starts with http:, so your entries, and any password or access token the destination "
                         "uses, would travel over the network in clear text. If the service offers an https address, "
                         "change the destination in Preferences first.");
    box.PlainText = true;
    box.ActionButton = {QStringLiteral("Publish Anyway"), true};
    box.CancelButton = {QStringLiteral("Cancel"), true};
    if (box.ShowModal(window()) != MessageDialog::Result::Action)
        return false;
    accepted.insert(key);
    return true;
}
