#pragma once

#include "platform/Color.h"
#include "platform/Date.h"
#include "platform/Object.h"

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <variant>

// A value of any of the kinds the framework's Variant held: nil, Boolean,
// 32- and 64-bit integers, Double, text, Color, Date, picture and object
// reference (any Object, held by shared_ptr, so Dictionaries and other shared
// objects travel inside it by reference).
//
// Conversions follow the framework's rules:
//   text -> number    through Val ("12pt" -> 12, "abc" -> 0)
//   number -> text    through NumberText (locale-free, "60" not "60.0")
//   Double -> integer truncates toward zero; NaN or out of range throws
//                     OutOfBoundsException
//   Boolean <-> text  "True"/"False" (reading ignores case; other texts are
//                     true when their number is not 0)
//   Date -> text      SQL date-and-time text; text -> Date reads SQL texts
//   Date <-> number   TotalSeconds
//   Color <-> number  &hAARRGGBB (AA = transparency)
//   object -> anything but an object, or picture -> text: TypeMismatchException
//   nil -> 0, "", False, black; nil -> Date throws NilObjectException.
//
// Equality (also what Dictionary keys use): texts ignore letter case; numbers
// compare by value across Int32, Int64 and Double; Booleans, colours, dates
// compare by value among their own kind; pictures and objects by identity;
// nil equals only nil. A number never equals a text ("1" and 1 are two keys).
class Variant {
public:
    enum class Type { Nil, Boolean, Int32, Int64, Double, String, Color, Date, Picture, Object };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool v) : m_value(v) {}
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    Variant(T v) : m_value(integral(v))
    {
    }
    Variant(double v) : m_value(v) {}
    Variant(float v) : m_value(double(v)) {}
    Variant(const QString &v) : m_value(v) {}
    Variant(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    Variant(const ::Color &v) : m_value(v) {}
    Variant(const ::Date &v) : m_value(v) {}
    Variant(const QImage &v) : m_value(v) {}
    template <class T>
        requires std::is_base_of_v<::Object, T>
    Variant(const std::shared_ptr<T> &object) : m_value(objectStorage(std::static_pointer_cast<::Object>(object)))
    {
    }

    Type GetType() const { return Type(m_value.index()); }
    bool IsNil() const { return m_value.index() == 0; }
    bool IsNumber() const;  // Int32, Int64 or Double
    bool IsText() const { return GetType() == Type::String; }
    bool IsObject() const { return GetType() == Type::Object; }

    // The text held, without a copy; nullptr for any other kind.
    const QString *TextIfText() const { return std::get_if<QString>(&m_value); }

    bool BooleanValue() const;
    qint32 IntegerValue() const;
    qint64 Int64Value() const;
    double DoubleValue() const;
    QString StringValue() const;
    ::Color ColorValue() const;
    ::Date DateValue() const;
    QImage PictureValue() const;
    ObjectRef ObjectValue() const;
    // The object cast to the interface the caller expects; nullptr when the
    // value is nil, not an object, or an object of another kind.
    template <class T>
    std::shared_ptr<T> ObjectAs() const
    {
        return std::dynamic_pointer_cast<T>(ObjectValue());
    }

    bool operator==(const Variant &other) const;
    // Consistent with operator==.
    size_t Hash() const;

private:
    using Storage = std::variant<std::monostate, bool, qint32, qint64, double, QString, ::Color, ::Date, QImage, ObjectRef>;

    // Built in the member initialiser (not assigned in the body), which also
    // keeps GCC's may-be-uninitialised analysis quiet for callers.
    template <class T>
    static Storage integral(T v)
    {
        if constexpr ((std::is_signed_v<T> && sizeof(T) <= 4) || (!std::is_signed_v<T> && sizeof(T) < 4))
            return Storage(std::in_place_type<qint32>, qint32(v));
        else
            return Storage(std::in_place_type<qint64>, qint64(v));
    }
    static Storage objectStorage(ObjectRef object)
    {
        if (!object)
            return Storage();
        return Storage(std::in_place_type<ObjectRef>, std::move(object));
    }

    Storage m_value;
};

struct VariantHash {
    size_t operator()(const Variant &v) const { return v.Hash(); }
};
