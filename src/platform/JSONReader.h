#pragma once

#include "platform/JSONItem.h"

#include <QHash>
#include <QString>
#include <QStringView>

// Reads JSON text (RFC 8259, a leading byte-order mark allowed) straight
// from its UTF-16 form into a JSONItem tree: no UTF-8 copy of the text and no
// intermediate document. Member names are shared between the objects that
// repeat them (report files hold thousands of items with the same twenty
// keys).
//
// What comes out: integers in the 32-bit range as Int32, other integers up to
// the 64-bit range as Int64, larger ones and every number with a fraction or
// an exponent as Double (correctly rounded; too large for a Double is an
// error, too small reads as 0); a member named twice keeps its first place
// and its last value. An unpaired surrogate inside a string becomes "?", as
// it does in the text's UTF-8 form.
class JSONReader {
public:
    // Items deeper than this below the top one are refused.
    static constexpr int kMaxDepth = 512;

    // The tree of a text whose top level is an object or an array; anything
    // else throws JSONException naming what was wrong and where.
    static JSONItemRef Parse(const QString &text);

private:
    explicit JSONReader(const QString &text);

    JSONItemRef readItem(int depth);
    Variant readValue(int depth);
    QString readString(bool name);
    Variant readNumber();
    void readLiteral(const char *word);
    void skipSpace();
    char16_t peek() const { return m_at < m_end ? *m_at : char16_t(0); }
    bool atEnd() const { return m_at >= m_end; }
    [[noreturn]] void fail(const QString &what) const;
    [[noreturn]] void failHere(const char *expected) const;

    const char16_t *m_begin;
    const char16_t *m_at;
    const char16_t *m_end;
    // Names read so far, viewed in the text they came from.
    QHash<QStringView, QString> m_names;
};
