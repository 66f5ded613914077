#pragma once

#include "platform/Color.h"
#include "platform/Object.h"
#include "reports/model/INameLookup.h"
#include "reports/model/ModelTypes.h"

#include <utility>
#include <vector>

namespace QMR_Zadaru {

enum class TextAlignment : qint64 { Default = 0, Left = 1, Center = 2, Right = 3, Justify = 4 };

// The style values set on one document, page or item, and only those: an
// absent key means the element takes the value from its surroundings
// (ResolveStyle). Keys match without regard to letter case and keep the
// order in which they were first set. Every value passes CastValue.
//
// A handful of keys at most, so a list searched in order beats a hash (and
// an empty set allocates nothing).
class StyleSet : public Object, public INameLookup {
public:
    StyleSet() = default;

    // An independent set with the same keys and values.
    StyleSetRef Clone() const;

    bool HasKey(const QString &key) const override;
    // No key set: the element takes every value from its surroundings.
    bool IsEmpty() const { return m_dict.empty(); }
    // Counts every change of any style set (a value set or removed), so that
    // values resolved earlier can be known to still hold.
    static quint64 Edits();
    // Counts the changes of this set alone: what was made from its values
    // still holds while the count stands, whatever other sets do.
    quint64 Revision() const { return m_revision; }
    bool HasStyle(const QString &key) const { return HasKey(key); }
    QStringList Keys() const override;
    Variant Lookup(const QString &key, const Variant &defaultValue) const override;
    void Remove(const QString &key);
    Variant Value(const QString &key) const override;
    // Stores the value as CastValue converts it; TypeMismatchException (and
    // nothing stored) for a value it refuses.
    void SetValue(const QString &key, const Variant &value);

    ::Color FillColor() const;
    void SetFillColor(const ::Color &value);
    ::Color LineColor() const;
    void SetLineColor(const ::Color &value);
    double LineWidth() const;
    void SetLineWidth(double value);
    // KeyNotFoundException when no alignment is set; an unknown word reads 0.
    TextAlignment TextAlign() const;
    // 0 to 4 store their word; any other value stores nothing.
    void SetTextAlign(TextAlignment value);
    bool TextBold() const;
    void SetTextBold(bool value);
    ::Color TextColor() const;
    void SetTextColor(const ::Color &value);
    QString TextFont() const;
    void SetTextFont(const QString &value);
    bool TextItalic() const;
    void SetTextItalic(bool value);
    double TextSize() const;
    void SetTextSize(double value);
    bool TextUnderline() const;
    void SetTextUnderline(bool value);

    // The value stored under `key` (letter case ignored), or nullptr: one
    // look-up where HasKey and Value would make two.
    const Variant *find(const QString &key) const;

private:

    std::vector<std::pair<QString, Variant>> m_dict;
    quint64 m_revision = 0;
};

}  // namespace QMR_Zadaru
