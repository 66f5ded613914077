/*
 * Turns one filter condition of a report into an SQL term, either with the value written in
 * (ConditionString) or with a placeholder (PreparedString) whose bound text comes from
 * PreparedValue. Type holds up to three parts split by "|": database kind, field type and, for
 * ODBC, the product. The operator is matched against fixed names before it reaches the text, and
 * the field type then decides how a compared value is quoted. Conditions are also read from and
 * written to JSON, and CheckGrouping limits the parentheses of a whole list of them.
 */
#include "reports/data/DID_UdadezodEro/QueryCondition.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/data/DID_UdadezodEro/RecordJSON.h"
#include "reports/data/SQLGeneratorQMR/SQLEscape.h"

#include <QRegularExpression>
#include <algorithm>

namespace DID_UdadezodEro {

namespace {
// Refuses a stored count above the limit instead of cutting it down. A negative count passes here;
// parentheses() writes nothing for it and CheckGrouping counts it as 0.
qint64 groupingCount(const JSONItemRef &element, const QString &key)
{
    const qint64 count = RecordJSON::Integer(element, key);
    if (count > QueryCondition::MaxGrouping)
        throw IllegalCastException(
            QStringLiteral("The value of \"%1\" is above %2").arg(key).arg(QueryCondition::MaxGrouping));
    return count;
}
bool isOneOf(const QString &text, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (TextEquals(text, QLatin1String(name)))
            return true;
    return false;
}

// How a comparison writes its value: Quoted as a text literal, Numeric bare when it reads as a
// number, Other not at all, which leaves the term empty.
enum class TypeGroup { Quoted, Numeric, Other };

// "Unknown" is a listed name and is quoted; an empty or unlisted type falls to Other.
TypeGroup groupOf(const QString &fieldType)
{
    if (isOneOf(fieldType, {"Text", "String", "Boolean", "Byte", "Date", "Time", "TimeStamp", "Unknown"}))
        return TypeGroup::Quoted;
    if (isOneOf(fieldType, {"Integer", "Double", "Int32", "Int64"}))
        return TypeGroup::Numeric;
    return TypeGroup::Other;
}

// These operators take no value, so their term has no literal and no placeholder.
bool isNullTest(const QString &op)
{
    return isOneOf(op, {"Is Null", "Is Not Null"});
}

// The comparisons a term may carry besides the named ones; any other text
// from a file would be written into the statement as it stands.
bool isComparison(const QString &op)
{
    // "Like" stands here because its value is used as the pattern the user typed, while Starts
    // With, Contains and Ends With add the "%" themselves.
    return isOneOf(op, {"=", "<>", "!=", "<", "<=", ">", ">=", "Like"});
}

// "table.column" (or any number of pieces) with each piece through the
// identifier writer, so a name cannot end the term early.
QString fieldText(const QString &field)
{
    // Split first, because the dots separate the names and must stay outside the identifier
    // writer.
    QStringList pieces = field.split(QLatin1Char('.'));
    for (QString &piece : pieces)
        piece = SQLGeneratorQMR::SQLIdentifier(piece);
    return pieces.join(QLatin1Char('.'));
}

QString escaped(const QString &text, const QString &databaseKind)
{
    // MySQL reads a backslash as an escape, so a value ending in one would
    // swallow the closing quote unless it is escaped as well.
    return TextEquals(databaseKind, QStringLiteral("MySQL")) ? SQLGeneratorQMR::SQLEscape_MySQL(text)
                                                             : SQLGeneratorQMR::SQLEscape_Basic(text);
}

QString textLiteral(const QString &text, const QString &databaseKind)
{
    return QLatin1Char('\'') + escaped(text, databaseKind) + QLatin1Char('\'');
}

bool isNumberLiteral(const QString &text)
{
    // Takes "-1.5e3", ".5" and "5."; refuses an empty text, "1,5" and "12 or 1=1".
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

// The marker the filter window shows in place of a run-time answer.
const QLatin1String kAnswerMarker("^1");

QString numberLiteral(const QString &text, const QString &databaseKind)
{
    // Only a number or the marker goes into the statement bare. "12 or 1=1" becomes the quoted
    // text '12 or 1=1', so it stays one value and adds no SQL of its own.
    if (isNumberLiteral(text) || text == kAnswerMarker)
        return text;
    return textLiteral(text, databaseKind);
}

// A parenthesised list of number and single-quoted text literals stays as
// typed; anything else becomes one quoted text inside the parentheses.
QString inList(const QString &text, const QString &databaseKind)
{
    // Checks the list item by item without changing it. "(1, 'a''b')" passes and is returned as
    // typed; "1, 2" has no parentheses and becomes ('1, 2').
    const QString trimmed = text.trimmed();
    bool ok = trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')'));
    if (ok) {
        const QString inner = trimmed.mid(1, trimmed.size() - 2);
        qsizetype i = 0;
        // "()" has no item to check, so the loop is skipped and the empty list stays as typed. The
        // flag does not change afterwards; the loop ends by a break or by ok turning false.
        bool expectItem = !inner.trimmed().isEmpty();
        while (ok && expectItem) {
            while (i < inner.size() && inner[i].isSpace())
                ++i;
            if (i < inner.size() && inner[i] == QLatin1Char('\'')) {
                ++i;
                bool closed = false;
                while (i < inner.size()) {
                    if (inner[i] == QLatin1Char('\'')) {
                        // A doubled quote is a quote character within the literal, so both are
                        // stepped over. This test must come before the literal is taken as closed,
                        // or 'a''b' would end after the a.
                        if (i + 1 < inner.size() && inner[i + 1] == QLatin1Char('\'')) {
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    // MySQL could read the backslash as escaping the next quote, so the literal
                    // would end elsewhere than this scan thinks. Such a list is not kept as typed
                    // but goes through the escaping below as one text.
                    if (inner[i] == QLatin1Char('\\') && TextEquals(databaseKind, QStringLiteral("MySQL"))) {
                        ok = false;
                        break;
                    }
                    ++i;
                }
                // closed is still false when the text ran out inside the literal, as in "('a)".
                ok = ok && closed;
            } else {
                // A bare item ends at a comma or a space and must be a number. After a trailing
                // comma, as in "(1,)", the item is empty and fails here.
                const qsizetype start = i;
                while (i < inner.size() && inner[i] != QLatin1Char(',') && !inner[i].isSpace())
                    ++i;
                ok = isNumberLiteral(inner.mid(start, i - start));
            }
            while (ok && i < inner.size() && inner[i].isSpace())
                ++i;
            // Reaching the end right after an item is the one good way out of a list that has
            // items.
            if (!ok || i >= inner.size())
                break;
            // Items need a comma between them: in "(1 2)" the 2 stands where the comma should be,
            // and the list is refused.
            ok = inner[i] == QLatin1Char(',');
            ++i;
        }
    }
    // The marker is returned without parentheses of its own.
    if (ok || text == kAnswerMarker)
        return text;
    return QLatin1Char('(') + textLiteral(text, databaseKind) + QLatin1Char(')');
}

QString parentheses(QChar which, qint64 count)
{
    // The reader refuses more than MaxGrouping; a count set in memory is held
    // to the same bound so the text cannot grow without end.
    return count > 0 ? QString(int(std::min(count, QueryCondition::MaxGrouping)), which) : QString();
}

}  // namespace

QString QueryCondition::ConditionString(const QString &value) const
{
    // An empty argument means the condition's own value, so a caller cannot pass an empty text to
    // replace it.
    const QString v = value.isEmpty() ? Value : value;
    // "ODBC|Date|FileMaker" gives the kind ODBC, the field type Date and the product FileMaker.
    // The product is read for ODBC only.
    const QString kind = NthField(Type, QStringLiteral("|"), 1);
    const QString fieldType = NthField(Type, QStringLiteral("|"), 2);
    const QString product =
        TextEquals(kind, QStringLiteral("ODBC")) ? NthField(Type, QStringLiteral("|"), 3) : QString();
    const QString field = fieldText(Field);
    // Stays empty for an operator that none of the branches knows. The parentheses are still
    // written at the end, so the groups shared with neighbouring conditions keep their count.
    QString term;
    if (isNullTest(Operator)) {
        term = field + QLatin1Char(' ') + Operator;
    } else if (TextEquals(Operator, QStringLiteral("Starts With"))) {
        // The wildcard is joined to the value before quoting, so it lands inside the literal: "Jo"
        // gives Like 'Jo%'.
        term = field + QStringLiteral(" Like ") + textLiteral(v + QLatin1Char('%'), kind);
    } else if (TextEquals(Operator, QStringLiteral("Contains"))) {
        term = field + QStringLiteral(" Like ") + textLiteral(QLatin1Char('%') + v + QLatin1Char('%'), kind);
    } else if (TextEquals(Operator, QStringLiteral("Ends With"))) {
        term = field + QStringLiteral(" Like ") + textLiteral(QLatin1Char('%') + v, kind);
    } else if (TextEquals(Operator, QStringLiteral("In"))) {
        term = field + QLatin1Char(' ') + Operator + QLatin1Char(' ') + inList(v, kind);
    } else if (isComparison(Operator)) {
        switch (groupOf(fieldType)) {
        case TypeGroup::Quoted:
            // FileMaker over ODBC gets its dates in the {D '...'} escape form. The value is
            // escaped but not passed through textLiteral, since the quotes are already part of
            // that form.
            if (TextEquals(kind, QStringLiteral("ODBC")) && TextEquals(product, QStringLiteral("FileMaker")) &&
                TextEquals(fieldType, QStringLiteral("Date")))
                term = field + QLatin1Char(' ') + Operator + QStringLiteral("{D '") + escaped(v, kind) +
                       QStringLiteral("'}");
            else
                term = field + QLatin1Char(' ') + Operator + QLatin1Char(' ') + textLiteral(v, kind);
            break;
        case TypeGroup::Numeric:
            term = field + QLatin1Char(' ') + Operator + QLatin1Char(' ') + numberLiteral(v, kind);
            break;
        case TypeGroup::Other: break;
        }
    }
    return parentheses(QLatin1Char('('), Leading) + term + parentheses(QLatin1Char(')'), Trailing);
}

// Chooses the term as ConditionString does, with "?" where the value would stand. PreparedValue
// supplies the text for it, including any "%", which is why the four pattern operators share one
// form here. A null test has no "?", so there is nothing to bind for it. The pattern operators do
// not look at the field type; the other comparisons need a Quoted or Numeric one.
QString QueryCondition::PreparedString() const
{
    const QString fieldType = NthField(Type, QStringLiteral("|"), 2);
    const QString field = fieldText(Field);
    QString term;
    if (isNullTest(Operator))
        term = field + QLatin1Char(' ') + Operator;
    else if (isOneOf(Operator, {"Like", "Starts With", "Contains", "Ends With"}))
        term = field + QStringLiteral(" Like ?");
    else if (TextEquals(Operator, QStringLiteral("In")))
        term = field + QLatin1Char(' ') + Operator + QStringLiteral(" (?)");
    else if (isComparison(Operator) && groupOf(fieldType) != TypeGroup::Other)
        term = field + QLatin1Char(' ') + Operator + QStringLiteral(" ?");
    return parentheses(QLatin1Char('('), Leading) + term + parentheses(QLatin1Char(')'), Trailing);
}

QString QueryCondition::PreparedValue() const
{
    // A run-time condition takes its answer from Tag; the stored Value is not used then.
    const QString v = bIsRuntime ? TagText(Tag) : Value;
    if (TextEquals(Operator, QStringLiteral("Starts With")))
        return v + QLatin1Char('%');
    // "son" becomes "%son%". No quotes or escaping are added, because the text is bound and not
    // written into the statement.
    if (TextEquals(Operator, QStringLiteral("Contains")))
        return QLatin1Char('%') + v + QLatin1Char('%');
    if (TextEquals(Operator, QStringLiteral("Ends With")))
        return QLatin1Char('%') + v;
    if (isNullTest(Operator))
        return QString();
    return v;
}

// Key names, including the capital in "Trailing" beside the lower-case "leading", must match those
// SerializeJSON writes. Tag and TagHumanReadable are not part of the record, so a condition read
// from a file starts without an answer. A grouping count above the limit throws, and no condition
// is made.
QueryCondition::QueryCondition(const JSONItemRef &element)
{
    RecordJSON::RequireRecord(element, QStringLiteral("condition"));
    Field = RecordJSON::Text(element, QStringLiteral("field"));
    Type = RecordJSON::Text(element, QStringLiteral("type"));
    Operator = RecordJSON::Text(element, QStringLiteral("operator"));
    Value = RecordJSON::Text(element, QStringLiteral("value"));
    AndOr = RecordJSON::Text(element, QStringLiteral("andOr"));
    bIsRuntime = RecordJSON::Boolean(element, QStringLiteral("isruntime"));
    sInterfaceType = RecordJSON::Text(element, QStringLiteral("interfacetype"), QStringLiteral("default"));
    sUserLabel = RecordJSON::Text(element, QStringLiteral("userlabel"));
    sMin = RecordJSON::Text(element, QStringLiteral("min"));
    sMax = RecordJSON::Text(element, QStringLiteral("max"));
    Leading = groupingCount(element, QStringLiteral("leading"));
    Trailing = groupingCount(element, QStringLiteral("Trailing"));
    for (const auto &pair : RecordJSON::Objects(element, QStringLiteral("userlist")))
        aroUserValues.emplace_back(RecordJSON::Text(pair, QStringLiteral("UserText")),
                                   RecordJSON::Text(pair, QStringLiteral("UserTag")));
    sQuery = RecordJSON::Text(element, QStringLiteral("query"));
    bOptionalSelect = RecordJSON::Boolean(element, QStringLiteral("optionalselect"));
}

// Unlike a trip through JSON, the copy keeps Tag and TagHumanReadable, so a run-time answer
// already given goes with it. A new member has to be added here by hand.
QueryConditionRef QueryCondition::Clone() const
{
    auto copy = std::make_shared<QueryCondition>();
    copy->AndOr = AndOr;
    copy->bIsRuntime = bIsRuntime;
    copy->bOptionalSelect = bOptionalSelect;
    copy->Field = Field;
    copy->Operator = Operator;
    copy->sInterfaceType = sInterfaceType;
    copy->sMax = sMax;
    copy->sMin = sMin;
    copy->sQuery = sQuery;
    copy->sUserLabel = sUserLabel;
    copy->Type = Type;
    copy->Value = Value;
    copy->Leading = Leading;
    copy->Trailing = Trailing;
    copy->Tag = Tag;
    copy->TagHumanReadable = TagHumanReadable;
    copy->aroUserValues = aroUserValues;
    return copy;
}

JSONItemRef QueryCondition::SerializeJSON() const
{
    auto item = JSONItem::NewObject();
    item->SetValue(QStringLiteral("andOr"), AndOr);
    item->SetValue(QStringLiteral("field"), Field);
    item->SetValue(QStringLiteral("operator"), Operator);
    item->SetValue(QStringLiteral("type"), Type);
    item->SetValue(QStringLiteral("value"), Value);
    item->SetValue(QStringLiteral("isruntime"), bIsRuntime);
    item->SetValue(QStringLiteral("interfacetype"), sInterfaceType);
    item->SetValue(QStringLiteral("userlabel"), sUserLabel);
    item->SetValue(QStringLiteral("min"), sMin);
    item->SetValue(QStringLiteral("max"), sMax);
    item->SetValue(QStringLiteral("leading"), Variant(Leading));
    item->SetValue(QStringLiteral("Trailing"), Variant(Trailing));
    // The key is left out when there are no pairs. In each pair the first text is what the user
    // sees as UserText and the second is its UserTag, the order the constructor reads them back
    // in.
    if (!aroUserValues.empty()) {
        auto list = JSONItem::NewArray();
        for (const auto &[text, tag] : aroUserValues) {
            auto pair = JSONItem::NewObject();
            pair->SetValue(QStringLiteral("UserText"), text);
            pair->SetValue(QStringLiteral("UserTag"), tag);
            list->Append(Variant(pair));
        }
        item->SetValue(QStringLiteral("userlist"), Variant(list));
    }
    item->SetValue(QStringLiteral("query"), sQuery);
    item->SetValue(QStringLiteral("optionalselect"), bOptionalSelect);
    return item;
}

// Gives the text PreparedValue binds for a run-time answer. The types with a case of their own get
// a fixed form, such as "True" or "False" for a Boolean and the SQL date and time for a Date; an
// answer not given (Nil) becomes an empty text.
QString QueryCondition::TagText(const Variant &tag)
{
    switch (tag.GetType()) {
    case Variant::Type::Nil: return QString();
    case Variant::Type::Boolean: return tag.BooleanValue() ? QStringLiteral("True") : QStringLiteral("False");
    case Variant::Type::Int32:
    case Variant::Type::Int64: return QString::number(tag.Int64Value());
    case Variant::Type::Double: return NumberText(tag.DoubleValue());
    case Variant::Type::Date: return tag.DateValue().SQLDateTime();
    default: return tag.StringValue();
    }
}

// Walks the conditions in order and throws once too many groups are open at one time or opened in
// all. With Leading/Trailing of 2/1 and then 1/2, depth goes 2, 1, 2, 0 while opened reaches 3.
void QueryCondition::CheckGrouping(const QueryConditionList &conditions)
{
    qint64 depth = 0;
    qint64 opened = 0;
    for (const auto &condition : conditions) {
        if (!condition)
            continue;
        const qint64 leading = std::max<qint64>(0, condition->Leading);
        opened += leading;
        depth += leading;
        // Tested before Trailing is taken off, because depth is at its highest right after the
        // opening parentheses.
        if (depth > MaxGroupDepth)
            throw IllegalCastException(
                QStringLiteral("The conditions' groups nest more than %1 deep").arg(MaxGroupDepth));
        if (opened > MaxGroupsInAll)
            throw IllegalCastException(
                QStringLiteral("The conditions open more than %1 groups").arg(MaxGroupsInAll));
        // Held at 0, so surplus closing parentheses cannot offset groups opened later: after depth
        // 1 and Trailing 3, a Leading of 2 counts as depth 2.
        depth = std::max<qint64>(0, depth - std::max<qint64>(0, condition->Trailing));
    }
}

}  // namespace DID_UdadezodEro
