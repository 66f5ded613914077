/*
 * Holds the table of file types and turns an entry into the filter text of a file dialog.
 */
#include "reports/designer/reportswindow/ProjectFileTypes.h"

#include <QStringList>

// Name "text/plain" with ".c;.h" gives "text/plain (*.c *.h)"; empty parts between semicolons are
// dropped.
QString FileType::NameFilter() const
{
    QStringList patterns;
    for (const QString &extension : Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << QLatin1Char('*') + extension.trimmed();
    return Name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

const QList<FileType> &ProjectFileTypes::All()
{
    // Built on the first call, whoever makes it, and kept until the program ends, so references to
    // its entries stay valid.
    static const QList<FileType> types = [] {
        FileType report;
        report.Name = QStringLiteral("ZadaruDesigner");
        report.Extensions = QStringLiteral(".zadaru_report");
        report.MacType = QStringLiteral("YYYY");
        report.MacCreator = QStringLiteral("XXXX");
        report.Imported = true;
        FileType text;
        text.Name = QStringLiteral("text/plain");
        text.Extensions = QStringLiteral(
            ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt");
        text.MacType = QStringLiteral("TEXT");
        text.MacCreator = QStringLiteral("????");
        text.Imported = true;
        return QList<FileType>{report, text};
    }();
    return types;
}

void ProjectFileTypes::Register()
{
    (void)All();
}

const FileType &ProjectFileTypes::ZadaruDesigner()
{
    // Relies on the order of the list in All: report type at 0, text at 1.
    return All().at(0);
}

const FileType &ProjectFileTypes::Text()
{
    return All().at(1);
}
