#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Text and number helpers with the rules the rest of the system is written
// against: positions and field numbers count from 1, text comparison and
// search ignore letter case, and numbers become text without the locale.

// ---- numbers and text ----

// The leading number of a text, 0 when there is none: leading blanks, a sign,
// digits with one decimal point, an exponent ("1.5e3"), or "&h" hexadecimal,
// "&o" octal, "&b" binary. Reading stops at the first character that does not
// fit: "2.0.9" -> 2, "12pt" -> 12, "abc" -> 0. Never uses the locale.
double Val(const QString &text);

// True when the whole text (blanks around it aside) is one number Val reads
// completely: "12", "-1.5e3", ".5", "&hFF". "12pt", "" and "." are not.
bool IsNumeric(const QString &text);

// True when the text begins (after blanks) with a number Val reads: "12",
// "12pt", " -.5", "&h1F". "abc", "", "." and "-" begin with none, and Val
// gives them 0 only for want of one.
bool StartsWithNumber(const QString &text);

// Number text without the locale: whole values as plain digits ("60", never
// "60.0" or "6e+01"), others in the shortest form that reads back exactly
// ("0.1", "1.5e-10"). NaN and infinities give "NAN", "INF", "-INF".
QString NumberText(double value);

QString Str(double value);
QString Str(int value);
QString Str(qint64 value);

// Formats a number with a pattern:
//   "#"  a digit printed only when significant (no leading zeros, so 0 with
//        "#" gives ""), "0" a digit always printed, "." the decimal point,
//   ","  thousands separators, "%" percent (value times 100),
//   "-"  a minus sign when the value is negative (nothing otherwise),
//   "+"  a plus or minus sign; other characters are copied.
// The number is rounded half away from zero to the decimals the pattern has,
// as it reads in its shortest exact text (so 1.005 with "0.00" is "1.01").
// Fraction digits marked "#" are dropped when zero. A negative value with no
// sign in the pattern still gets a leading "-" (dropping it would change the
// value). Sections "positive;negative;zero" are honoured; the negative
// section shows the value without its sign. Integer parts longer than the
// pattern are printed in full.
// Examples: (0.5, "##.0") -> ".5"; (1234567.891, "#,##0.00") -> "1,234,567.89";
// (-3.6, "-#") -> "-4"; (7, "00") -> "07"; (2, "#0.0000000000") -> "2.0000000000".
QString Format(double value, const QString &pattern);

// The texts a locale writes for the pattern's "." and "," (DateFormatLocale
// reads them from the locale's data): ("," , ".") for de_DE, so 1234.5 with
// "#,##0.00" gives "1.234,50". The pattern itself is always written with "."
// and ",".
struct NumberSeparators {
    QString decimal = QStringLiteral(".");
    QString grouping = QStringLiteral(",");
};
QString Format(double value, const QString &pattern, const NumberSeparators &separators);

// Double -> integer, truncating toward zero. NaN and values outside the
// target's range throw OutOfBoundsException instead of being undefined.
qint32 CheckedToInt32(double value);
qint64 CheckedToInt64(double value);
// The same without the exception.
std::optional<qint32> TryToInt32(double value);
std::optional<qint64> TryToInt64(double value);

// ---- comparison and search (letter case ignored) ----

bool TextEquals(const QString &a, const QString &b);
// Negative, 0 or positive, letter case ignored.
int TextCompare(const QString &a, const QString &b);

// 1-based position of `find` in `source`, 0 when absent (or when `find` is
// empty). The start form begins searching at position `start` (1-based;
// values below 1 count as 1).
int InStr(const QString &source, const QString &find);
int InStr(int start, const QString &source, const QString &find);

// ---- pieces of text (1-based) ----

// From position `start` to the end, or `length` characters. A start below 1
// counts as 1; a start past the end or a negative length gives "".
QString Mid(const QString &text, int start);
QString Mid(const QString &text, int start, int length);
QString Left(const QString &text, int count);
QString Right(const QString &text, int count);

// Fields between separators (separator letter case ignored), numbered from 1.
// A text with no separator is one field; an empty text is one empty field; an
// empty separator makes the whole text one field. NthField out of range: "".
int CountFields(const QString &text, const QString &separator);
QString NthField(const QString &text, const QString &separator, int index);

// Replace the first occurrence / every occurrence of `find` (letter case
// ignored). An empty `find` changes nothing.
QString Replace(const QString &source, const QString &find, const QString &replacement);
QString ReplaceAll(const QString &source, const QString &find, const QString &replacement);

// Every line end (CR LF, lone CR, lone LF) becomes `eol`.
QString ReplaceLineEndings(const QString &text, const QString &eol);
// The platform's line end: LF.
QString EndOfLine();

QString Uppercase(const QString &text);
QString Lowercase(const QString &text);
// The first letter of every word upper case, the other letters lower case.
QString Titlecase(const QString &text);

// Blanks (white space, line ends included) removed from both ends / the left / the right.
QString Trim(const QString &text);
QString LTrim(const QString &text);
QString RTrim(const QString &text);
