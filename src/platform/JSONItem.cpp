/*
 * Stores one node of a JSON tree and writes a tree out as text. Objects and arrays share one
 * vector of name and value pairs, an array leaving its names empty. Once an object reaches 32
 * members, a hash from name to position serves its lookups; those positions hold only while the
 * vector keeps its order. Writing runs through one JSONItemWriter per call, whose methods call
 * each other down the tree and append to a single string.
 */
#include "platform/JSONItem.h"

#include "platform/Dictionary.h"
#include "platform/JSONReader.h"
#include "platform/NumberPattern.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <cmath>

namespace {

// The top item is depth 0, so a value at depth 512 is still written and one at 513 throws. The
// bound also stops an item that holds itself, which would otherwise recurse until the stack runs
// out.
constexpr int kMaxDepth = 512;

// Writes every Double of a pattern through one NumberPattern read once.
class JSONItemWriter {
public:
    explicit JSONItemWriter(const JSONWriteOptions &options) : m_options(options), m_numbers(options.doublePattern) {}

    // One pass over the text, copying the stretches between escapes. For the text a"b the quote at
    // 1 flushes a, sets plain to 2 and adds its escape; the last flush then adds b.
    void writeString(const QString &s)
    {
        m_out += QLatin1Char('"');
        // Runs of characters that need no escape go in whole.
        qsizetype plain = 0;
        const auto flush = [&](qsizetype end) {
            if (end > plain)
                m_out += QStringView(s).mid(plain, end - plain);
        };
        for (qsizetype at = 0; at < s.size(); ++at) {
            const QChar c = s.at(at);
            const char16_t u = c.unicode();
            if (u >= 0x20 && u != u'"' && u != u'\\' && u != u'/')
                continue;
            flush(at);
            plain = at + 1;
            switch (u) {
            case u'"': m_out += QLatin1String("\\\""); break;
            case u'\\': m_out += QLatin1String("\\\\"); break;
            case u'\b': m_out += QLatin1String("\\b"); break;
            case u'\f': m_out += QLatin1String("\\f"); break;
            case u'\n': m_out += QLatin1String("\\n"); break;
            case u'\r': m_out += QLatin1String("\\r"); break;
            case u'\t': m_out += QLatin1String("\\t"); break;
            case u'/':
                m_out += m_options.escapeSlash ? QLatin1String("\\/") : QLatin1String("/");
                break;
            default:
                if (c.unicode() < 0x20)
                    m_out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                else
                    m_out += c;
            }
        }
        flush(s.size());
        m_out += QLatin1Char('"');
        checkLength();
    }

    // Tested after text has been appended, so m_out can pass the bound by the last piece before
    // the throw. With maxLength 10, ten characters are accepted and eleven are not.
    void checkLength() const
    {
        if (m_options.maxLength > 0 && m_out.size() > m_options.maxLength)
            throw JSONException(QStringLiteral("JSON text longer than %1 characters").arg(m_options.maxLength));
    }

    void writeDouble(double d)
    {
        // JSON has no NaN or infinity: such a value is written as null rather
        // than as text no reader accepts.
        if (!std::isfinite(d)) {
            m_out += QLatin1String("null");
            return;
        }
        if (!m_options.doublePattern.isEmpty()) {
            m_numbers.AppendTo(m_out, d);
            return;
        }
        m_out += NumberText(d);
        if (m_options.wholeDoublesWithPoint && d == std::trunc(d))
            m_out += QLatin1String(".0");
    }

    // The item methods pass depth + 1 before a member and depth before the closing bracket, so the
    // bracket lines up with the line that opened it. Depth 2 gives four spaces.
    void newline(int depth)
    {
        if (!m_options.pretty)
            return;
        m_out += QLatin1Char('\n');
        m_out += QString(depth * 2, QLatin1Char(' '));
    }

    void writeValue(const Variant &v, int depth)
    {
        if (depth > kMaxDepth)
            throw JSONException(QStringLiteral("JSON nested more than %1 levels deep").arg(kMaxDepth));
        switch (v.GetType()) {
        case Variant::Type::Nil: m_out += QLatin1String("null"); break;
        case Variant::Type::Boolean: m_out += v.BooleanValue() ? QLatin1String("true") : QLatin1String("false"); break;
        case Variant::Type::Int32:
        case Variant::Type::Int64: m_out += QString::number(v.Int64Value()); break;
        case Variant::Type::Double: writeDouble(v.DoubleValue()); break;
        case Variant::Type::Object: {
            const ObjectRef object = v.ObjectValue();
            if (const auto *item = dynamic_cast<const JSONItem *>(object.get())) {
                writeItem(*item, depth);
            } else if (const auto *dict = dynamic_cast<const Dictionary *>(object.get())) {
                writeDictionary(*dict, depth);
            } else {
                // Reached by a null reference too, as neither cast matches it.
                throw JSONException(QStringLiteral("An object of this kind cannot be written as JSON"));
            }
            break;
        }
        default: writeString(v.StringValue()); break;
        }
        checkLength();
    }

    void writeItem(const JSONItem &item, int depth)
    {
        const bool array = item.IsArray();
        const int n = item.Count();
        m_out += array ? QLatin1Char('[') : QLatin1Char('{');
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                m_out += QLatin1Char(',');
            newline(depth + 1);
            if (!array) {
                writeString(item.NameAt(i));
                m_out += m_options.pretty ? QLatin1String(": ") : QLatin1String(":");
            }
            writeValue(item.ValueAt(i), depth + 1);
        }
        // An empty item stays {} or [] on one line, pretty or not.
        if (n > 0)
            newline(depth);
        m_out += array ? QLatin1Char(']') : QLatin1Char('}');
        checkLength();
    }

    void writeDictionary(const Dictionary &dict, int depth)
    {
        const int n = dict.Count();
        m_out += QLatin1Char('{');
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                m_out += QLatin1Char(',');
            newline(depth + 1);
            writeString(dict.Key(i).StringValue());
            m_out += m_options.pretty ? QLatin1String(": ") : QLatin1String(":");
            writeValue(dict.ValueAt(i), depth + 1);
        }
        if (n > 0)
            newline(depth);
        m_out += QLatin1Char('}');
        checkLength();
    }

    QString result() const { return m_out; }

private:
    JSONWriteOptions m_options;
    NumberPattern m_numbers;
    QString m_out;
};

}  // namespace

// Takes the nested objects out before the members go. Left in place, each child would be destroyed
// from inside its parent's destructor, and a deep tree would use stack for every level.
JSONItem::~JSONItem()
{
    std::vector<ObjectRef> pending;
    TakeChildren(pending);
    ReleaseChildren(pending);
}

// Empties the item but keeps its kind. The references put into out keep the children alive when
// the members are cleared; plain values are dropped. The hash goes too, since its positions would
// point into an empty vector.
void JSONItem::TakeChildren(std::vector<ObjectRef> &out)
{
    m_index.clear();
    for (auto &member : m_members) {
        if (member.second.IsObject())
            out.push_back(member.second.ObjectValue());
    }
    m_members.clear();
}

JSONItemRef JSONItem::NewObject()
{
    return std::make_shared<JSONItem>();
}

JSONItemRef JSONItem::NewArray()
{
    auto item = std::make_shared<JSONItem>();
    // Set at once, so that an array without elements is written as [] and not {}.
    item->m_isArray = true;
    return item;
}

JSONItemRef JSONItem::Parse(const QString &text)
{
    return JSONReader::Parse(text);
}

int JSONItem::Count() const
{
    return int(m_members.size());
}

namespace {
// Objects below this many members are searched in order: most objects are
// small (a report item has some twenty keys), and building, looking up and
// freeing a hash for each cost more than the search.
constexpr size_t kIndexedFrom = 32;
}  // namespace

int JSONItem::indexOf(const QString &name) const
{
    // Reads by name thus treat an array as having no such member: HasName is false, Lookup gives
    // the default, Value throws.
    if (m_isArray)
        return -1;
    if (m_members.size() < kIndexedFrom) {
        for (size_t i = 0; i < m_members.size(); ++i)
            if (m_members[i].first == name)
                return int(i);
        return -1;
    }
    return m_index.value(name, -1);
}

bool JSONItem::HasName(const QString &name) const
{
    return indexOf(name) >= 0;
}

QStringList JSONItem::Names() const
{
    QStringList out;
    if (!m_isArray)
        for (const auto &m : m_members)
            out << m.first;
    return out;
}

QString JSONItem::NameAt(int index) const
{
    checkIndex(index);
    return m_members[size_t(index)].first;
}

Variant JSONItem::Value(const QString &name) const
{
    const int i = indexOf(name);
    if (i < 0)
        throw KeyNotFoundException(QStringLiteral("JSON member not found: %1").arg(name));
    return m_members[size_t(i)].second;
}

// The default stands in for a missing member only; a member that is null comes back as a nil
// Variant. The typed reads below treat both alike.
Variant JSONItem::Lookup(const QString &name, const Variant &defaultValue) const
{
    const int i = indexOf(name);
    return i < 0 ? defaultValue : m_members[size_t(i)].second;
}

void JSONItem::SetValue(const QString &name, const Variant &value)
{
    if (m_isArray)
        throw TypeMismatchException(QStringLiteral("A JSON array has no named members"));
    const int i = indexOf(name);
    if (i >= 0) {
        m_members[size_t(i)].second = value;
    } else {
        m_members.emplace_back(name, value);
        // The 32nd member triggers the hash: positions 0 to 31 go in at once. From the 33rd on,
        // each new member adds just its own entry, here position 32.
        if (m_members.size() == kIndexedFrom) {
            for (size_t at = 0; at < m_members.size(); ++at)
                m_index.insert(m_members[at].first, int(at));
        } else if (m_members.size() > kIndexedFrom) {
            m_index.insert(name, int(m_members.size() - 1));
        }
    }
}

void JSONItem::Remove(const QString &name)
{
    const int i = indexOf(name);
    if (i < 0)
        return;
    m_members.erase(m_members.begin() + i);
    // Back under the threshold the search goes in order again. The hash must be emptied here,
    // because SetValue fills it anew when the count returns to 32 and would leave outdated names
    // in it.
    if (m_members.size() < kIndexedFrom) {
        m_index.clear();
        return;
    }
    m_index.remove(name);
    // The erase moved later members down one place. After removing position 5 of 40, stored
    // positions 6 to 39 become 5 to 38.
    for (auto it = m_index.begin(); it != m_index.end(); ++it)
        if (it.value() > i)
            --it.value();
}

// Also nullptr for an array, and for a member holding text, a number, a Boolean or null.
JSONItemRef JSONItem::Child(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 || !m_members[size_t(i)].second.IsObject() ? nullptr
                                                             : m_members[size_t(i)].second.ObjectAs<JSONItem>();
}

QString JSONItem::LookupString(const QString &name, const QString &defaultValue) const
{
    const Variant v = Lookup(name, Variant());
    return v.IsNil() ? defaultValue : v.StringValue();
}

qint64 JSONItem::LookupInteger(const QString &name, qint64 defaultValue) const
{
    const Variant v = Lookup(name, Variant());
    return v.IsNil() ? defaultValue : v.Int64Value();
}

double JSONItem::LookupDouble(const QString &name, double defaultValue) const
{
    const Variant v = Lookup(name, Variant());
    return v.IsNil() ? defaultValue : v.DoubleValue();
}

bool JSONItem::LookupBoolean(const QString &name, bool defaultValue) const
{
    const Variant v = Lookup(name, Variant());
    return v.IsNil() ? defaultValue : v.BooleanValue();
}

void JSONItem::checkIndex(int index) const
{
    // An empty item refuses each index, and its message then gives the range as 0 to -1.
    if (index < 0 || index >= Count())
        throw OutOfBoundsException(QStringLiteral("JSON index %1 is out of bounds (0 to %2)").arg(index).arg(Count() - 1));
}

// Turns an empty object into an array. An object emptied by Remove or Clear qualifies as well as a
// new one.
void JSONItem::toArray()
{
    if (m_isArray)
        return;
    if (!m_members.empty())
        throw TypeMismatchException(QStringLiteral("A JSON object with members cannot take array elements"));
    m_isArray = true;
}

Variant JSONItem::ValueAt(int index) const
{
    checkIndex(index);
    return m_members[size_t(index)].second;
}

void JSONItem::SetValueAt(int index, const Variant &value)
{
    checkIndex(index);
    m_members[size_t(index)].second = value;
}

JSONItemRef JSONItem::ChildAt(int index) const
{
    checkIndex(index);
    const Variant &v = m_members[size_t(index)].second;
    return v.IsObject() ? v.ObjectAs<JSONItem>() : nullptr;
}

void JSONItem::Append(const Variant &value)
{
    toArray();
    m_members.emplace_back(QString(), value);
}

void JSONItem::Insert(int index, const Variant &value)
{
    toArray();
    // One more position than reading allows: with 3 elements, index 3 is valid and adds at the
    // end.
    if (index < 0 || index > Count())
        throw OutOfBoundsException(QStringLiteral("JSON index %1 is out of bounds (0 to %2)").arg(index).arg(Count()));
    m_members.insert(m_members.begin() + index, {QString(), value});
}

void JSONItem::RemoveAt(int index)
{
    checkIndex(index);
    if (!m_isArray) {
        Remove(m_members[size_t(index)].first);
        return;
    }
    // Arrays have no hash to correct; later elements move down by one.
    m_members.erase(m_members.begin() + index);
}

// Keeps m_isArray, so a cleared array is still an array and refuses named members.
void JSONItem::Clear()
{
    m_members.clear();
    m_index.clear();
}

QString JSONItem::ToString(const JSONWriteOptions &options) const
{
    JSONItemWriter w(options);
    // An exception from the writer passes through, so no partial text is returned.
    w.writeItem(*this, 0);
    return w.result();
}

QString JSONItem::ToString(bool pretty) const
{
    JSONWriteOptions o;
    o.pretty = pretty;
    return ToString(o);
}
