/*
 * Keeps style values as a short list of key and value pairs and gives typed access to them.
 * Setters go through SetValue, which converts the value, raises both change counts and then
 * replaces or appends the entry. Getters search with find and, except for TextAlign, fall back on
 * a fixed default when the key is absent. The set's own list and revision have no lock; only the
 * count shared by all sets is atomic.
 */
#include "reports/model/StyleSet.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/model/QMR_Zadaru.h"

#include <atomic>

namespace QMR_Zadaru {

namespace {

// The fill reported when no FillColor is set; the line and text colours fall back on Color()
// instead.
const Color kNoFill = Color(0, 0, 0, 255);

// Shared by all sets. Relaxed order keeps the count exact but does not make a set's changed values
// visible to other threads.
std::atomic<quint64> g_edits{0};

}  // namespace

quint64 StyleSet::Edits()
{
    return g_edits.load(std::memory_order_relaxed);
}

// The pointer leads into m_dict, so it must be used before the next SetValue or Remove, which may
// move or erase the entry.
const Variant *StyleSet::find(const QString &key) const
{
    // Texts equal without regard to case have the same length (the case is
    // folded one character at a time): the length sorts out most keys.
    for (const auto &entry : m_dict)
        if (entry.first.size() == key.size() && TextEquals(entry.first, key))
            return &entry.second;
    return nullptr;
}

// Copying through SetValue counts as editing: cloning a set of three keys raises Edits() by 3, and
// the copy starts at revision 3 whatever the source's revision is.
StyleSetRef StyleSet::Clone() const
{
    auto copy = std::make_shared<StyleSet>();
    for (const auto &entry : m_dict)
        copy->SetValue(entry.first, entry.second);
    return copy;
}

bool StyleSet::HasKey(const QString &key) const
{
    return find(key) != nullptr;
}

QStringList StyleSet::Keys() const
{
    QStringList keys;
    keys.reserve(qsizetype(m_dict.size()));
    for (const auto &entry : m_dict)
        keys.append(entry.first);
    return keys;
}

// The default is returned as given, without passing CastValue.
Variant StyleSet::Lookup(const QString &key, const Variant &defaultValue) const
{
    const Variant *v = find(key);
    return v ? *v : defaultValue;
}

void StyleSet::Remove(const QString &key)
{
    // SetValue keeps keys unique, so the first match is the only one. The loop must end there,
    // since erasing invalidates the iterator. An absent key changes neither count.
    for (auto it = m_dict.begin(); it != m_dict.end(); ++it)
        if (TextEquals(it->first, key)) {
            m_dict.erase(it);
            ++m_revision;
            g_edits.fetch_add(1, std::memory_order_relaxed);
            return;
        }
}

Variant StyleSet::Value(const QString &key) const
{
    const Variant *v = find(key);
    if (!v)
        throw KeyNotFoundException();
    return *v;
}

void StyleSet::SetValue(const QString &key, const Variant &value)
{
    // Converted before anything is touched, so a refused value leaves the list and both counts as
    // they were.
    Variant converted;
    if (!CastValue(value, converted))
        throw TypeMismatchException();
    // Counted even when the new value equals the old one, so results kept against the counts are
    // then made again.
    ++m_revision;
    g_edits.fetch_add(1, std::memory_order_relaxed);
    // A replaced entry keeps its place and its first spelling: setting "fillcolor" after
    // "FillColor" leaves one entry, still named "FillColor".
    for (auto &entry : m_dict)
        if (TextEquals(entry.first, key)) {
            entry.second = std::move(converted);
            return;
        }
    m_dict.emplace_back(key, std::move(converted));
}

// The getters look a key up without making a Variant of the default first:
// a run asks the style of every text it makes for its fill, and renderers ask
// every item's style as they draw it.
Color StyleSet::FillColor() const
{
    static const QString key = QStringLiteral("FillColor");
    const Variant *v = find(key);
    return v ? v->ColorValue() : kNoFill;
}

void StyleSet::SetFillColor(const Color &value)
{
    SetValue(QStringLiteral("FillColor"), value);
}

Color StyleSet::LineColor() const
{
    static const QString key = QStringLiteral("LineColor");
    const Variant *v = find(key);
    return v ? v->ColorValue() : Color();
}

void StyleSet::SetLineColor(const Color &value)
{
    SetValue(QStringLiteral("LineColor"), value);
}

// 1.0 stands for an absent key only; a stored width of 0 is returned as 0.
double StyleSet::LineWidth() const
{
    static const QString key = QStringLiteral("LineWidth");
    const Variant *v = find(key);
    return v ? v->DoubleValue() : 1.0;
}

void StyleSet::SetLineWidth(double value)
{
    SetValue(QStringLiteral("LineWidth"), value);
}

TextAlignment StyleSet::TextAlign() const
{
    // Value throws when the key is absent, unlike the look-ups of the other getters. The word is
    // compared without regard to case, and "default" falls through to the last return.
    const QString word = Value(QStringLiteral("TextAlign")).StringValue();
    if (TextEquals(word, QStringLiteral("right")))
        return TextAlignment::Right;
    if (TextEquals(word, QStringLiteral("center")))
        return TextAlignment::Center;
    if (TextEquals(word, QStringLiteral("left")))
        return TextAlignment::Left;
    if (TextEquals(word, QStringLiteral("justify")))
        return TextAlignment::Justify;
    return TextAlignment::Default;
}

void StyleSet::SetTextAlign(TextAlignment value)
{
    // The order must follow the numbers of TextAlignment, which index this array: Right is 3 and
    // stores "right".
    static const char *const words[] = {"default", "left", "center", "right", "justify"};
    const qint64 n = qint64(value);
    // An enum can hold numbers outside its names; 5, for example, returns here before the array is
    // read, with no count raised.
    if (n < 0 || n > 4)
        return;
    SetValue(QStringLiteral("TextAlign"), QString::fromLatin1(words[n]));
}

bool StyleSet::TextBold() const
{
    static const QString key = QStringLiteral("TextBold");
    const Variant *v = find(key);
    return v ? v->BooleanValue() : false;
}

void StyleSet::SetTextBold(bool value)
{
    SetValue(QStringLiteral("TextBold"), value);
}

Color StyleSet::TextColor() const
{
    static const QString key = QStringLiteral("TextColor");
    const Variant *v = find(key);
    return v ? v->ColorValue() : Color();
}

void StyleSet::SetTextColor(const Color &value)
{
    SetValue(QStringLiteral("TextColor"), value);
}

// An answer of "Arial" does not tell whether a font was set; HasKey does.
QString StyleSet::TextFont() const
{
    static const QString key = QStringLiteral("TextFont");
    const Variant *v = find(key);
    return v ? v->StringValue() : QStringLiteral("Arial");
}

void StyleSet::SetTextFont(const QString &value)
{
    SetValue(QStringLiteral("TextFont"), value);
}

bool StyleSet::TextItalic() const
{
    static const QString key = QStringLiteral("TextItalic");
    const Variant *v = find(key);
    return v ? v->BooleanValue() : false;
}

void StyleSet::SetTextItalic(bool value)
{
    SetValue(QStringLiteral("TextItalic"), value);
}

// A set without this key reads as 13, yet nothing is stored, so Keys and HasKey still show it
// absent.
double StyleSet::TextSize() const
{
    static const QString key = QStringLiteral("TextSize");
    const Variant *v = find(key);
    return v ? v->DoubleValue() : 13.0;
}

void StyleSet::SetTextSize(double value)
{
    SetValue(QStringLiteral("TextSize"), value);
}

bool StyleSet::TextUnderline() const
{
    static const QString key = QStringLiteral("TextUnderline");
    const Variant *v = find(key);
    return v ? v->BooleanValue() : false;
}

void StyleSet::SetTextUnderline(bool value)
{
    SetValue(QStringLiteral("TextUnderline"), value);
}

}  // namespace QMR_Zadaru
