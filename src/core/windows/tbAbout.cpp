/*
 * Builds and runs a fixed-size window that shows a banner, a version line and a scrollable legal
 * text. Instance() constructs the window, records it in s_instance and then calls Open(), which
 * fills in the version text left as a placeholder by the constructor, centres the window and tells
 * the engine it is in front. Escape and the menu's close item both go through close(), so
 * closeEvent() is where the engine is told the window has gone and s_instance is cleared.
 */
#include "core/windows/tbAbout.h"

#include "core/services/AnalyticsService.h"
#include "core/app/BuildSettings.h"
#include "core/app/CoreResources.h"
#include "core/engine/Engine.h"
#include "core/menus/MenuBars.h"
#include "core/app/tbDuzuzaririr.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTextEdit>

#include <cmath>

QPointer<tbAbout> tbAbout::s_instance;

namespace {
constexpr int kWidth = 610;
constexpr int kHeight = 371;

const char *const kLegalNotice =
    "Tarrowby Zizazoduvud\n"
    "Copyright \xC2\xA9 Tarrowby Software. All rights reserved.\n\n"
    "This program keeps screenshots of your displays and the time entries you record on this "
    "computer only, in your own data folder. It is provided \"as is\", without warranty of any "
    "kind, express or implied, including but not limited to the warranties of merchantability, "
    "fitness for a particular purpose and non-infringement.";
}  // namespace

tbAbout &tbAbout::Instance()
{
    if (!s_instance) {
        auto *window = new tbAbout();
        // Recorded before Open() runs, so code reached from there that asks for the window gets
        // this one and does not build a second.
        s_instance = window;
        window->Open();
    }
    return *s_instance;
}

tbAbout *tbAbout::Existing()
{
    return s_instance.data();
}

QString tbAbout::VersionText(const QString &shortVersion, qint64 build)
{
    return shortVersion + QStringLiteral("        (build ") + QString::number(build) + QStringLiteral(")");
}

// Halves are taken as doubles and cut only at the end: a height of 371 on a 1080 screen gives 540
// - 185.5 = 354.5, so 354, where integer halves would give 355. A window taller than the screen
// gets a negative top: -35.5 becomes -35.
QPoint tbAbout::CentredPosition(const QSize &screen, const QSize &window)
{
    const double left = screen.width() / 2.0 - window.width() / 2.0;
    const double top = screen.height() / 2.0 - window.height() / 2.0;
    return QPoint(static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)));
}

tbAbout::tbAbout()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("tbAbout"));
    setWindowTitle(QStringLiteral("About Tarrowby Zizazoduvud"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    // The window has no bar of its own: the application's bar applies. Close
    // Window closes it as well, the way every other window behaves.
    m_menu = new MainMenuBar(this);
    setMenuBar(m_menu);
    connect(m_menu->Item(QStringLiteral("FileClose")), &QAction::triggered, this, [this] { close(); });

    auto *content = new QWidget(this);
    content->setFixedSize(kWidth, kHeight);
    setCentralWidget(content);

    m_imageWell = new QLabel(content);
    m_imageWell->setObjectName(QStringLiteral("ImageWell1"));
    m_imageWell->setGeometry(0, 0, 610, 189);
    m_imageWell->setFrameShape(QFrame::NoFrame);
    m_imageWell->setAlignment(Qt::AlignCenter);
    m_imageWell->setPixmap(CoreResources::AboutBanner(QSize(610, 189)));

    m_groupBox = new QGroupBox(content);
    m_groupBox->setObjectName(QStringLiteral("GroupBox1"));
    // The rows add up to the content size: banner to 189, a gap of 12, box 201 to 265, a gap of
    // 12, text 277 to 351, then 20 left to reach 371.
    m_groupBox->setGeometry(20, 201, 570, 64);

    // Positions are in window coordinates; the labels sit inside the group box.
    m_label4 = new QLabel(QStringLiteral("Version"), m_groupBox);
    m_label4->setObjectName(QStringLiteral("Label4"));
    // A child's geometry counts from its parent's corner, so the box's origin (20, 201) is taken
    // off, giving (20, 20).
    m_label4->setGeometry(40 - 20, 221 - 201, 161, 20);
    m_label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_lblVersion = new QLabel(QStringLiteral("##"), m_groupBox);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setGeometry(213 - 20, 221 - 201, 357, 20);
    m_lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_textArea = new QTextEdit(content);
    m_textArea->setObjectName(QStringLiteral("TextArea1"));
    m_textArea->setGeometry(20, 277, 570, 74);
    m_textArea->setReadOnly(true);
    m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = m_textArea->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_textArea->setPalette(palette);
    m_textArea->setPlainText(QString::fromUtf8(kLegalNotice));

    adjustSize();
    // Must follow adjustSize(), which makes room for the menu bar as well as the content; the
    // result is then frozen.
    setFixedSize(size());
}

void tbAbout::Open()
{
    Engine *engine = App().Engine.get();
    if (engine && engine->GA)
        engine->GA->AddPageView(QStringLiteral("About"));
    m_lblVersion->setText(VersionText(BuildSettings::ShortVersion(), BuildSettings::NonReleaseVersion()));
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(CentredPosition(screen->geometry().size(), size()));
    if (engine)
        engine->MakeForeground(true, QStringLiteral("tbAbout"));
}

void tbAbout::keyPressEvent(QKeyEvent *event)
{
    // Escape closes it, wherever the focus is inside it (the text passes the
    // key on).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void tbAbout::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // A close event can arrive again before the deferred deletion, so m_closed keeps the engine
    // call to one per window.
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        if (Engine *engine = App().Engine.get())
            engine->MakeForeground(false, QStringLiteral("tbAbout"));
        // Deletion waits for the event loop; clearing the pointer now lets Instance() build a new
        // window meanwhile.
        if (s_instance == this)
            s_instance = nullptr;
    }
}
