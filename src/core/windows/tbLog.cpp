#include "core/windows/tbLog.h"

#include "core/services/AnalyticsService.h"
#include "core/app/BuildSettings.h"
#include "core/engine/Engine.h"
#include "core/menus/MenuBars.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

QPointer<tbLog> tbLog::s_instance;

namespace {
// One per process: the notice is written at most once per run, however often
// the window is closed and opened again.
bool g_noticeShown = false;

constexpr int kWidth = 492;
constexpr int kHeight = 644;
constexpr int kStrip = 20;
}  // namespace

tbLog &tbLog::Instance()
{
    if (!s_instance) {
        auto *window = new tbLog();
        s_instance = window;
        window->show();
        window->Open();
    }
    return *s_instance;
}

tbLog *tbLog::Existing()
{
    return s_instance.data();
}

bool tbLog::NoticeShown()
{
    return g_noticeShown;
}

tbLog::tbLog()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
}

tbLog::~tbLog() = default;

void tbLog::Layout()
{
    // The bar first, then the window's own properties.
    m_menu = new ToolWindowMenu(this);
    setMenuBar(m_menu);
    connect(m_menu->Item(QStringLiteral("CloseWindow")), &QAction::triggered, this, [this] { close(); });

    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud - Log"));
    setObjectName(QStringLiteral("tbLog"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    m_content = new QWidget(this);
    setCentralWidget(m_content);

    m_txtLog = new QPlainTextEdit(m_content);
    m_txtLog->setObjectName(QStringLiteral("txtLog"));
    m_txtLog->setReadOnly(true);
    m_txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_txtLog->setTabChangesFocus(true);
    QPalette palette = m_txtLog->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_txtLog->setPalette(palette);

    m_tRefresh.setInterval(10000);
    m_tRefresh.setSingleShot(false);
    connect(&m_tRefresh, &QTimer::timeout, this,
            [this] { UnhandledExceptionRouter::Guard([this] { RenderLog(); }); });
    m_tRefresh.start();

    m_chkAutoScroll = new QCheckBox(QStringLiteral("Auto scroll"), m_content);
    m_chkAutoScroll->setObjectName(QStringLiteral("chkAutoScroll"));
    m_chkAutoScroll->setChecked(false);

    m_btnBottom = new QPushButton(QStringLiteral("Bottom"), m_content);
    m_btnBottom->setObjectName(QStringLiteral("btnBottom"));
    m_btnBottom->setAutoDefault(false);
    m_btnBottom->setDefault(false);
    connect(m_btnBottom, &QPushButton::clicked, this,
            [this] { UnhandledExceptionRouter::Guard([this] { ScrollToBottom(); }); });

    setTabOrder(m_txtLog, m_chkAutoScroll);
    setTabOrder(m_chkAutoScroll, m_btnBottom);

    m_content->setMinimumSize(0, 0);
    resize(kWidth, kHeight + m_menu->sizeHint().height());
    m_content->resize(kWidth, kHeight);
    m_txtLog->setGeometry(0, 0, kWidth, kHeight - kStrip);
    m_chkAutoScroll->setGeometry(0, kHeight - kStrip, 100, kStrip);
    m_btnBottom->setGeometry(kWidth - 80, kHeight - kStrip, 80, kStrip);
}

void tbLog::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (!m_content)
        return;
    // The text area keeps its distance to every edge; the strip stays at the
    // bottom, the check box at the left and the button at the right.
    const int w = m_content->width();
    const int h = m_content->height();
    m_txtLog->setGeometry(0, 0, w, std::max(0, h - kStrip));
    m_chkAutoScroll->setGeometry(0, h - kStrip, 100, kStrip);
    m_btnBottom->setGeometry(w - 80, h - kStrip, 80, kStrip);
}

void tbLog::Open()
{
    Engine *engine = App().Engine.get();
    if (engine && engine->GA)
        engine->GA->AddPageView(QStringLiteral("Log"));
    if (engine)
        engine->MakeForeground(true, QStringLiteral("tbLog"));
}

void tbLog::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        m_tRefresh.stop();
        if (Engine *engine = App().Engine.get())
            engine->MakeForeground(false, QStringLiteral("tbLog"));
        if (s_instance == this)
            s_instance = nullptr;
    }
}

void tbLog::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        UnhandledExceptionRouter::Guard([this] { RenderLog(); });
}

void tbLog::RenderLog()
{
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    QString text;
    const QStringList lines = engine->AppLog();
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 1;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    // An unchanged text is not handed to the text area again, so an idle log
    // keeps the user's selection and scroll position. The comparison is with
    // what was last rendered, not with the area's text, which turns a line's
    // carriage returns into line feeds and would never compare equal again.
    if (text == m_rendered)
        return;
    // The view and the selection stay where the user left them: new lines
    // are added at the end, out of the way of what is being read.
    QScrollBar *bar = m_txtLog->verticalScrollBar();
    const int shownFrom = bar->value();
    const QTextCursor selection = m_txtLog->textCursor();
    const int anchor = selection.anchor();
    const int position = selection.position();
    if (!m_rendered.isEmpty() && text.startsWith(m_rendered)) {
        QTextCursor end(m_txtLog->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_rendered.size()));
    } else {
        // Lines gone from the front (the log keeps a bounded number): the
        // whole text anew, the selection as near as it can be.
        m_txtLog->setPlainText(text);
        const int last = m_txtLog->document()->characterCount() - 1;
        QTextCursor restored(m_txtLog->document());
        restored.setPosition(std::clamp(anchor, 0, std::max(0, last)));
        restored.setPosition(std::clamp(position, 0, std::max(0, last)), QTextCursor::KeepAnchor);
        m_txtLog->setTextCursor(restored);
    }
    m_rendered = text;
    if (m_chkAutoScroll->isChecked())
        ScrollTextToEnd();
    else
        bar->setValue(shownFrom);
}

void tbLog::ScrollTextToEnd()
{
    QScrollBar *bar = m_txtLog->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void tbLog::ScrollToBottom()
{
    RenderLog();
    ScrollTextToEnd();
}

void tbLog::ShowAndScrollToBottom(bool notice)
{
    show();
    raise();
    activateWindow();
    if (notice && !g_noticeShown) {
        g_noticeShown = true;
        if (Engine *engine = App().Engine.get()) {
            const QString stars(40, QLatin1Char('*'));
            const QStringList notice = {
                QString(), QString(), stars,
                QStringLiteral("   The application has run into an unexpected error."), QString(),
                QStringLiteral("   Please send the full contents of this window to:"),
                QStringLiteral("   ") + BuildSettings::SupportEmail(), stars, QString(), QString()};
            for (const QString &line : notice)
                engine->Log(QStringLiteral("APP"), line, false);
        }
    }
    ScrollToBottom();
}
