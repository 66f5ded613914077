/*
 * Holds one node of a property list tree, either a dictionary or an array, and converts it to and
 * from XML. Each entry's type name sits in one map; a scalar's content is text in a second map,
 * while a nested container is a child node held in a list beside its name. Arrays use the same
 * maps with the decimal positions 0, 1, 2 as keys, which must stay without gaps. Getters store
 * their fallback when the key is missing, so reading can change the tree. Reading recurses over
 * the XML stream and writing walks the tree back into text. Refusals go to the document object
 * that the nodes share, and some cases throw instead.
 */
#include "bundles/plist/plistDict.h"

#include "bundles/plist/plist.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextStream>
#include <QXmlStreamReader>
#include <cmath>
#include <limits>

namespace {

// These words serve both as type names in the type map and as element names in the XML, so
// changing one changes the file format.
const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");

// An entry of such a type keeps its content in a child node rather than as text in values;
// StoreScalar and PutChild clear the other side when an entry changes kind.
bool IsContainerType(const QString &type)
{
    return TextEquals(type, kDict) || TextEquals(type, kArray);
}

// A whole decimal number without sign or blanks: the form of an array key.
bool IsPositionText(const QString &text)
{
    // Eighteen digits at most keeps the number inside 64 bits: 999999999999999999 is below the
    // limit of about 9.22e18, so the toLongLong call in Remove cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Keys and values are written inside XML elements; these characters cannot
// stand there as they are, and a CR would be lost as a line end on reading.
QString CheckedXmlText(const QString &text, const QString &key)
{
    // The key is used just to name the entry in the error message. The text is checked in full
    // before the encoding at the end.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // A proper surrogate pair is one character outside the basic plane and is skipped as a
        // whole. A half that stands alone falls through to the test below and is refused.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Of the characters below 32, XML 1.0 allows tab (9), line feed (10) and carriage return
        // (13).
        if ((u < 32 && u != 9 && u != 10 && u != 13) || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            throw IOException(QStringLiteral("The entry \"") + key
                              + QStringLiteral("\" holds a character that a property list cannot carry"));
    }
    return plistDict::BracketsToCode(text);
}

QString DateText(const Date &date)
{
    // Gives for example 2024-03-05T07:08:09Z. The year is not padded; the other fields take two
    // digits, in the form that ParseDateText reads back.
    return QString::number(date.Year()) + u'-' + plistDict::MakeTwo(date.Month()) + u'-'
           + plistDict::MakeTwo(date.Day()) + u'T' + plistDict::MakeTwo(date.Hour()) + u':'
           + plistDict::MakeTwo(date.Minute()) + u':' + plistDict::MakeTwo(date.Second()) + u'Z';
}

QString ColorText(const Color &color)
{
    // Two hexadecimal digits per channel, padded with a zero: red 255, green 128, blue 0 becomes
    // FF8000. GetColor relies on these fixed positions.
    return QStringLiteral("%1%2%3")
        .arg(color.Red(), 2, 16, QChar(u'0'))
        .arg(color.Green(), 2, 16, QChar(u'0'))
        .arg(color.Blue(), 2, 16, QChar(u'0'))
        .toUpper();
}

// Text that is not hexadecimal counts as 0, so GetColor yields a colour for any stored string
// instead of failing.
int HexPair(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    return ok ? v : 0;
}

// A control has no index of its own in Qt; a dynamic property stands in for
// the index a control array would give it.
QString ControlKey(const QWidget *control)
{
    // A list named "files" with controlIndex 2 gets the key files.2; without the property it gets
    // files.0. Changing this form would orphan states that are already stored.
    const QVariant index = control->property("controlIndex");
    return control->objectName() + u'.' + QString::number(index.isValid() ? index.toInt() : 0);
}

void RequireControl(const QObject *control)
{
    if (!control)
        throw NilObjectException(QStringLiteral("The control is nil"));
}

// Stored integers have 64 bits while window coordinates are int. A plain cast could wrap a huge
// value to the other sign; here it stops at the nearest limit.
int ClampToInt(qint64 v)
{
    return int(qBound(qint64(std::numeric_limits<int>::min()), v, qint64(std::numeric_limits<int>::max())));
}

}  // namespace

// Reads a date text of the stored form "YYYY-MM-DDTHH:MM:SSZ". The time part
// is optional and rolls over like the date's setters; the date part must name
// a real day.
std::optional<Date> plistDict::ParseDateText(const QString &text)
{
    // Without a T the whole text is taken as the date, and the time stays at midnight.
    QString datePart = text;
    QString timePart;
    const int t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (t >= 0) {
        datePart = text.left(t);
        timePart = text.mid(t + 1);
        if (timePart.endsWith(u'Z', Qt::CaseInsensitive))
            timePart.chop(1);
    }
    const QStringList fields = datePart.split(u'-');
    if (fields.size() != 3)
        return std::nullopt;
    int ymd[3];
    // Fields are read as numbers, not by width, so 2024-3-5 is accepted just as 2024-03-05 is. A
    // part that is not a number rejects the whole date.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        ymd[i] = fields.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (!QDate::isValid(ymd[0], ymd[1], ymd[2]) || ymd[0] < 1)
        return std::nullopt;
    Date date(ymd[0], ymd[1], ymd[2]);
    if (!timePart.isEmpty()) {
        const QStringList hms = timePart.split(u':');
        // Missing time fields stay 0, so 07:30 means 07:30:00. A field that does not convert to an
        // int also counts as 0, and fields after the third are ignored.
        int parts[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < hms.size(); ++i)
            parts[i] = TryToInt32(Val(hms.at(i))).value_or(0);
        date.Set(ymd[0], ymd[1], ymd[2], parts[0], parts[1], parts[2]);
    }
    return date;
}

QString plistDict::DateToText(const Date &date)
{
    return DateText(date);
}

plistDict::plistDict()
{
    // Slot 0 is a placeholder in both lists, so real children start at 1. The two lists run in
    // parallel: every insertion, removal or clearing has to touch both.
    children.push_back(nullptr);
    childrenNames.append(QString());
}

plistDict::~plistDict()
{
    // Children are shared, so a caller may still hold one after this node is gone. Clearing the
    // back pointer keeps Depth and BuildPath from following a dead parent. A child that now names
    // another parent is left alone.
    for (size_t i = 1; i < children.size(); ++i)
        if (children[i] && children[i]->parent == this)
            children[i]->parent = nullptr;
}

// ---------------------------------------------------------------------------
// structure

QString plistDict::AbsolutePath()
{
    // The member path doubles as the work buffer: it starts with this node's own name and
    // BuildPath puts the ancestors in front. A node "b" in "a" under "root" gives :root:a:b.
    path = u':' + name;
    BuildPath(parent);
    return path;
}

QString plistDict::BuildPath(plistDict *ancestor)
{
    // The walk ends at the first ancestor named root. The guard limits it to MaxDepth + 2 steps in
    // case no such name turns up.
    for (int guard = 0; ancestor && guard <= MaxDepth + 1; ++guard) {
        if (TextEquals(ancestor->name, QStringLiteral("root"))) {
            path = QStringLiteral(":root") + path;
            break;
        }
        path = u':' + ancestor->name + path;
        ancestor = ancestor->parent;
    }
    return path;
}

int plistDict::Depth() const
{
    // Counts the links up to the top, so a node without a parent has depth 0 and its direct
    // children have depth 1.
    int depth = 0;
    for (const plistDict *p = parent; p; p = p->parent)
        ++depth;
    return depth;
}

plistDictRef plistDict::NewChild(const QString &key, bool array)
{
    // Creates the node and its name but leaves the type map alone; the callers record the type
    // themselves, and without it the entry would not be counted or written.
    auto node = std::make_shared<plistDict>();
    node->name = key;
    node->isArray = array;
    node->parent = this;
    node->rootClass = rootClass;
    children.push_back(node);
    childrenNames.append(key);
    // An index already built is extended instead of rebuilt. For a name that occurs twice the
    // first position stays, which is the choice a rebuild in ChildPosition makes too.
    if (m_childIndexValid && !m_childIndex.contains(plistMap<int>::Fold(key)))
        m_childIndex.insert(plistMap<int>::Fold(key), int(children.size()) - 1);
    return node;
}

// Children are found by name through an index, so that writing a node with
// many nested items does not scan the child list once per item.
int plistDict::ChildPosition(const QString &key) const
{
    // The index is built on first use and again after DropChild or Load marks it stale. Filling it
    // from the back lets the earliest of several equal names overwrite the later ones. The result
    // is -1 when no child has the name.
    if (!m_childIndexValid) {
        m_childIndex.clear();
        for (int i = int(childrenNames.size()) - 1; i >= 1; --i)
            m_childIndex.insert(plistMap<int>::Fold(childrenNames.at(i)), i);
        m_childIndexValid = true;
    }
    return m_childIndex.value(plistMap<int>::Fold(key), -1);
}

void plistDict::DropChild(const QString &key)
{
    // Goes backwards so that erasing does not shift positions still to be visited. Later children
    // move down by one slot, which is why the index is marked stale.
    for (int i = int(childrenNames.size()) - 1; i >= 1; --i) {
        if (TextEquals(childrenNames.at(i), key)) {
            if (children[i])
                children[i]->Detach();
            children.erase(children.begin() + i);
            childrenNames.removeAt(i);
            m_childIndexValid = false;
        }
    }
}

// Trees deeper than the reader accepts would be written as files that do not
// load again.
bool plistDict::RoomForChild()
{
    // The new child would sit one level below this node, hence the + 1. Refusal is reported
    // through the document and by the result, so callers must stop before they record a type.
    if (Depth() + 1 <= MaxDepth)
        return true;
    SetError(true, QStringLiteral("The property list is nested deeper than %1 levels").arg(MaxDepth));
    return false;
}

// A node taken out of its tree keeps its entries but no longer reports into
// the document or points at a parent that may go away.
void plistDict::Detach()
{
    parent = nullptr;
    LinkDocument(nullptr);
}

void plistDict::LinkDocument(plist *document)
{
    // Reaches the whole subtree, since each node has its own copy of the document pointer. With
    // null, SetError in those nodes returns without doing anything.
    rootClass = document;
    for (size_t i = 1; i < children.size(); ++i)
        if (children[i])
            children[i]->LinkDocument(document);
}

bool plistDict::AddArray(const QString &key)
{
    SetError(false, QString());
    // An existing key is refused whatever its type, unlike PutChild, which replaces it.
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Array exists: ") + key + QStringLiteral(" already exists"));
        return false;
    }
    if (!RoomForChild())
        return false;
    // Type and node have to be added together: a container type without a node would make child()
    // throw for this key.
    types.Set(key, kArray);
    NewChild(key, true);
    searched.Set(key, false);
    return true;
}

void plistDict::AddChild(const QString &key)
{
    SetError(false, QString());
    if (types.HasKey(key)) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    if (!RoomForChild())
        return;
    types.Set(key, kDict);
    NewChild(key, false);
    searched.Set(key, false);
}

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (!isArray) {
        SetError(true, name + QStringLiteral(" is not an array"));
        return false;
    }
    return true;
}

// Returns 2 for an unknown key, 1 when the held type matches and 0 on a mismatch. Setters stop on
// 0 alone, so both new and matching entries pass. The error is cleared first, which means a
// successful set leaves no old message behind.
int plistDict::CheckType(const QString &key, const QString &type)
{
    SetError(false, QString());
    if (!types.HasKey(key))
        return 2;
    const QString held = types.Value(key);
    if (TextEquals(held, type))
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + held);
    return 0;
}

plistDictRef plistDict::child(const QString &key)
{
    int pos = ChildPosition(key);
    // A missing key is created as a dictionary, so this call can change the tree. If the key holds
    // a scalar, AddChild refuses it and no node appears; that case throws here, which is why
    // several callers test the type beforehand.
    if (pos < 0) {
        AddChild(key);
        pos = ChildPosition(key);
        if (pos < 0 && Depth() + 1 > MaxDepth)
            throw RuntimeException(QStringLiteral("The property list is nested deeper than %1 levels").arg(MaxDepth));
        if (pos < 0)
            throw TypeMismatchException(QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
    }
    return children[pos];
}

// Unlike child(), this creates nothing. A position that holds a scalar also gives null, because
// just containers have nodes.
plistDictRef plistDict::index(qint64 position) const
{
    const int pos = ChildPosition(QString::number(position));
    return pos < 0 ? nullptr : children[pos];
}

int plistDict::count() const
{
    return types.Count();
}

bool plistDict::Exists(const QString &key) const
{
    return types.HasKey(key);
}

QString plistDict::GetType(const QString &key) const
{
    return types.Value(key);
}

// A repeated key replaces the earlier entry in its place.
plistDictRef plistDict::PutChild(const QString &key, bool array)
{
    // Clears the old text and the old node, so a replaced entry leaves nothing behind under the
    // same key. Depth is not checked here; the Append methods and LoadValue do that before
    // calling.
    if (types.HasKey(key)) {
        if (values.HasKey(key))
            values.Remove(key);
        DropChild(key);
    }
    types.Set(key, array ? kArray : kDict);
    return NewChild(key, array);
}

// Stores without comparing types or reporting errors, so callers that must protect an entry run
// CheckType first. When a container turns into a scalar its node is dropped; otherwise index()
// would still find it by name.
void plistDict::StoreScalar(const QString &key, const QString &type, const QString &value)
{
    if (types.HasKey(key) && IsContainerType(types.Value(key)))
        DropChild(key);
    types.Set(key, type);
    values.Set(key, value);
}

// ---------------------------------------------------------------------------
// typed appends

bool plistDict::AppendScalar(const QString &type, const QString &value)
{
    if (!CheckArray())
        return false;
    // The next free position equals the count because array keys run from 0 without gaps: with
    // three entries the new key is "3". indexOf keeps that position for callers that want the new
    // item.
    indexOf = count();
    StoreScalar(QString::number(indexOf), type, value);
    return true;
}

void plistDict::AppendArray()
{
    // Nothing is returned on refusal. Callers such as AppendList and CopyEntryTo compare count()
    // before and after to learn whether the array was added.
    if (!CheckArray() || !RoomForChild())
        return;
    indexOf = count();
    PutChild(QString::number(indexOf), true);
}

void plistDict::AppendDict()
{
    if (!CheckArray() || !RoomForChild())
        return;
    indexOf = count();
    PutChild(QString::number(indexOf), false);
}

void plistDict::AppendBoolean(bool value)
{
    AppendScalar(QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

void plistDict::AppendColor(const Color &value)
{
    AppendScalar(QStringLiteral("string"), ColorText(value));
}

void plistDict::AppendData(const QString &text)
{
    AppendScalar(QStringLiteral("data"), text);
}

void plistDict::AppendDate(const std::optional<Date> &value)
{
    if (!value)
        throw NilObjectException(QStringLiteral("The date is nil"));
    AppendScalar(QStringLiteral("date"), DateText(*value));
}

void plistDict::AppendDouble(double value)
{
    AppendScalar(QStringLiteral("real"), NumberText(value));
}

void plistDict::AppendInteger(qint64 value)
{
    // Written from the 64-bit value itself, so large numbers keep every digit; SetInteger takes a
    // double instead.
    AppendScalar(QStringLiteral("integer"), QString::number(value));
}

void plistDict::AppendString(const QString &text)
{
    AppendScalar(QStringLiteral("string"), text);
}

void plistDict::AppendList(const QStringList &list, qint64 first, qint64 last)
{
    if (!CheckArray())
        return;
    // Brings the range into the list. With three strings, first 5 and last 9 become 0 and 2, so
    // all three are copied. An empty list has an upper bound of -1, the loop does not run, and an
    // empty array is appended.
    const qint64 ubound = qint64(list.size()) - 1;
    if (ubound < first)
        first = 0;
    if (ubound < last)
        last = ubound;
    const int before = count();
    AppendArray();
    if (count() == before)
        return;
    // AppendArray has just set indexOf to the new item, so this lookup finds the array added
    // above.
    plistDictRef item = index(indexOf);
    for (qint64 i = first; i <= last; ++i) {
        if (i < 0)
            throw OutOfBoundsException(QStringLiteral("List index %1 is out of bounds").arg(i));
        item->AppendString(list.at(i));
    }
}

void plistDict::AppendListbox(QTableWidget *listBox)
{
    RequireControl(listBox);
    if (CheckArray())
        SetListbox(listBox);
}

void plistDict::AppendPopup(QComboBox *popupMenu)
{
    RequireControl(popupMenu);
    if (CheckArray())
        SetPopup(popupMenu);
}

void plistDict::AppendWindow(QWidget *window)
{
    if (!window)
        throw NilObjectException(QStringLiteral("The window is nil"));
    if (!CheckArray())
        return;
    const int before = count();
    AppendDict();
    if (count() == before)
        return;
    plistDictRef item = index(indexOf);
    // Uses the layout that SetWindow stores, so GetWindow can restore the window when given the
    // item's position as its key.
    item->SetString(QStringLiteral("windowName"), window->windowTitle());
    item->AddChild(QStringLiteral("WindowPos"));
    plistDictRef pos = item->child(QStringLiteral("WindowPos"));
    const QRect frame = window->geometry();
    pos->SetInteger(QStringLiteral("left"), frame.x());
    pos->SetInteger(QStringLiteral("top"), frame.y());
    pos->SetInteger(QStringLiteral("width"), frame.width());
    pos->SetInteger(QStringLiteral("height"), frame.height());
}

// ---------------------------------------------------------------------------
// typed values

QString plistDict::GetValue(const QString &key, const QString &fallback)
{
    // A missing key is stored as a string holding the fallback and then read back like any other,
    // so the fallback also ends up in the saved file.
    if (!Exists(key))
        SetString(key, fallback);
    SetError(false, QString());
    // A container has no text in values, so it ends here too, with an error and an empty result.
    if (!values.HasKey(key)) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    if (!TypeOK(key))
        return QString();
    return values.Value(key);
}

QString plistDict::GetString(const QString &key, const QString &fallback)
{
    // Any scalar type is accepted: the text of an integer or date entry comes back just as it is
    // stored.
    return GetValue(key, fallback);
}

QString plistDict::GetData(const QString &key, const QString &fallback)
{
    return GetValue(key, fallback);
}

bool plistDict::GetBoolean(const QString &key, bool fallback)
{
    if (!Exists(key))
        SetBoolean(key, fallback);
    // The type must be boolean. A string "true" counts as a mismatch and gives false with an error
    // set.
    const QString type = types.Value(key);
    if (!TextEquals(type, QStringLiteral("boolean"))) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return TextEquals(values.Lookup(key), QStringLiteral("true"));
}

qint64 plistDict::GetInteger(const QString &key, qint64 fallback)
{
    // Stored as its own digits: a 64-bit default may not fit a double.
    if (!Exists(key)) {
        SetError(false, QString());
        StoreScalar(key, QStringLiteral("integer"), QString::number(fallback));
        searched.Set(key, false);
    }
    // A container gives 0 and a date gives -1, each with an error set. Other scalars are tried as
    // numbers, so a string "12" reads as 12.
    if (!TypeOK(key))
        return 0;
    if (TextEquals(types.Value(key), QStringLiteral("date"))) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    const QString text = GetValue(key);
    // A stored integer is read exactly; other texts go through the number
    // reader and are cut toward zero.
    bool exact = false;
    // The exact path comes first because a double cannot hold every 64-bit integer:
    // 9007199254740993, which is 2^53 + 1, would lose its last digit through Val. A text such as
    // "3.9" fails here and becomes 3 below.
    const qint64 whole = text.trimmed().toLongLong(&exact);
    if (exact)
        return whole;
    const std::optional<qint64> cut = TryToInt64(Val(text));
    if (!cut) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is out of range"));
        return 0;
    }
    return *cut;
}

double plistDict::GetDouble(const QString &key, double fallback)
{
    if (!Exists(key))
        SetDouble(key, fallback);
    // Failure values match GetInteger: 0 for a container and -1 for a date. The caller has to look
    // at the document's error flag to tell them from real numbers.
    if (!TypeOK(key))
        return 0;
    if (TextEquals(types.Value(key), QStringLiteral("date"))) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return Val(GetValue(key));
}

double plistDict::GetReal(const QString &key, double fallback)
{
    if (!Exists(key))
        SetReal(key, fallback);
    return GetDouble(key, fallback);
}

std::optional<Date> plistDict::GetDate(const QString &key)
{
    // With no fallback given, a missing key is created holding the present time.
    return GetDate(key, Date::Now());
}

std::optional<Date> plistDict::GetDate(const QString &key, const std::optional<Date> &fallback)
{
    // An empty fallback throws from SetDate, but just when the key is missing; for an existing key
    // the fallback is not looked at.
    if (!Exists(key))
        SetDate(key, fallback);
    if (!TypeOK(key))
        return std::nullopt;
    const QString text = GetValue(key);
    // The entry need not be of type date: any scalar whose text parses is accepted. Text that does
    // not parse gives no value and an error that quotes it.
    std::optional<Date> date = ParseDateText(text);
    if (!date)
        SetError(true, QStringLiteral("Could not create date object from ") + key + u'(' + text + u')');
    return date;
}

Color plistDict::GetColor(const QString &key, const Color &fallback)
{
    if (!Exists(key))
        SetColor(key, fallback);
    const QString type = types.Value(key);
    if (!TextEquals(type, QStringLiteral("string"))) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return Color();
    }
    // Colours are stored as strings of six hexadecimal digits: FF8000 splits into FF, 80 and 00,
    // giving 255, 128 and 0.
    const QString text = GetValue(key);
    return Color(HexPair(text.left(2)), HexPair(text.mid(2, 2)), HexPair(text.right(2)));
}

void plistDict::SetString(const QString &key, const QString &value)
{
    // An entry of another type keeps its old value and the document gets the error; changing its
    // type this way takes a Remove first.
    if (CheckType(key, QStringLiteral("string")) == 0)
        return;
    StoreScalar(key, QStringLiteral("string"), value);
    searched.Set(key, false);
}

void plistDict::SetData(const QString &key, const QString &value)
{
    // A dictionary or array would lose its whole content to one data text.
    if (types.HasKey(key) && IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + types.Value(key));
        return;
    }
    // Unlike the other setters this one may change the type of an existing scalar, for example
    // from string to data. Containers were refused above.
    StoreScalar(key, QStringLiteral("data"), value);
    searched.Set(key, false);
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    if (CheckType(key, QStringLiteral("boolean")) == 0)
        return;
    StoreScalar(key, QStringLiteral("boolean"), value ? QStringLiteral("true") : QStringLiteral("false"));
    searched.Set(key, false);
    indexOf = -1;
}

void plistDict::SetInteger(const QString &key, double value)
{
    if (CheckType(key, QStringLiteral("integer")) == 0)
        return;
    // Infinity and NaN have no digits to write, so the old entry stays and an error is set.
    if (!std::isfinite(value)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is not a number"));
        return;
    }
    // An empty result from Format is stored as 0, so the entry still holds a number.
    StoreScalar(key, QStringLiteral("integer"), Format(value, QStringLiteral("-#")).isEmpty()
                                                    ? QStringLiteral("0")
                                                    : Format(value, QStringLiteral("-#")));
    searched.Set(key, false);
}

void plistDict::SetDouble(const QString &key, double value)
{
    if (CheckType(key, QStringLiteral("real")) == 0)
        return;
    StoreScalar(key, QStringLiteral("real"), NumberText(value));
    searched.Set(key, false);
}

void plistDict::SetReal(const QString &key, double value)
{
    SetDouble(key, value);
}

void plistDict::SetDate(const QString &key, const std::optional<Date> &value)
{
    // The nil test comes before anything is stored, so a throw leaves the entry as it was.
    if (!value)
        throw NilObjectException(QStringLiteral("The date is nil"));
    if (CheckType(key, QStringLiteral("date")) == 0)
        return;
    StoreScalar(key, QStringLiteral("date"), DateText(*value));
    searched.Set(key, false);
}

void plistDict::SetColor(const QString &key, const Color &value)
{
    if (CheckType(key, QStringLiteral("string")) == 0)
        return;
    StoreScalar(key, QStringLiteral("string"), ColorText(value));
    searched.Set(key, false);
    indexOf = -1;
}

void plistDict::SetWindow(const QString &key, QWidget *window)
{
    if (!window)
        throw NilObjectException(QStringLiteral("The window is nil"));
    // A scalar under this key is reported as an error here; without the test, child() below would
    // throw instead.
    if (Exists(key) && !IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    if (!Exists(key))
        AddChild(key);
    searched.Set(key, false);
    plistDictRef node = child(key);
    node->SetString(QStringLiteral("windowName"), window->windowTitle());
    // The same test one level down: WindowPos may have been loaded as a scalar, and child() would
    // throw on it. When it is missing, child() creates it.
    if (node->Exists(QStringLiteral("WindowPos")) && !IsContainerType(node->types.Value(QStringLiteral("WindowPos")))) {
        node->SetError(true, QStringLiteral("Child exists: WindowPos already exists"));
        return;
    }
    plistDictRef pos = node->child(QStringLiteral("WindowPos"));
    const QRect frame = window->geometry();
    pos->SetInteger(QStringLiteral("left"), frame.x());
    pos->SetInteger(QStringLiteral("top"), frame.y());
    pos->SetInteger(QStringLiteral("width"), frame.width());
    pos->SetInteger(QStringLiteral("height"), frame.height());
}

void plistDict::GetWindow(const QString &key, QWidget *window)
{
    if (!window)
        throw NilObjectException(QStringLiteral("The window is nil"));
    // On the first call nothing is stored, so the window's present title and geometry are saved
    // and then read back from the new entry.
    if (!Exists(key))
        SetWindow(key, window);
    if (!IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    plistDictRef node = child(key);
    window->setWindowTitle(node->GetString(QStringLiteral("windowName")));
    if (node->Exists(QStringLiteral("WindowPos")) && !IsContainerType(node->types.Value(QStringLiteral("WindowPos")))) {
        node->SetError(true, QStringLiteral("Child exists: WindowPos already exists"));
        return;
    }
    plistDictRef pos = node->child(QStringLiteral("WindowPos"));
    // Reads all four numbers before touching the geometry. A stored value beyond the int range is
    // cut to the nearest limit.
    const int left = ClampToInt(pos->GetInteger(QStringLiteral("left")));
    const int top = ClampToInt(pos->GetInteger(QStringLiteral("top")));
    const int width = ClampToInt(pos->GetInteger(QStringLiteral("width")));
    const int height = ClampToInt(pos->GetInteger(QStringLiteral("height")));
    window->move(left, top);
    window->resize(width, height);
}

void plistDict::SetError(bool isError, const QString &message)
{
    // A node without a document, such as a detached one, drops its messages. Otherwise each call
    // overwrites the last state, and passing false with an empty text clears it.
    if (!rootClass)
        return;
    rootClass->error = isError;
    rootClass->errorMessage = message;
    // Model code opens no dialog; the debug flag sends the message to the
    // system log instead.
    if (isError && rootClass->debug)
        SystemLog::Write(QStringLiteral("Property list: ") + message);
}

bool plistDict::TypeOK(const QString &key)
{
    // Refuses containers and nothing else; getters that need one particular type make their own
    // comparison.
    const QString type = types.Lookup(key);
    if (IsContainerType(type)) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return true;
}

QString plistDict::MakeTwo(qint64 n)
{
    // 7 becomes 07 and 12 stays 12. Expects n to be 0 or more; longer numbers pass through uncut.
    return n > 9 ? QString::number(n) : u'0' + QString::number(n);
}

// ---------------------------------------------------------------------------
// string lists

void plistDict::SetList(const QString &key, const QStringList &list, qint64 first, qint64 last)
{
    // Tested before the old entry is removed, so a bad start throws without losing stored data.
    if (first < 0)
        throw OutOfBoundsException(QStringLiteral("List index %1 is out of bounds").arg(first));
    // The old entry goes whatever its type, because AddArray refuses an existing key.
    if (Exists(key))
        Remove(key);
    const qint64 ubound = qint64(list.size()) - 1;
    // Limits the range to the list: with three strings, first 1 and last 99 copy entries 1 and 2.
    // A start beyond the end falls back to 0, and an empty list stores an empty array.
    if (first > ubound)
        first = 0;
    if (last > ubound)
        last = ubound;
    if (!AddArray(key))
        return;
    searched.Set(key, false);
    plistDictRef node = child(key);
    for (qint64 i = first; i <= last; ++i)
        node->AppendString(list.at(i));
}

void plistDict::GetList(const QString &key, QStringList &list, qint64 base)
{
    if (Exists(key) && !IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    QStringList result;
    // Any base other than 0 puts one blank entry in front, so the first stored string lands at
    // index 1.
    if (base != 0)
        result.append(QString());
    // A missing key is created as an empty dictionary, which gives no strings. The count is taken
    // once before the loop because GetString can add an entry for a position it does not find.
    plistDictRef node = child(key);
    const int n = node->count();
    for (int i = 0; i < n; ++i)
        result.append(node->GetString(QString::number(i)));
    // Assigned at the end, so the early return above leaves the caller's list untouched.
    list = result;
}

// ---------------------------------------------------------------------------
// control state

void plistDict::SetCheckbox(QCheckBox *checkBox)
{
    RequireControl(checkBox);
    // The key is the object name alone, without the index that ControlKey adds for list boxes and
    // popups. Controls with equal names therefore share one entry.
    SetBoolean(checkBox->objectName(), checkBox->isChecked());
}

void plistDict::GetCheckbox(QCheckBox *checkBox)
{
    RequireControl(checkBox);
    // The present state is the fallback, so a missing key stores it and leaves the box unchanged.
    // An entry of another type reads as false and unchecks the box.
    checkBox->setChecked(GetBoolean(checkBox->objectName(), checkBox->isChecked()));
}

void plistDict::SetRadio(QRadioButton *radioButton)
{
    RequireControl(radioButton);
    SetBoolean(radioButton->objectName(), radioButton->isChecked());
}

void plistDict::GetRadio(QRadioButton *radioButton)
{
    RequireControl(radioButton);
    radioButton->setChecked(GetBoolean(radioButton->objectName(), radioButton->isChecked()));
}

void plistDict::SetEditField(QLineEdit *editField)
{
    RequireControl(editField);
    SetString(editField->objectName(), editField->text());
}

void plistDict::GetEditField(QLineEdit *editField)
{
    RequireControl(editField);
    // When the key is missing, the field's own text is stored and set again, so the field does not
    // change.
    editField->setText(GetString(editField->objectName(), editField->text()));
}

void plistDict::SetStaticText(QLabel *staticText)
{
    RequireControl(staticText);
    SetString(staticText->objectName(), staticText->text());
}

void plistDict::GetStaticText(QLabel *staticText)
{
    RequireControl(staticText);
    staticText->setText(GetString(staticText->objectName(), staticText->text()));
}

void plistDict::SetControlList(const QString &key, const QString &text, const QStringList &rows,
                               const QList<QStringList> &cells, int columns)
{
    // The entry is rebuilt from nothing, so rows saved earlier do not mix with the new ones.
    if (Exists(key))
        Remove(key);
    AddChild(key);
    // AddChild refuses when the tree is already at its depth limit. The key then has no container
    // type, and going on would make child() throw.
    if (!IsContainerType(types.Lookup(key)))
        return;
    searched.Set(key, false);
    plistDictRef node = child(key);
    node->SetString(QStringLiteral("default"), text);
    if (!node->AddArray(QStringLiteral("elements")))
        return;
    plistDictRef elements = node->child(QStringLiteral("elements"));
    for (int row = 0; row < rows.size(); ++row) {
        // With several columns each row becomes an array of cells, and cells must hold one line
        // for each row. With one column the rows are plain strings and cells is not read, which
        // lets SetPopup pass an empty list.
        if (columns > 1) {
            elements->AppendArray();
            plistDictRef item = elements->index(row);
            // Null means AppendArray refused because of the depth limit, so the remaining rows
            // would fail in the same way.
            if (!item)
                return;
            for (const QString &cell : cells.at(row))
                item->AppendString(cell);
        } else {
            elements->AppendString(rows.at(row));
        }
    }
}

static QString CellText(const QTableWidget *table, int row, int column)
{
    // A table cell that was never filled has no item. It counts as empty text, which keeps the
    // later cells of the row in their columns.
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

void plistDict::SetListbox(QTableWidget *listBox)
{
    RequireControl(listBox);
    const int columns = listBox->columnCount();
    QStringList rows;
    QList<QStringList> cells;
    for (int row = 0; row < listBox->rowCount(); ++row) {
        rows.append(CellText(listBox, row, 0));
        QStringList line;
        for (int column = 0; column < columns; ++column)
            line.append(CellText(listBox, row, column));
        cells.append(line);
    }
    // The current row is -1 when there is none. The selection is stored as the text of its first
    // cell, not as a row number, and GetListbox finds the row again by that text.
    const int current = listBox->currentRow();
    const QString text = current >= 0 ? CellText(listBox, current, 0) : QString();
    SetControlList(ControlKey(listBox), text, rows, cells, columns);
}

void plistDict::SetPopup(QComboBox *popupMenu)
{
    RequireControl(popupMenu);
    QStringList rows;
    for (int i = 0; i < popupMenu->count(); ++i)
        rows.append(popupMenu->itemText(i));
    SetControlList(ControlKey(popupMenu), popupMenu->currentText(), rows, {}, 1);
}

void plistDict::GetListbox(QTableWidget *listBox, bool select)
{
    RequireControl(listBox);
    const QString key = ControlKey(listBox);
    // Nothing stored: the list box's present rows become the stored state and
    // there is nothing to add back to it.
    if (!Exists(key)) {
        SetListbox(listBox);
        return;
    }
    if (!IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    plistDictRef node = child(key);
    const QString stored = node->GetString(QStringLiteral("default"));
    // Tested first because child() would create a missing entry or throw on a scalar.
    if (!node->Exists(QStringLiteral("elements")) || !IsContainerType(node->types.Value(QStringLiteral("elements"))))
        return;
    plistDictRef elements = node->child(QStringLiteral("elements"));
    // The stored rows are added below those already in the table; nothing here clears it. The
    // column count is read once, so a table that starts without columns uses the single-cell
    // branch for every row.
    const int columns = listBox->columnCount();
    const int n = elements->count();
    for (int r = 0; r < n; ++r) {
        const int row = listBox->rowCount();
        listBox->insertRow(row);
        const QString rKey = QString::number(r);
        QString rowText;
        // A row may be an array of cells or a plain string, depending on the column count when it
        // was saved. A null item marks the plain string.
        plistDictRef item = IsContainerType(elements->types.Lookup(rKey)) ? elements->index(r) : nullptr;
        if (columns > 1 && item) {
            // Stops at the shorter of the two: surplus stored cells are dropped and surplus
            // columns stay empty. The table takes ownership of each item given to it.
            for (int c = 0; c < item->count() && c < columns; ++c)
                listBox->setItem(row, c, new QTableWidgetItem(item->GetString(QString::number(c))));
            rowText = CellText(listBox, row, 0);
        } else {
            // A row saved from a one-column list box fills the first cell.
            rowText = item ? QString() : elements->GetString(rKey);
            // A table without columns has no cell to fill, so it gets one first.
            if (listBox->columnCount() < 1)
                listBox->setColumnCount(1);
            listBox->setItem(row, 0, new QTableWidgetItem(rowText));
        }
        // If several rows match the stored text, the last of them ends up current.
        if (select && TextEquals(rowText, stored))
            listBox->setCurrentCell(row, 0);
    }
}

void plistDict::GetPopup(QComboBox *popupMenu, bool select)
{
    RequireControl(popupMenu);
    const QString key = ControlKey(popupMenu);
    if (!Exists(key)) {
        SetPopup(popupMenu);
        return;
    }
    if (!IsContainerType(types.Value(key))) {
        SetError(true, QStringLiteral("Child exists: ") + key + QStringLiteral(" already exists"));
        return;
    }
    plistDictRef node = child(key);
    const QString stored = node->GetString(QStringLiteral("default"));
    if (!node->Exists(QStringLiteral("elements")) || !IsContainerType(node->types.Value(QStringLiteral("elements"))))
        return;
    plistDictRef elements = node->child(QStringLiteral("elements"));
    const int n = elements->count();
    for (int r = 0; r < n; ++r) {
        // A container in this position gives empty text and sets the error, but still adds an
        // item, so item order follows the stored positions.
        const QString text = elements->GetString(QString::number(r));
        popupMenu->addItem(text);
        // The item was just added at the end, so its index is the count less one. As in
        // GetListbox, the last match wins.
        if (select && TextEquals(text, stored))
            popupMenu->setCurrentIndex(popupMenu->count() - 1);
    }
}

// ---------------------------------------------------------------------------
// editing and cursor

void plistDict::Remove(const QString &key)
{
    // In an array a position must go through the overload below, which closes the gap; removing
    // the key alone would break the unbroken numbering that the Append methods rely on.
    if (isArray && IsPositionText(key)) {
        Remove(key.toLongLong());
        return;
    }
    // A missing key throws here, while a position outside an array just sets the error.
    if (!types.HasKey(key))
        throw KeyNotFoundException(QStringLiteral("Key not found: ") + key);
    if (values.HasKey(key))
        values.Remove(key);
    types.Remove(key);
    if (searched.HasKey(key))
        searched.Remove(key);
    DropChild(key);
}

void plistDict::Remove(qint64 position)
{
    if (!CheckArray())
        return;
    const qint64 n = count();
    if (position < 0 || position > n - 1) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    const QString k = QString::number(position);
    if (!types.HasKey(k))
        throw KeyNotFoundException(QStringLiteral("Key not found: ") + k);
    // The removed node has to go before the loop, because a later container may be renamed to the
    // same position.
    if (IsContainerType(types.Value(k)))
        DropChild(k);
    if (values.HasKey(k))
        values.Remove(k);
    // Moves each later entry down by one. Removing 0 from a string, a dictionary and a string "c"
    // makes the dictionary entry 0 and "c" entry 1; key 2 is then left over and removed after the
    // loop.
    for (qint64 q = position + 1; q <= n - 1; ++q) {
        const QString from = QString::number(q);
        const QString to = QString::number(q - 1);
        if (!types.HasKey(from))
            continue;
        const QString type = types.Value(from);
        types.Set(to, type);
        if (IsContainerType(type)) {
            // This slot may still hold the text of a scalar that the previous round copied one
            // place down. A container must not keep it.
            if (values.HasKey(to))
                values.Remove(to);
            const int pos = ChildPosition(from);
            if (pos > 0) {
                // The node stays in its slot and just changes its name, so the index is patched
                // instead of rebuilt. The list of names, the node and the index must agree, or
                // index() finds the wrong item.
                childrenNames[pos] = to;
                children[pos]->name = to;
                m_childIndex.remove(plistMap<int>::Fold(from));
                m_childIndex.insert(plistMap<int>::Fold(to), pos);
            }
        } else {
            values.Set(to, values.Lookup(from));
        }
    }
    const QString last = QString::number(n - 1);
    // After the shift the highest key is a duplicate. If it was a container its node has already
    // been renamed, so there is no child left to drop.
    types.Remove(last);
    if (values.HasKey(last))
        values.Remove(last);
    if (searched.HasKey(last))
        searched.Remove(last);
    indexOf = count() - 1;
}

void plistDict::Rename(const QString &oldKey, const QString &newKey)
{
    SetError(false, QString());
    if (Exists(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    // A rename is a copy under the new key followed by a removal. A renamed container is therefore
    // a new node, and a reference held to the old one is detached from the tree.
    Move(oldKey, this, true, newKey);
}

void plistDict::Move(const QString &key, plistDict *target)
{
    Move(key, target, true, QString());
}

void plistDict::Copy(const QString &key, plistDict *target)
{
    Move(key, target, false, QString());
}

void plistDict::Move(const QString &key, plistDict *target, bool removeSource, const QString &newKey)
{
    SetError(false, QString());
    if (!target) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    if (!Exists(key)) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    // An empty new key means that the entry keeps its name.
    const QString targetName = newKey.isEmpty() ? key : newKey;
    // Onto itself under its own name there is nothing to do; going on would
    // copy the entry over itself and then remove it.
    if (target == this && !isArray && TextEquals(targetName, key))
        return;
    // Keep the key's spelling before the copy can change the node.
    const QString sourceKey = types.Key(types.IndexOf(key));
    // The source is removed after a complete copy; if a step fails it stays, and whatever was
    // already copied stays in the target. Moving within one array puts the item at the end: moving
    // 0 in a, b, c first appends a second a, then removes the first, leaving b, c, a.
    const bool copied = CopyEntryTo(sourceKey, target, targetName);
    if (removeSource && copied)
        Remove(sourceKey);
}

// Copies one entry; false when a step refused it, so that a move keeps its
// source.
bool plistDict::CopyEntryTo(const QString &key, plistDict *target, const QString &targetName)
{
    const QString type = types.Value(key);
    if (!IsContainerType(type)) {
        const QString text = values.Lookup(key);
        // An array takes the entry at its end and ignores the target name.
        if (target->isArray)
            return target->AppendScalar(type, text);
        // SetData returns nothing, so success is judged by the type the target holds afterwards.
        // It may replace a scalar of another type, while the other types must match what is
        // already there.
        if (TextEquals(type, QStringLiteral("data"))) {
            target->SetData(targetName, text);
            return TextEquals(target->types.Lookup(targetName), type);
        }
        if (target->CheckType(targetName, type) == 0)
            return false;
        target->StoreScalar(targetName, type, text);
        target->searched.Set(targetName, false);
        return true;
    }

    const int pos = ChildPosition(key);
    if (pos < 1 || !children[pos])
        return false;
    plistDictRef source = children[pos];
    const bool array = TextEquals(type, kArray);
    // Taken before the copy starts, so copying a container into itself ends.
    const QStringList keys = source->types.Keys();
    // Deeper than the reader accepts would give a file that does not load.
    if (target->Depth() + 1 > MaxDepth) {
        target->SetError(true, QStringLiteral("The property list is nested deeper than %1 levels").arg(MaxDepth));
        return false;
    }
    plistDictRef copy;
    if (target->isArray) {
        // The Append methods give no result, so an unchanged count is the sign of a refusal.
        const int before = target->count();
        if (array)
            target->AppendArray();
        else
            target->AppendDict();
        if (target->count() == before)
            return false;
        copy = target->index(target->indexOf);
    } else {
        if (target->Exists(targetName) && !IsContainerType(target->types.Value(targetName))) {
            target->SetError(true, (array ? QStringLiteral("Array exists: ") : QStringLiteral("Child exists: "))
                                       + targetName + QStringLiteral(" already exists"));
            return false;
        }
        // If the target already holds a container under this name, the add is refused and child()
        // returns the existing one. The copied entries are then merged into it.
        if (array)
            target->AddArray(targetName);
        else
            target->AddChild(targetName);
        copy = target->child(targetName);
    }
    if (!copy)
        return false;
    bool ok = true;
    // The recursive call stands before ok in the condition, so a failed entry does not keep the
    // remaining ones from being copied. The result is true just when every step succeeded.
    for (const QString &k : keys)
        if (source->Exists(k))
            ok = source->CopyEntryTo(k, copy.get(), k) && ok;
    return ok;
}

void plistDict::MoveFirst()
{
    // Starts a pass over the entries: call this, then CurrentKey and MoveNext until eof is set.
    // MoveNext does not clear eof, so a second pass has to begin here again.
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveLast()
{
    // In an empty node this gives -1, for which CurrentKey returns an empty text.
    currentIndex = count() - 1;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    // Stepping past the end wraps to the first entry and sets eof. With two entries the index goes
    // 0, 1, 0, and eof is set on the last step.
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

QString plistDict::CurrentKey()
{
    // Also catches a node that is empty or has shrunk since the last step, so the key lookup below
    // is not given an index past the end.
    if (currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    if (currentIndex < 0)
        return QString();
    return types.Key(int(currentIndex));
}

// ---------------------------------------------------------------------------
// text

QString plistDict::BracketsToCode(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Works through the source one character at a time, so the ampersand of a code just written is
    // not encoded again, as could happen with replacements run one after another.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString plistDict::CodeToBrackets(const QString &text)
{
    static const struct {
        QString code;
        QChar character;
    } codes[] = {{QStringLiteral("&amp;"), u'&'},
                 {QStringLiteral("&lt;"), u'<'},
                 {QStringLiteral("&gt;"), u'>'},
                 {QStringLiteral("&#13;"), u'\r'}};
    QString out;
    out.reserve(text.size());
    // One forward pass that does not look at its own output again: an encoded ampersand followed
    // by the letters of another code yields that code as plain text. An ampersand that starts none
    // of the four codes is copied unchanged.
    for (int i = 0; i < text.size();) {
        bool replaced = false;
        if (text.at(i) == u'&') {
            for (const auto &c : codes) {
                if (QStringView(text).mid(i).startsWith(c.code, Qt::CaseInsensitive)) {
                    out += c.character;
                    i += int(c.code.size());
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

QString plistDict::StripAll(const QString &text)
{
    // Removes control characters at the start and nothing else; a space is 32 and stays, as does
    // everything after the first kept character.
    int i = 0;
    while (i < text.size() && text.at(i).unicode() < 32)
        ++i;
    return text.mid(i);
}

// ---------------------------------------------------------------------------
// reading

void plistDict::Load(QXmlStreamReader *reader, const QString &nodeName, bool array, plistDict *parentNode,
                     plist *document, bool read)
{
    // Old children may still be held elsewhere, so they are cut loose from this node and the
    // document before the list lets go of them.
    for (size_t i = 1; i < children.size(); ++i)
        if (children[i])
            children[i]->Detach();
    // Keeps the placeholder in slot 0 of both lists, as the constructor sets it up.
    children.resize(1);
    childrenNames = QStringList{QString()};
    m_childIndexValid = false;
    values.Clear();
    types.Clear();
    searched.Clear();
    name = nodeName;
    parent = parentNode;
    rootClass = document;
    isArray = array;
    indexOf = -1;
    currentIndex = 0;
    eof = false;
    // Without reading, the result is an empty node with its name, parent and document set.
    if (!read)
        return;
    if (!reader)
        throw NilObjectException(QStringLiteral("The reader is nil"));
    // Expects the reader to stand on the start tag of this container. The parent was set above, so
    // Depth counts from the real top and the limit holds for a node loaded inside another tree.
    LoadEntries(*reader, Depth());
}

namespace {

// The text of the element the reader stands on, up to its end tag. An entity
// the reader cannot resolve makes the document not well-formed rather than
// vanishing from the value.
QString ElementText(QXmlStreamReader &reader)
{
    QString text;
    // Counts open elements, so the loop ends at the matching end tag. Text inside nested elements
    // is joined into the result. A read error also ends the loop, and the text gathered so far is
    // returned.
    int level = 1;
    while (level > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EntityReference:
            reader.raiseError(QStringLiteral("Entity '%1' not declared.").arg(reader.name()));
            return text;
        case QXmlStreamReader::StartElement:
            ++level;
            break;
        case QXmlStreamReader::EndElement:
            --level;
            break;
        default:
            break;
        }
    }
    return text;
}

}  // namespace

void plistDict::LoadEntries(QXmlStreamReader &reader, int depth)
{
    QString key;
    bool haveKey = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // This end tag belongs to the container itself, because ElementText and LoadValue consume
        // their elements up to and including the end tag.
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token == QXmlStreamReader::EntityReference) {
            reader.raiseError(QStringLiteral("Entity '%1' not declared.").arg(reader.name()));
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString element = reader.name().toString();
        if (TextEquals(element, QStringLiteral("key"))) {
            key = ElementText(reader);
            // A key inside an array is read past and ignored. In a dictionary a second key in a
            // row replaces the first.
            haveKey = !isArray;
            continue;
        }
        QString entryKey;
        if (isArray) {
            // Array entries are numbered in the order they are read, which gives the same unbroken
            // positions as the Append methods.
            entryKey = QString::number(count());
        } else if (haveKey) {
            entryKey = key;
            // Each key serves one value; a second value after it is skipped.
            haveKey = false;
        } else {
            // A value without its key belongs to no entry.
            ElementText(reader);
            continue;
        }
        LoadValue(reader, entryKey, depth);
        if (isArray)
            indexOf = count() - 1;
    }
}

void plistDict::LoadValue(QXmlStreamReader &reader, const QString &key, int depth)
{
    const QString element = reader.name().toString();
    if (TextEquals(element, kDict) || TextEquals(element, kArray)) {
        // The depth travels as an argument, so the chain of parents is not walked for each
        // container. The test stands before the recursion and so limits the call stack as well as
        // the tree.
        if (depth + 1 > MaxDepth)
            throw RuntimeException(QStringLiteral("The property list is nested deeper than %1 levels").arg(MaxDepth));
        // The counter lives in the document and runs over the whole tree, so many small containers
        // are limited as well as deep ones. Without a document nothing is counted.
        if (rootClass && ++rootClass->containersRead > MaxContainers)
            throw RuntimeException(
                QStringLiteral("The property list holds more than %1 dictionaries and arrays").arg(MaxContainers));
        const bool array = TextEquals(element, kArray);
        // PutChild lets a repeated key replace the earlier entry, and the recursive call leaves
        // the reader on the end tag of the nested container.
        PutChild(key, array)->LoadEntries(reader, depth + 1);
        return;
    }
    if (TextEquals(element, QStringLiteral("true")) || TextEquals(element, QStringLiteral("false"))) {
        // The value is the element's own name; this call just moves the reader past its end tag.
        ElementText(reader);
        StoreScalar(key, QStringLiteral("boolean"), element.toLower());
        return;
    }
    QString text = ElementText(reader);
    if (TextEquals(element, QStringLiteral("data"))) {
        // WriteEntries puts data on an indented line of its own, so line ends and tabs come back
        // with the text and have to go.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
    } else if (TextEquals(element, QStringLiteral("integer")) || TextEquals(element, QStringLiteral("real"))
               || TextEquals(element, QStringLiteral("date"))) {
        text = text.trimmed();
    }
    // The element name becomes the type, even when it is not one of the known names, and
    // WriteEntries uses it as the tag again. Text of type string keeps its blanks.
    StoreScalar(key, element, text);
}

// ---------------------------------------------------------------------------
// writing

void plistDict::WriteEntries(QString &out, int level, bool dump) const
{
    const QString indent(level, u'\t');
    // The dump ends its lines with a carriage return, the file with a line feed.
    const QChar eol = dump ? u'\r' : u'\n';
    auto line = [&](const QString &text) {
        out += indent;
        out += text;
        out += eol;
    };
    for (int i = 0; i < types.Count(); ++i) {
        const QString &key = types.Key(i);
        const QString &type = types.ValueAt(i);
        // Array items are written without keys, since their order gives the positions back on
        // reading.
        if (!isArray) {
            line(QStringLiteral("<key>") + CheckedXmlText(key, key) + QStringLiteral("</key>"));
            // Being present in searched decides the marker, not the value stored there. The marker
            // stands between key and value, where LoadEntries would take it for the value, so a
            // dump is not a text to load again.
            if (dump)
                line(searched.HasKey(key) ? QStringLiteral("<search/>") : QStringLiteral("<nosearch/>"));
        }
        if (IsContainerType(type)) {
            const QString tag = TextEquals(type, kArray) ? kArray : kDict;
            const int pos = ChildPosition(key);
            if (pos < 1 || !children[pos])
                continue;
            const plistDict &node = *children[pos];
            // An empty container is written as a single closed element, which the stream reader
            // reports as a start and an end, so it loads as an empty container again.
            if (node.count() < 1) {
                line(u'<' + tag + QStringLiteral("/>"));
            } else {
                line(u'<' + tag + u'>');
                node.WriteEntries(out, level + 1, dump);
                line(QStringLiteral("</") + tag + u'>');
            }
            continue;
        }
        // Throws when the text holds a character that XML cannot carry, which ends the whole
        // write.
        const QString value = CheckedXmlText(values.Lookup(key), key);
        if (TextEquals(type, QStringLiteral("data"))) {
            line(QStringLiteral("<data>"));
            line(value);
            line(QStringLiteral("</data>"));
        } else if (TextEquals(type, QStringLiteral("boolean"))) {
            line(TextEquals(value, QStringLiteral("true")) ? QStringLiteral("<true/>") : QStringLiteral("<false/>"));
        } else {
            // The type can be an element name taken from a loaded file, so it passes the same
            // check as other text.
            const QString tag = CheckedXmlText(type, key);
            line(u'<' + tag + u'>' + value + QStringLiteral("</") + tag + u'>');
        }
    }
}

void plistDict::Write(QTextStream &stream, int level) const
{
    // The whole text is built before the stream is touched, so an entry that throws leaves nothing
    // half written by this call.
    QString out;
    WriteEntries(out, level, false);
    stream << out;
}

QString plistDict::DumpText(int level) const
{
    QString out;
    WriteEntries(out, level, true);
    return out;
}

void plistDict::Dump(int level) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Adds to the text already on the clipboard, so several nodes can be dumped one after another.
    // It needs a running GUI application.
    clipboard->setText(clipboard->text() + DumpText(level));
}
