/*
 * Converts between the bytes of a binary property list and the tree of plistDict nodes, with
 * libplist doing the encoding. Reading checks the raw bytes first, lets the library parse them,
 * then Fill and Entry call each other to copy containers and scalars into the nodes as type names
 * and text. Writing goes the other way: Build and Item call each other to make a library tree, and
 * only a finished tree is turned into bytes. A value that cannot be converted raises an exception,
 * and the smart pointers release what was built so far.
 */
#include "bundles/plist/plistBinary.h"

#include "bundles/plist/plistBinaryCheck.h"
#include "bundles/plist/plistDict.h"
#include "platform/Text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
constexpr qint64 kEpoch2001 = 978307200;

// plist_free releases a node with everything below it, so a PlistPtr may hold only a node that no
// parent owns.
struct PlistFree {
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// For memory the library hands over from malloc: iterators, dictionary keys and data buffers.
struct CFree {
    void operator()(void *p) const { std::free(p); }
};

QString TakeText(char *text)
{
    std::unique_ptr<char, CFree> owned(text);
    return owned ? QString::fromUtf8(owned.get()) : QString();
}

bool IsContainer(const QString &type)
{
    return TextEquals(type, QStringLiteral("dict")) || TextEquals(type, QStringLiteral("array"));
}

IOException Refusal(const QString &key, const QString &why)
{
    return IOException(QStringLiteral("Could not save the binary property list: \"") + key + QStringLiteral("\" ")
                       + why);
}

}  // namespace

// The node lets this helper read and build its entries directly.
class plistBinaryAccess {
public:
    static void Fill(plistDict &node, plist_t source, int depth);
    static void Entry(plistDict &node, const QString &key, plist_t value, int depth);
    static PlistPtr Build(const plistDict &node);
    static PlistPtr Item(const plistDict &node, const QString &key, const QString &type);
};

void plistBinary::Read(const QByteArray &bytes, plistDict &root, plist *document)
{
    // The library takes a 32-bit length, so a larger size could be cut short by the cast below.
    if (bytes.size() > std::numeric_limits<int>::max())
        throw RuntimeException(QStringLiteral("The binary property list is too large"));
    // Runs before the library sees the bytes and with the node tree's own limits, so a list that
    // would expand past them is refused before anything is built from it.
    const QString problem = plistBinaryCheck::Problem(bytes, plistDict::MaxDepth, plistDict::MaxContainers);
    if (!problem.isEmpty())
        throw RuntimeException(problem);
    plist_t parsed = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &parsed);
    PlistPtr top(parsed);
    if (!top || plist_get_node_type(parsed) != PLIST_DICT)
        throw RuntimeException(QStringLiteral("Not a binary property list with a dictionary at the top"));
    // root is touched only now, after the checks and the parse have succeeded, so a refusal above
    // leaves it as it was.
    root.Load(nullptr, QStringLiteral("root"), false, nullptr, document, false);
    plistBinaryAccess::Fill(root, parsed, 0);
}

QByteArray plistBinary::Write(const plistDict &root)
{
    PlistPtr top = plistBinaryAccess::Build(root);
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(top.get()), &out, &length);
    if (!out)
        throw IOException(QStringLiteral("Could not save the binary property list"));
    QByteArray bytes(out, qsizetype(length));
    plist_to_bin_free(out);
    return bytes;
}

// Copies the entries of one array or dictionary into node. Whatever is not an array is walked as a
// dictionary, so source has to be one of the two. depth is the level of node itself, 0 for the
// root.
void plistBinaryAccess::Fill(plistDict &node, plist_t source, int depth)
{
    if (plist_get_node_type(source) == PLIST_ARRAY) {
        // Walked with an iterator: reaching an item by its index is not
        // constant time in the library.
        plist_array_iter iter = nullptr;
        plist_array_new_iter(source, &iter);
        std::unique_ptr<void, CFree> ownedIter(iter);
        while (iter) {
            plist_t item = nullptr;
            plist_array_next_item(source, iter, &item);
            if (!item)
                break;
            // Array items are keyed by the node's count at that moment, so the first three items
            // of an empty node get "0", "1" and "2".
            Entry(node, QString::number(node.count()), item, depth);
        }
        node.indexOf = node.count() - 1;
        return;
    }
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(source, &iter);
    std::unique_ptr<void, CFree> ownedIter(iter);
    while (iter) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(source, iter, &key, &value);
        // Taken before the end test, so a key handed over without a value is freed too.
        const QString keyText = TakeText(key);
        if (!value)
            break;
        Entry(node, keyText, value, depth);
    }
}

void plistBinaryAccess::Entry(plistDict &node, const QString &key, plist_t value, int depth)
{
    switch (plist_get_node_type(value)) {
    case PLIST_DICT:
    case PLIST_ARRAY: {
        // The same limit as in the check on the bytes: the root is level 0, and a container may
        // sit at level MaxDepth but not below it.
        if (depth + 1 > plistDict::MaxDepth)
            throw RuntimeException(
                QStringLiteral("The property list is nested deeper than %1 levels").arg(plistDict::MaxDepth));
        const bool array = plist_get_node_type(value) == PLIST_ARRAY;
        Fill(*node.PutChild(key, array), value, depth + 1);
        return;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(value, &b);
        node.StoreScalar(key, QStringLiteral("boolean"), b ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    }
    case PLIST_UINT: {
        // Negative integers are stored as their 64-bit two's complement.
        uint64_t u = 0;
        plist_get_uint_val(value, &u);
        node.StoreScalar(key, QStringLiteral("integer"), QString::number(qint64(u)));
        return;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(value, &d);
        node.StoreScalar(key, QStringLiteral("real"), NumberText(d));
        return;
    }
    case PLIST_STRING: {
        // The copying accessor asserts when the text holds U+0000.
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(value, &length);
        node.StoreScalar(key, QStringLiteral("string"), QString::fromUtf8(text, text ? qsizetype(length) : 0));
        return;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(value, &sec, &usec);
        // The stored seconds count from 2001: 0 becomes 978307200 and so 2001-01-01 00:00:00 UTC.
        // The fraction in usec is dropped, since the date fields go down to seconds.
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(sec) + kEpoch2001, QTimeZone::utc());
        const Date fields(utc.date().year(), utc.date().month(), utc.date().day(), utc.time().hour(),
                          utc.time().minute(), utc.time().second());
        node.StoreScalar(key, QStringLiteral("date"), plistDict::DateToText(fields));
        return;
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(value, &data, &length);
        std::unique_ptr<char, CFree> owned(data);
        const QByteArray bytes(owned.get(), qsizetype(length));
        node.StoreScalar(key, QStringLiteral("data"), QString::fromLatin1(bytes.toBase64()));
        return;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(value, &u);
        node.StoreScalar(key, QStringLiteral("uid"), QString::number(u));
        return;
    }
    default:
        return;
    }
}

// Recursive through Item. The order of node.types decides the order of the output; an array's keys
// serve only to look its items up and are not written.
PlistPtr plistBinaryAccess::Build(const plistDict &node)
{
    PlistPtr out(node.isArray ? plist_new_array() : plist_new_dict());
    for (int i = 0; i < node.types.Count(); ++i) {
        const QString &key = node.types.Key(i);
        // Item returns a finished subtree or throws. On a throw, out frees what was attached so
        // far; otherwise release passes the item to its new parent, which frees it from then on.
        PlistPtr item = Item(node, key, node.types.ValueAt(i));
        if (node.isArray)
            plist_array_append_item(static_cast<plist_t>(out.get()), item.release());
        else
            plist_dict_set_item(static_cast<plist_t>(out.get()), key.toUtf8().constData(), item.release());
    }
    return out;
}

PlistPtr plistBinaryAccess::Item(const plistDict &node, const QString &key, const QString &type)
{
    if (IsContainer(type)) {
        const int pos = node.ChildPosition(key);
        if (pos < 1 || !node.children[pos])
            throw Refusal(key, QStringLiteral("has no content"));
        return Build(*node.children[pos]);
    }
    const QString value = node.values.Lookup(key);
    if (TextEquals(type, QStringLiteral("string")))
        return PlistPtr(plist_new_string(value.toUtf8().constData()));
    if (TextEquals(type, QStringLiteral("boolean")))
        return PlistPtr(plist_new_bool(TextEquals(value, QStringLiteral("true")) ? 1 : 0));
    if (TextEquals(type, QStringLiteral("integer"))) {
        bool ok = false;
        // Text such as "12.5" or an empty one is refused rather than rounded or written as 0. A
        // negative number is cast to its 64-bit pattern, the reverse of the cast in Entry.
        const qint64 n = value.trimmed().toLongLong(&ok);
        if (!ok)
            throw Refusal(key, QStringLiteral("is not a whole number"));
        return PlistPtr(plist_new_uint(uint64_t(n)));
    }
    if (TextEquals(type, QStringLiteral("real"))) {
        // The special values are matched by name in any letter case, so " -INF " gives minus
        // infinity; other text has to pass IsNumeric before Val reads it.
        const QString t = value.trimmed().toLower();
        if (t == QLatin1String("nan"))
            return PlistPtr(plist_new_real(std::numeric_limits<double>::quiet_NaN()));
        if (t == QLatin1String("inf") || t == QLatin1String("+inf") || t == QLatin1String("infinity")
            || t == QLatin1String("+infinity"))
            return PlistPtr(plist_new_real(std::numeric_limits<double>::infinity()));
        if (t == QLatin1String("-inf") || t == QLatin1String("-infinity"))
            return PlistPtr(plist_new_real(-std::numeric_limits<double>::infinity()));
        if (!IsNumeric(value))
            throw Refusal(key, QStringLiteral("is not a number"));
        return PlistPtr(plist_new_real(Val(value)));
    }
    if (TextEquals(type, QStringLiteral("date"))) {
        const std::optional<Date> date = plistDict::ParseDateText(value);
        if (!date)
            throw Refusal(key, QStringLiteral("is not a date"));
        const QDateTime utc(QDate(date->Year(), date->Month(), date->Day()),
                            QTime(date->Hour(), date->Minute(), date->Second()), QTimeZone::utc());
        // Signed 32-bit seconds around 2001 reach from 1932-12-13 to 2069-01-19, so 2070-01-01 is
        // refused. The figure is used only if utc is valid, which the next test checks as well.
        const qint64 seconds = utc.toSecsSinceEpoch() - kEpoch2001;
        if (!utc.isValid() || seconds < std::numeric_limits<int32_t>::min()
            || seconds > std::numeric_limits<int32_t>::max())
            throw Refusal(key, QStringLiteral("holds a date that a binary property list cannot hold"));
        return PlistPtr(plist_new_date(int32_t(seconds), 0));
    }
    if (TextEquals(type, QStringLiteral("data"))) {
        QByteArray base64 = value.toLatin1();
        // Strict decoding fails on a character outside the Base64 alphabet, so the line breaks and
        // indentation of wrapped text have to go first.
        base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Refusal(key, QStringLiteral("is not valid Base64 data"));
        return PlistPtr(plist_new_data(decoded.decoded.constData(), uint64_t(decoded.decoded.size())));
    }
    if (TextEquals(type, QStringLiteral("uid"))) {
        bool ok = false;
        const quint64 n = value.trimmed().toULongLong(&ok);
        if (!ok)
            throw Refusal(key, QStringLiteral("is not a whole number"));
        return PlistPtr(plist_new_uid(n));
    }
    throw Refusal(key, QStringLiteral("has the type \"") + type
                           + QStringLiteral("\", which a binary property list cannot hold"));
}
