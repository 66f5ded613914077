#pragma once

#include "bundles/plist/plist.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QString>

namespace PlistTest {

inline QString WriteFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A property list's standard opening and closing around the given entries.
inline QByteArray Xml(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           + entries + "\n</dict>\n</plist>\n";
}

// The tree as one text: every entry's key, type and value, containers with
// their content in brackets. Two trees with the same text hold the same data.
inline QString Render(plistDict &node)
{
    QString out;
    for (int i = 0; i < node.types.Count(); ++i) {
        const QString key = node.types.Key(i);
        const QString type = node.types.ValueAt(i);
        out += key + u':' + type;
        if (type == QStringLiteral("dict") || type == QStringLiteral("array"))
            out += u'[' + Render(*node.child(key)) + u']';
        else
            out += u'=' + node.values.Value(key);
        out += u';';
    }
    return out;
}

}  // namespace PlistTest
