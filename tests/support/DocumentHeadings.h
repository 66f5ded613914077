#pragma once

#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The reference documents under docs/ name each function in a heading of its
// own, "### `Name`" (with its signature below it). These are the names such
// headings give, in document order, read from the source tree.
namespace DocumentHeadings {

inline QString DocumentText(const QString &name)
{
    QFile file(TestEnvironment::SourceFolder() + QStringLiteral("/../docs/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline QStringList FunctionHeadings(const QString &text)
{
    static const QRegularExpression heading(QStringLiteral("^### `([A-Za-z_][A-Za-z0-9_]*)`\\s*$"),
                                            QRegularExpression::MultilineOption);
    QStringList names;
    for (auto it = heading.globalMatch(text); it.hasNext();)
        names.append(it.next().captured(1));
    return names;
}

}  // namespace DocumentHeadings
