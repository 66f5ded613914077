#pragma once

#include "platform/JSONItem.h"

#include <QString>
#include <vector>

namespace DID_UdadezodEro {

// The reading rules of the stored records (report files come from anywhere):
// a null member counts as missing; a number under a text key reads as its
// number text, a text under a number key through Val; any other kind of value
// raises IllegalCastException naming the key, so that a malformed file ends
// in a clear error rather than in a half-read model.
class RecordJSON {
public:
    static QString Text(const JSONItemRef &item, const QString &key, const QString &defaultValue = QString());
    // A member that must be there: KeyNotFoundException when it is missing.
    static QString RequiredText(const JSONItemRef &item, const QString &key);
    static qint64 Integer(const JSONItemRef &item, const QString &key, qint64 defaultValue = 0);
    static bool Boolean(const JSONItemRef &item, const QString &key, bool defaultValue = false);
    // The objects of a list member: missing, null, {} and [] are no elements;
    // anything else than an array of objects raises IllegalCastException.
    static std::vector<JSONItemRef> Objects(const JSONItemRef &item, const QString &key);
    // A record itself: nullptr raises NilObjectException.
    static void RequireRecord(const JSONItemRef &item, const QString &what);
};

}  // namespace DID_UdadezodEro
