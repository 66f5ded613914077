/*
 * A menu action that carries a numeric tag and, when triggered, logs its title and hands the tag
 * to the engine.
 */
#include "core/tbMenuItem.h"

#include "core/Engine.h"
#include "core/UnhandledExceptionRouter.h"
#include "core/tbDuzuzaririr.h"

tbMenuItem::tbMenuItem(const QString &title, qint64 tag, QObject *parent) : QAction(title, parent), m_tag(tag)
{
    setData(tag);
    connect(this, &QAction::triggered, this, [this] { UnhandledExceptionRouter::Guard([this] { Action(); }); });
}

void tbMenuItem::Action()
{
    // Null until Open has created the engine; a click before that does nothing.
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    engine->Log(QStringLiteral("APP"), QStringLiteral("Menu click: ") + text(), false);
    engine->DoMenuItem(m_tag);
}
