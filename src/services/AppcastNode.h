#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// One element of a parsed update feed: its local name (the part after any
// prefix), its attributes under their full names, and the value of its first
// text child. The reader only looks a few levels down (rss, channel, item and
// the item's children), so deeper elements are checked for well-formedness
// but not kept: a hostile feed cannot build a deep tree.
class AppcastNode {
public:
    // Levels kept below the document node.
    static constexpr int kKeptDepth = 4;

    QString LocalName;
    QList<QPair<QString, QString>> Attributes;
    QString FirstText;
    bool HasText = false;
    std::vector<AppcastNode> Children;

    // The attribute's value under its full name ("sparkle:version"), letter
    // case ignored; empty when absent.
    QString GetAttribute(const QString &name) const;
    // The first child whose local name equals `name` (letter case ignored).
    const AppcastNode *FindChild(const QString &name) const;

    // Parses the whole text into `document` (the document node holds the
    // top-level elements). False, with `error`, when the text is not
    // well-formed XML, empty text included.
    static bool Parse(const QByteArray &xml, AppcastNode &document, QString &error);
};
