#pragma once

#include "platform/Color.h"
#include "platform/JSONItem.h"

#include <QString>

#include <functional>
#include <memory>

class RuntimeException;

namespace DEZ_PrintKit {

class PrintItem;
class PrintStyle;

// Reading and writing of the keys that report items and bands share. Report
// files come from anywhere: every read names its key when it fails, a colour
// text that does not read gives the key's default, and whole numbers are
// refused rather than wrapped when they do not fit.
class ItemJSON {
public:
    static bool ReadBoolean(const JSONItem &json, const QString &key, bool defaultValue);
    static QString ReadString(const JSONItem &json, const QString &key, const QString &defaultValue = QString());
    static double ReadDouble(const JSONItem &json, const QString &key, double defaultValue);
    // A whole number of any JSON number form; a fraction is cut toward zero;
    // a value no 32-bit integer holds is refused.
    static qint32 ReadInt32(const JSONItem &json, const QString &key, qint32 defaultValue);
    static qint64 ReadInt64(const JSONItem &json, const QString &key, qint64 defaultValue);
    static Color ReadColor(const JSONItem &json, const QString &key, const Color &defaultValue);
    // The farthest a position or size may lie from the band's corner: the
    // largest page there is (100,000 points, well over a kilometre).
    static constexpr double MaxPoints = 100000;
    // "position": absent leaves the four values alone; present, it must be an
    // array of at least four numbers, none beyond MaxPoints either way.
    static bool ReadPosition(const JSONItem &json, double values[4]);
    // Reads the envelope's "position" into Left, Top, Width, Height.
    static void ReadBox(const JSONItem &json, PrintItem &item);
    static void WritePosition(JSONItem &json, double a, double b, double c, double d);

    // The style of that name from the shared table, or a new default style
    // when the table lacks it.
    static std::shared_ptr<PrintStyle> StyleOrDefault(const QString &name);
    // The line's look-up: the named style, else the table's "DefaultStyle",
    // else a new default style (a table without "DefaultStyle" must not fail
    // every band that holds a line).
    static std::shared_ptr<PrintStyle> StyleForLine(const QString &name);

    // Runs `work`; an exception from it is thrown again, of the same class,
    // its message led by `context`.
    static void WithContext(const QString &context, const std::function<void()> &work);
    [[noreturn]] static void Rethrow(const RuntimeException &error, const QString &context);
};

}  // namespace DEZ_PrintKit
