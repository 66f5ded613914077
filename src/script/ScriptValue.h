#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The numbers VarType gives for a value. Stored scripts compare them to
// literals and the bundle API's JsonTypeAt returns them, so they never change.
//
//   Nil      0   no value (also an object or array variable that holds nothing)
//   Integer  3   an Integer (64-bit)
//   Double   5   a floating-point number
//   String   8   a text (bytes)
//   Object   9   a host object
//   Boolean 11   True or False
//   Color   16   a colour
//   Array 4096   added to the element's number: an Integer array is 4099, a
//                String array 4104, a Variant array 4108 (Variant counts 12)
struct ScriptVarType {
    static constexpr int Nil = 0;
    static constexpr int Integer = 3;
    static constexpr int Double = 5;
    static constexpr int String = 8;
    static constexpr int Object = 9;
    static constexpr int Boolean = 11;
    static constexpr int Color = 16;
    static constexpr int Array = 4096;
};

class ScriptCell;

// One value of the script language: what scripts compute with and what a
// context method receives and returns. Strings are bytes (UTF-8 by
// convention, but any bytes survive, so Base64 data does too). Arrays and
// host objects are shared by reference, as the language has them.
class ScriptValue {
public:
    enum class Kind : uint8_t { Nil, Boolean, Integer, Double, String, Color, Array, Object };

    // Copies, moves and ends are inline: every call, argument and local of a
    // run goes through them, and for numbers they are two word copies.
    ScriptValue() noexcept : m_kind(Kind::Nil), m_i(0) {}
    ScriptValue(const ScriptValue &other) noexcept : m_kind(other.m_kind), m_i(other.m_i) { retain(); }
    ScriptValue(ScriptValue &&other) noexcept : m_kind(other.m_kind), m_i(other.m_i)
    {
        other.m_kind = Kind::Nil;
        other.m_i = 0;
    }
    ScriptValue &operator=(const ScriptValue &other) noexcept
    {
        if (this != &other) {
            other.retain();
            release();
            m_kind = other.m_kind;
            m_i = other.m_i;
        }
        return *this;
    }
    ScriptValue &operator=(ScriptValue &&other) noexcept
    {
        if (this != &other) {
            release();
            m_kind = other.m_kind;
            m_i = other.m_i;
            other.m_kind = Kind::Nil;
            other.m_i = 0;
        }
        return *this;
    }
    ~ScriptValue() { release(); }

    static ScriptValue FromBoolean(bool value);
    static ScriptValue FromInteger(int64_t value);
    static ScriptValue FromDouble(double value);
    static ScriptValue FromColor(uint32_t rgba);
    static ScriptValue FromText(const QString &text);      // stored as UTF-8
    static ScriptValue FromBytes(const QByteArray &bytes);
    static ScriptValue FromBytes(std::string bytes);
    // A host object: the script sees it under className ("Dictionary") and can
    // only hold it, compare it with Is / Is Nil and hand it back.
    static ScriptValue FromObject(std::shared_ptr<void> object, const QString &className);
    // An array whose elements have the given declared type name ("String",
    // "Integer", "Variant", a host class name).
    static ScriptValue FromArray(std::vector<ScriptValue> elements, const QString &elementType = QStringLiteral("Variant"));

    Kind kind() const { return m_kind; }
    bool IsNil() const;                 // Nil, or an empty object reference
    int VarType() const;                // see ScriptVarType

    // Reads of a value of the matching kind. A context method's arguments
    // arrive already converted to the declared parameter types, so these are
    // exact there; on another kind they give the plain conversion (0, "", False).
    bool ToBoolean() const;
    int64_t ToInteger() const;
    double ToDouble() const;
    uint32_t ToColor() const;
    QString ToText() const;             // the bytes as UTF-8
    QByteArray ToBytes() const;
    const std::string &Bytes() const;   // empty for other kinds

    QString ObjectClass() const;        // host class name, empty when not an object
    std::shared_ptr<void> Object() const;
    // The object when it was handed out under className (case-insensitive),
    // otherwise null: a script cannot pass a JSONItem where a Dictionary is wanted.
    template <class T> std::shared_ptr<T> ObjectAs(const QString &className) const
    {
        if (ObjectClass().compare(className, Qt::CaseInsensitive) != 0)
            return nullptr;
        return std::static_pointer_cast<T>(Object());
    }

    // Arrays: shared storage, so a change is seen through every reference.
    std::vector<ScriptValue> *ArrayElements() const;  // null when not an array
    QString ArrayElementType() const;

    // Internal representation, used by the interpreter.
    ScriptCell *cell() const { return isHeap() ? m_cell : nullptr; }
    bool isHeap() const { return m_kind >= Kind::String && m_kind != Kind::Color; }
    static ScriptValue adoptCell(Kind kind, ScriptCell *cell) noexcept;
    int64_t rawInteger() const { return m_i; }
    // Stores an Integer in place (the interpreter's hot path).
    void setInteger(int64_t value) noexcept
    {
        if (m_kind != Kind::Integer) {
            release();
            m_kind = Kind::Integer;
        }
        m_i = value;
    }
    double rawDouble() const { return m_d; }
    bool rawBoolean() const { return m_b; }

private:
    void retain() const noexcept;
    void release() noexcept
    {
        if (isHeap() && m_cell)
            releaseCell();
    }
    void releaseCell() noexcept;

    Kind m_kind;
    union {
        bool m_b;
        int64_t m_i;
        double m_d;
        uint32_t m_color;
        ScriptCell *m_cell;
    };
};

// Reference-counted storage behind strings, arrays and host objects.
class ScriptCell {
public:
    virtual ~ScriptCell();
    std::atomic<int> refs{1};
};

inline void ScriptValue::retain() const noexcept
{
    if (isHeap() && m_cell)
        m_cell->refs.fetch_add(1, std::memory_order_relaxed);
}
