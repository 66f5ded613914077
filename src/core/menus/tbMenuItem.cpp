#include "core/menus/tbMenuItem.h"

#include "core/engine/Engine.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"

tbMenuItem::tbMenuItem(const QString &title, qint64 tag, QObject *parent) : QAction(title, parent), m_tag(tag)
{
    setData(tag);
    connect(this, &QAction::triggered, this, [this] { UnhandledExceptionRouter::Guard([this] { Action(); }); });
}

void tbMenuItem::Action()
{
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    engine->Log(QStringLiteral("APP"), QStringLiteral("Menu click: ") + text(), false);
    engine->DoMenuItem(m_tag);
}
