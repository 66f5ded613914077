#pragma once

#include <QAction>

// One command row of the status menu: a title and the command number. Choosing
// it logs "Menu click: " + the title and hands the number to Engine::DoMenuItem.
class tbMenuItem : public QAction {
    Q_OBJECT
public:
    tbMenuItem(const QString &title, qint64 tag, QObject *parent = nullptr);

    qint64 Tag() const { return m_tag; }
    // What choosing the row does.
    void Action();

private:
    qint64 m_tag;
};
