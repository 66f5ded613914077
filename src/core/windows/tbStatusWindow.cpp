#include "core/windows/tbStatusWindow.h"

#include "core/app/CoreResources.h"
#include "core/menus/EasyStatusItem.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

tbStatusWindow::tbStatusWindow(const QList<QAction *> &items, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tbStatusWindow"));
    setWindowTitle(QStringLiteral("Tarrowby Zizazoduvud"));
    setWindowIcon(QIcon(QPixmap::fromImage(EasyStatusItem::Recolour(EasyStatusItem::MakeIcon(), false))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    for (QAction *item : items) {
        if (item->isSeparator()) {
            auto *line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
            continue;
        }
        auto *button = new QPushButton(item->text(), this);
        // Outside a dialog a push button answers only Space; a keyboard user
        // presses the focused command with Return or Enter as well.
        button->setAutoDefault(true);
        // The button runs the menu row itself, so a click is logged and carried
        // out exactly as a choice from the tray menu.
        connect(button, &QPushButton::clicked, item, &QAction::trigger);
        layout->addWidget(button);
        m_buttons.append(button);
    }
    // 240 wide, wider where a larger font needs it for the longest command.
    setFixedWidth(std::max(240, layout->sizeHint().width()));
    adjustSize();
}

void tbStatusWindow::closeEvent(QCloseEvent *event)
{
    // The window is the only way to the commands: closing it only minimises it.
    event->ignore();
    showMinimized();
}
