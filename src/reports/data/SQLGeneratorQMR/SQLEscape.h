#pragma once

#include "reports/data/SQLGeneratorQMR/Enums.h"

#include <QString>

// Text helpers of the statement generator: the escaping of text literals and
// the one writer of names that stand in a statement without the generator's
// own encasement.
namespace SQLGeneratorQMR {

// Escapes literal content by database kind: 2 (MySQL) backslash-escapes,
// every other kind doubles the single quote.
QString SQLEscape(const QString &text, eDatabaseType kind);
// Doubles "'" only: the literal stands between single quotes, so a doubled
// double quote would change the value it compares with.
QString SQLEscape_Basic(const QString &text);
QString SQLEscape_MySQL(const QString &text);

// A table, column or alias name as it may stand bare in a statement: a plain
// identifier (letters, digits, "_", not starting with a digit) that SQLite
// does not reserve stays as it is; anything else is double-quoted with "\""
// doubled, so that a name taken from a report file can never change what the
// statement does. The empty name stays empty.
QString SQLIdentifier(const QString &name);

// `name` enclosed in `encasement` with the encasement doubled inside it; an
// empty encasement gives SQLIdentifier(name).
QString Encase(const QString &name, const QString &encasement);

}  // namespace SQLGeneratorQMR
