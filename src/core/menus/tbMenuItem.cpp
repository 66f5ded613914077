/*
 * Turns the choice of a menu row into an engine command: the triggered signal runs Action inside
 * the exception guard, and Action does nothing while there is no engine.
 */
#include "core/menus/tbMenuItem.h"

#include "core/engine/Engine.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"

tbMenuItem::tbMenuItem(const QString &title, qint64 tag, QObject *parent) : QAction(title, parent), m_tag(tag)
{
    setData(tag);
    connect(this, &QAction::triggered, this, [this] { UnhandledExceptionRouter::Guard([this] { Action(); }); });
}

QString tbMenuItem::Title() const
{
    const QString marked = text();
    QString title;
    title.reserve(marked.size());
    for (qsizetype i = 0; i < marked.size(); ++i) {
        // Skips the marker and keeps what follows, so "A && &B" gives "A & B"; a single "&" at the
        // very end stays.
        if (marked[i] == QLatin1Char('&') && i + 1 < marked.size())
            ++i;
        title += marked[i];
    }
    return title;
}

void tbMenuItem::Action()
{
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    // Logged before the command runs, so the line is there even when the command throws.
    engine->Log(QStringLiteral("APP"), QStringLiteral("Menu click: ") + Title(), false);
    engine->DoMenuItem(m_tag);
}
