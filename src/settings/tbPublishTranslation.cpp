#include "settings/tbPublishTranslation.h"

#include "bundles/tbBundleManager.h"
#include "bundles/tbBundleThread.h"
#include "bundles/wBundle.h"
#include "core/helpers/ControlHelpers.h"
#include "core/engine/Engine.h"
#include "core/app/tbDuzuzaririr.h"
#include "platform/ScopeGuard.h"
#include "platform/TextFit.h"
#include "settings/tbPreferences.h"

#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

const QString kListJobs = QStringLiteral("entry:listJobs");

// The job-list runs that rows started, by bundle: a second row of the same
// bundle waits for the first instead of being refused by the bundle.
QHash<const tbBundle *, std::weak_ptr<tbBundleThread>> &Fetches()
{
    static QHash<const tbBundle *, std::weak_ptr<tbBundleThread>> fetches;
    return fetches;
}

tbBundleRef LoadedBundle(const QString &name)
{
    if (!App().Engine)
        return nullptr;
    auto *manager = dynamic_cast<tbBundleManager *>(App().Engine->BundleManager.get());
    return manager ? manager->Bundle(name) : nullptr;
}

}  // namespace

tbPublishTranslation::tbPublishTranslation(tbPreferences *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("tbPublishTranslation"));
    lblLabel = new QLabel(this);
    lblLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    lblLabel->setGeometry(0, 1, 138, 20);
    txtValue = new QLineEdit(this);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    txtValue->setPlaceholderText(QStringLiteral("Blank for activity name"));
    txtValue->hide();
    popMenu = new QComboBox(this);
    popMenu->setObjectName(QStringLiteral("popMenu"));
    popMenu->hide();
    resize(356, 24);
    tJobListTimer = new QTimer(this);
    tJobListTimer->setInterval(100);
    tJobListTimer->start();

    txtValue->installEventFilter(this);
    // Only the user's pick stores: a fill's selection is not a choice.
    connect(popMenu, &QComboBox::activated, this, [this](int index) {
        if (!Loading && !m_inert)
            SaveValue(index >= 0 ? popMenu->itemText(index) : QString());
    });
    connect(tJobListTimer, &QTimer::timeout, this, [this] { tJobListTimer_Action(); });
}

tbPublishTranslation::~tbPublishTranslation()
{
    // The run goes on without the row (its window holds the thread) and
    // still fills the bundle's cache.
    Loading = true;
}

void tbPublishTranslation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The field and the pop-up keep their distance from the right edge; a
    // larger font widens the label and moves them right.
    const QSize label = lblLabel->sizeHint();
    const int labelWidth = std::max(138, label.width());
    lblLabel->setGeometry(0, 1, labelWidth, std::max(20, label.height()));
    const int left = labelWidth + 12;
    txtValue->setGeometry(left, 2, std::max(0, width() - left - 5), std::max(22, TextFit::Needed(txtValue).height()));
    popMenu->setGeometry(left, 2, std::max(0, width() - left - 5), std::max(20, TextFit::Needed(popMenu).height()));
}

QSize tbPublishTranslation::Needed() const
{
    const QSize label = lblLabel->sizeHint();
    const QSize field = TextFit::Needed(txtValue).expandedTo(TextFit::Needed(popMenu));
    return QSize(std::max(138, label.width()) + 12 + field.width() + 5,
                 std::max({label.height() + 1, field.height() + 2, 24}));
}

bool tbPublishTranslation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtValue && event->type() == QEvent::FocusOut && !Loading && !m_inert)
        SaveValue(txtValue->text());
    return QWidget::eventFilter(watched, event);
}

void tbPublishTranslation::FinishEditing()
{
    if (Loading || m_inert || txtValue->isHidden())
        return;
    if (window()->focusWidget() == txtValue)
        SaveValue(txtValue->text());
}

void tbPublishTranslation::SaveValue(const QString &text)
{
    if (!Activity)
        return;
    Activity->Mappings->SetValue(Key(), text);
    // Through the window that owns the row: never through the accessor,
    // which would open a new window while this one closes.
    if (m_owner)
        m_owner->SaveActivities();
}

void tbPublishTranslation::Load()
{
    const tbBundleRef bundle = LoadedBundle(PublishTargetBundle);
    if (!bundle) {
        // Told once per row, in the log: the engine's dialog on every click
        // would say the same.
        if (App().Engine)
            App().Engine->Log(QStringLiteral("APP"),
                              QStringLiteral("The bundle ") + PublishTargetBundle
                                  + QStringLiteral(" of the publish destination ") + PublishTargetName
                                  + QStringLiteral(" is not loaded; its job translation cannot be changed."),
                              false);
        MakeInert();
        txtValue->setText(Value);
        return;
    }
    if (!bundle->HasHook(kListJobs)) {
        tJobListTimer->stop();
        txtValue->setText(Value);
        return;
    }
    StartFetch();
}

void tbPublishTranslation::MakeInert()
{
    m_inert = true;
    m_waiting = false;
    tJobListTimer->stop();
    txtValue->setEnabled(false);
    popMenu->setEnabled(false);
}

bool tbPublishTranslation::FetchUnderWay(const tbBundle *bundle)
{
    auto &fetches = Fetches();
    const auto found = fetches.find(bundle);
    if (found == fetches.end())
        return false;
    const std::shared_ptr<tbBundleThread> thread = found->lock();
    if (thread && !thread->Complete())
        return true;
    fetches.erase(found);
    return false;
}

void tbPublishTranslation::StartFetch()
{
    const tbBundleRef loaded = LoadedBundle(PublishTargetBundle);
    if (!loaded) {
        MakeInert();
        return;
    }
    // A bundle runs one hook at a time: wait on the timer until it is free
    // and then ask its cache again.
    if (loaded->Running() || FetchUnderWay(loaded.get())) {
        m_waiting = true;
        return;
    }
    m_waiting = false;
    const tbBundleRef bundle = std::dynamic_pointer_cast<tbBundle>(App().Engine->GetPublishBundle(PublishTargetName));
    if (!bundle) {
        // The engine has told the user why.
        MakeInert();
        return;
    }
    // Made right after the binding: the run keeps this destination's settings.
    BundleThread = std::make_shared<tbBundleThread>(bundle, kListJobs, true, QString());
    const QString cached = bundle->GetHookCache(kListJobs, true, QString());
    if (!cached.isEmpty()) {
        BundleThread->SetComplete(cached);
        return;
    }
    auto *window = new wBundle();
    // The window goes when its countdown (or the user) closes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Label1->setText(PublishTargetBundle + QStringLiteral("::") + kListJobs);
    window->BundleThread = BundleThread;
    Fetches().insert(bundle.get(), BundleThread);
    BundleThread->start();
}

void tbPublishTranslation::tJobListTimer_Action()
{
    if (m_waiting) {
        StartFetch();
        return;
    }
    if (!BundleThread || !BundleThread->Complete())
        return;
    const tbHookOutcome outcome = BundleThread->Outcome();
    if (outcome.Status == tbHookStatus::Refused) {
        // Another run of the bundle got there first: not an empty list.
        BundleThread.reset();
        m_waiting = true;
        return;
    }
    // A list whose run failed or was cancelled is half a list, or an error
    // page: none of its lines is a job to pick. The stored job stays shown,
    // and the next showing asks the bundle again.
    if (outcome.Failed || outcome.Cancelled)
        Fill(Value);
    else
        Fill(outcome.Result);
    tJobListTimer->stop();
}

void tbPublishTranslation::Fill(const QString &result)
{
    FlagGuard loading(Loading);
    popMenu->clear();
    popMenu->addItems(result.split(QLatin1Char('\n')));
    popMenu->setCurrentIndex(int(ControlHelpers::ListFind(popMenu, Value, true)));
}
