#pragma once

#include "platform/JSONItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Typed reads of a report definition's values. Report files come from
// anywhere: a key that is absent (or null) gives the caller's default, a
// value of another kind than the format has there raises
// TypeMismatchException naming the key, so that opening a damaged file ends
// with a clear message instead of reading nonsense.
class DefinitionReader {
public:
    // A report file's bytes as text: UTF-8, a leading byte-order mark
    // dropped. Nothing for bytes that are not UTF-8: read anyway, their other
    // characters would become replacement marks, and a save would write
    // those for good.
    static std::optional<QString> FileText(const QByteArray &bytes);

    // The object / array under `key`, or nullptr when the key is absent or
    // null.
    static JSONItemRef Object(const JSONItemRef &json, const QString &key);
    static JSONItemRef Array(const JSONItemRef &json, const QString &key);
    // Element `index` of `list` (named `listName` in messages), an object.
    static JSONItemRef ObjectAt(const JSONItemRef &list, const QString &listName, int index);
    // The value as text ("" when absent); numbers and Booleans as their text.
    static QString Text(const JSONItemRef &json, const QString &key);
    static qint64 Integer(const JSONItemRef &json, const QString &key, qint64 defaultValue);
    static double Number(const JSONItemRef &json, const QString &key, double defaultValue);
    // A page size or margin in points: absent gives 0; anything that is not a
    // number from 0 to MaxPagePoints is refused.
    static double PageNumber(const JSONItemRef &json, const QString &key);
    // The first `count` elements of `list` as 32-bit integers; fewer
    // elements, or elements that are no such numbers, are refused.
    static QList<qint32> Integers(const JSONItemRef &list, const QString &listName, int count);
    // A version text read by its leading number ("2.0.9" gives 2); a number
    // as itself; absent gives 0.
    static double VersionNumber(const JSONItemRef &json, const QString &key);

    // 100,000 points is well over a kilometre of paper.
    static constexpr double MaxPagePoints = 100000;
};
