#pragma once

#include "platform/Object.h"
#include "platform/Variant.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class JSONItem;
using JSONItemRef = std::shared_ptr<JSONItem>;

// How a JSONItem is written. The defaults give compact text.
struct JSONWriteOptions {
    // Indented by 2 spaces, one member or element per line.
    bool pretty = false;
    // "/" written as "\/", for formats that ask for it.
    bool escapeSlash = false;
    // Whole doubles written as "100.0"; by default they are written "100".
    bool wholeDoublesWithPoint = false;
    // Characters the text may reach (0: no bound); past it the writer stops
    // with a JSONException. Shared values are written out at every place
    // they are held, so a small tree can stand for an enormous text.
    qsizetype maxLength = 0;
    // When not empty, every Double is written through Format with this
    // pattern (report files use "-0.0##############": 100 as "100.0", 1e-7 as
    // "0.0000001", never an exponent). Integers stay plain digits.
    QString doublePattern;
};

// A shared, ordered JSON tree node: an object (named members, kept in the
// order they were added) or an array. Values are Variants: nil is null,
// Booleans, integers, Doubles and texts are themselves, and a nested object or
// array is a JSONItemRef inside the Variant. A Dictionary held in a value is
// written as an object (its keys as text).
//
// Member names are exact (letter case counts), as JSON's are. A new item is an
// empty object; it becomes an array with the first Append/Insert, and an
// empty item is written as {}.
//
// Items are shared by reference: a child taken from a parent and changed is
// changed inside the parent.
class JSONItem : public Object {
public:
    JSONItem() = default;
    JSONItem(const JSONItem &) = default;
    JSONItem &operator=(const JSONItem &) = default;
    ~JSONItem() override;
    void TakeChildren(std::vector<ObjectRef> &out) override;

    static JSONItemRef NewObject();
    static JSONItemRef NewArray();
    // Parses JSON text whose top level is an object or an array. Anything else
    // (bad syntax, a bare value, nesting deeper than 512 levels) throws
    // JSONException with a message saying what and where.
    static JSONItemRef Parse(const QString &text);

    bool IsArray() const { return m_isArray; }
    bool IsObject() const { return !m_isArray; }
    // Members of an object or elements of an array.
    int Count() const;
    // The last index of an array (Count() - 1, so -1 when empty).
    int LastRowIndex() const { return Count() - 1; }

    // ---- objects ----
    bool HasName(const QString &name) const;
    bool HasKey(const QString &name) const { return HasName(name); }
    QStringList Names() const;
    QString NameAt(int index) const;
    // The member's value; KeyNotFoundException when there is none.
    Variant Value(const QString &name) const;
    Variant Lookup(const QString &name, const Variant &defaultValue) const;
    // Adds the member at the end, or replaces its value in place.
    void SetValue(const QString &name, const Variant &value);
    // No error when the member is missing.
    void Remove(const QString &name);
    // The member as a nested item; nullptr when it is missing or not an item.
    JSONItemRef Child(const QString &name) const;

    // Typed reads with a default for a missing member or a null. A member of
    // another kind is converted the Variant way (text "12" read as integer
    // gives 12); a conversion that cannot be made throws (TypeMismatchException,
    // OutOfBoundsException).
    QString LookupString(const QString &name, const QString &defaultValue = QString()) const;
    qint64 LookupInteger(const QString &name, qint64 defaultValue = 0) const;
    double LookupDouble(const QString &name, double defaultValue = 0) const;
    bool LookupBoolean(const QString &name, bool defaultValue = false) const;

    // ---- arrays ----
    // Elements by index, 0 to Count() - 1; OutOfBoundsException outside.
    Variant ValueAt(int index) const;
    void SetValueAt(int index, const Variant &value);
    JSONItemRef ChildAt(int index) const;
    void Append(const Variant &value);
    void Insert(int index, const Variant &value);
    void RemoveAt(int index);

    void Clear();

    // Compact text unless told otherwise.
    QString ToString(const JSONWriteOptions &options = JSONWriteOptions()) const;
    QString ToString(bool pretty) const;

private:
    friend class JSONReader;

    void toArray();
    void checkIndex(int index) const;
    int indexOf(const QString &name) const;

    bool m_isArray = false;
    std::vector<std::pair<QString, Variant>> m_members;  // names empty for arrays
    QHash<QString, int> m_index;                          // member name -> position (objects)
};
