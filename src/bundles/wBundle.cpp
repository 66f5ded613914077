#include "bundles/wBundle.h"

#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleThread.h"
#include "core/app/tbDuzuzaririr.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

int wBundle::lastLeft = 50;
int wBundle::lastTop = 50;

namespace {
constexpr int kDesignWidth = 522;
constexpr int kCollapsedHeight = 102;
constexpr int kExpandedHeight = 300;
}  // namespace

std::function<void(bool)> &wBundle::ActivityListEnabler()
{
    static std::function<void(bool)> enabler;
    return enabler;
}

wBundle::wBundle(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Bundle Running..."));
    setMinimumSize(64, 64);
    setAttribute(Qt::WA_DeleteOnClose, false);

    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setRange(0, 0);  // indeterminate for the window's whole life
    Label1 = new QLabel(this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setTextInteractionFlags(Qt::NoTextInteraction);
    // Status lines are the script's own text: shown as they stand.
    Label1->setTextFormat(Qt::PlainText);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setAutoDefault(false);
    DisclosureTriangle1 = new QToolButton(this);
    DisclosureTriangle1->setArrowType(Qt::RightArrow);
    DisclosureTriangle1->setCheckable(true);
    DisclosureTriangle1->setFocusPolicy(Qt::NoFocus);
    DisclosureTriangle1->setAutoRaise(true);
    TextArea1 = new QTextEdit(this);
    TextArea1->setReadOnly(true);
    TextArea1->setAcceptRichText(false);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No more than the bundle keeps: a run that goes on reporting would
    // otherwise grow the window without end.
    TextArea1->document()->setMaximumBlockCount(int(tbBundle::kMaxStatusLines));
    chkAutoClose = new QCheckBox(QStringLiteral("Auto close when complete"), this);
    chkAutoClose->setChecked(true);
    tThreadWatcher = new QTimer(this);
    tThreadWatcher->setInterval(50);
    tCloseTimer = new QTimer(this);
    tCloseTimer->setInterval(1000);

    connect(DisclosureTriangle1, &QToolButton::toggled, this, [this] { DisclosureTriangle1_Action(); });
    connect(tThreadWatcher, &QTimer::timeout, this, [this] { tThreadWatcher_Action(); });
    connect(tCloseTimer, &QTimer::timeout, this, [this] { tCloseTimer_Action(); });
    // Cancel stops the run: the script, its request or the dialog it waits for.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (BundleThread)
            BundleThread->Cancel();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, btnCancel, &QPushButton::click);

    resize(kDesignWidth, kExpandedHeight - 16);
    Open();
    show();
}

wBundle::~wBundle()
{
    tThreadWatcher->stop();
    tCloseTimer->stop();
    SetActivityListEnabled(true);
    // The window may hold the last reference to a run still under way: its
    // thread then waits for the run with the events served, so it goes
    // while the window is still whole.
    BundleThread.reset();
}

void wBundle::Open()
{
    move(lastLeft, lastTop);
    lastLeft += 50;
    lastTop += 50;
    if (lastLeft > 300) {
        lastLeft = 50;
        lastTop = 50;
    }
    resize(width(), kCollapsedHeight);
    LastOutLine = -1;
    countDown = 5;
    tThreadWatcher->start();
    tCloseTimer->stop();
    Layout();
}

void wBundle::Layout()
{
    // The designed places, kept at their distances from the edges.
    const int w = width();
    const int h = height();
    DisclosureTriangle1->setGeometry(8, 12, 18, 18);
    Label1->setGeometry(38, 10, w - 38 - 10, 20);
    ProgressBar2->setGeometry(10, 42, w - 10 - 102, 20);
    btnCancel->setGeometry(w - 90, 42, 80, 20);
    const int textHeight = h - 74 - 32;
    TextArea1->setGeometry(10, 74, w - 10 - 11, std::max(0, textHeight));
    TextArea1->setVisible(textHeight > 0);
    chkAutoClose->setGeometry(10, h - 27, 218, 20);
}

void wBundle::SetActivityListEnabled(bool enabled)
{
    if (enabled && !m_listDisabled)
        return;
    m_listDisabled = !enabled;
    if (tbBundleEngine::WindowIsOpen(QStringLiteral("tbPreferences")) && ActivityListEnabler())
        ActivityListEnabler()(enabled);
}

void wBundle::tThreadWatcher_Action()
{
    if (!BundleThread)
        return;
    if (!isVisible())
        show();
    raise();
    SetActivityListEnabled(false);

    // Completion is read first: every line appended before it is then seen.
    const bool complete = BundleThread->Complete();
    qint64 next = LastOutLine + 1;
    const QStringList lines =
        BundleThread->Bundle ? BundleThread->Bundle->StatusLinesFrom(LastOutLine + 1, &next) : QStringList();
    if (!lines.isEmpty()) {
        for (const QString &line : lines)
            AppendPlain(line);
        Label1->setText(lines.last());
        TextArea1->verticalScrollBar()->setValue(TextArea1->verticalScrollBar()->maximum());
    }
    LastOutLine = std::max(LastOutLine, next - 1);
    if (complete) {
        tThreadWatcher->stop();
        SetActivityListEnabled(true);
        if (chkAutoClose->isChecked())
            tCloseTimer->start();
    }
}

void wBundle::AppendPlain(const QString &line)
{
    // QTextEdit::append would read a line that looks like markup as rich
    // text (loading the images it names): each line goes in as text.
    QTextCursor cursor(TextArea1->document());
    cursor.movePosition(QTextCursor::End);
    if (m_anyLine)
        cursor.insertBlock();
    cursor.insertText(line);
    m_anyLine = true;
}

void wBundle::tCloseTimer_Action()
{
    if (chkAutoClose->isChecked()) {
        chkAutoClose->setText(QStringLiteral("Auto close in ") + QString::number(countDown)
                              + QStringLiteral(" seconds..."));
        --countDown;
        if (countDown < 0) {
            tCloseTimer->stop();
            close();
        }
    } else {
        tCloseTimer->stop();
        chkAutoClose->setText(QStringLiteral("Auto close when complete"));
    }
}

void wBundle::DisclosureTriangle1_Action()
{
    const bool expanded = DisclosureTriangle1->isChecked();
    DisclosureTriangle1->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    resize(width(), expanded ? kExpandedHeight : kCollapsedHeight);
    Layout();
}

void wBundle::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void wBundle::closeEvent(QCloseEvent *event)
{
    // Closed before the run ends, the run is stopped as Cancel stops it:
    // without its window nothing else could stop it, and its bundle would
    // refuse every later run until it ended by itself, if ever. A quit
    // closes the window too, but stops and reports the runs itself.
    if (BundleThread && !App().Quitting())
        BundleThread->Cancel();
    tThreadWatcher->stop();
    tCloseTimer->stop();
    SetActivityListEnabled(true);
    QWidget::closeEvent(event);
}
