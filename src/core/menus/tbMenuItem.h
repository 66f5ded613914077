#pragma once

#include <QAction>

// One command row of the status menu: a title and the command number. Choosing
// it logs "Menu click: " + the title and hands the number to Engine::DoMenuItem.
// An "&" in the title marks the row's keyboard letter; the title logged is
// without it.
class tbMenuItem : public QAction {
    Q_OBJECT
public:
    tbMenuItem(const QString &title, qint64 tag, QObject *parent = nullptr);

    qint64 Tag() const { return m_tag; }
    // The title as it reads, without the letter's marker ("&&" stays "&").
    QString Title() const;
    // What choosing the row does.
    void Action();

private:
    qint64 m_tag;
};
