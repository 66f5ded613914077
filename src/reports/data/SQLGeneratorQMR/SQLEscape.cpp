/*
 * Prepares raw text for an SQL statement along two routes: literal content is escaped by database
 * kind, and names are left bare or enclosed in quotes. The literal functions return only the inner
 * content, so the caller supplies the surrounding quotes, whereas SQLIdentifier and Encase return
 * the finished name.
 */
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"

#include "platform/SQLiteDatabase.h"

namespace SQLGeneratorQMR {

QString SQLEscape(const QString &text, eDatabaseType kind)
{
    return kind == DatabaseKind::MySQL ? SQLEscape_MySQL(text) : SQLEscape_Basic(text);
}

QString SQLEscape_Basic(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

QString SQLEscape_MySQL(const QString &text)
{
    QString out = text;
    // Backslashes go first: run last, this step would double the ones that the two quote
    // replacements add.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\''), QLatin1String("\\'"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

namespace {

bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // Plain ASCII ranges, so a name with an accented letter is not plain and gets quoted.
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

}  // namespace

QString SQLIdentifier(const QString &name)
{
    if (name.isEmpty())
        return name;
    if (isPlainIdentifier(name) && !SQLiteDatabase::IsKeyword(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Encase(const QString &name, const QString &encasement)
{
    if (encasement.isEmpty())
        return SQLIdentifier(name);
    QString inner = name;
    // With the encasement ' the name a'b becomes 'a''b'.
    inner.replace(encasement, encasement + encasement);
    return encasement + inner + encasement;
}

}  // namespace SQLGeneratorQMR
