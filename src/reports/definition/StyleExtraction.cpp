#include "reports/definition/StyleExtraction.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/model/mStrings.h"

#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace DEZ_PrintKit {

namespace {

const Color kOpaqueWhite(255, 255, 255, 0);
const Color kTransparentWhite(255, 255, 255, 255);

QString alignmentText(qint32 alignment)
{
    switch (alignment) {
    case 2:
        return QStringLiteral("Center");
    case 3:
        return QStringLiteral("Right");
    case 4:
        return QStringLiteral("Justify");
    default:
        return QStringLiteral("Left");
    }
}

// A new text style of the item's look, unnamed.
PrintStyleRef textLook(const PrintText &item)
{
    auto s = std::make_shared<PrintStyle>();
    s->Type = QStringLiteral("Text");
    s->TextFont = item.TextFont;
    s->TextSize = item.TextSize;
    s->TextColor = item.ForeColor;
    s->Bold = item.Bold;
    s->Italic = item.Italic;
    s->Underline = item.Underline;
    s->FillColor = item.FillColor;
    s->TextAlign = alignmentText(item.Alignment);
    return s;
}

PrintStyleRef shapeLook(const PrintShape &item)
{
    auto s = std::make_shared<PrintStyle>();
    s->Type = QStringLiteral("Shape");
    s->FillColor = item.FillColor;
    s->LineColor = item.LineColor;
    s->LineWidth = item.LineWidth;
    return s;
}

// The name of a text look; `blackWord` writes opaque black text as "_Black".
QString textName(const PrintStyle &s, bool blackWord)
{
    QString name = s.TextFont + QLatin1Char('_') + QString::number(s.TextSize) + QLatin1Char('_') + s.TextAlign;
    if (s.Bold)
        name += QStringLiteral("_Bold");
    if (s.Italic)
        name += QStringLiteral("_Italic");
    if (s.Underline)
        name += QStringLiteral("_Underline");
    if (blackWord && s.TextColor == Color(0, 0, 0, 0))
        name += QStringLiteral("_Black");
    else
        name += QLatin1Char('_') + s.TextColor.ToHText();
    if (s.FillColor != kOpaqueWhite && s.FillColor != kTransparentWhite)
        name += QLatin1Char('_') + s.FillColor.ToHText();
    return name;
}

// The first of base, base_2, base_3, ... that `holder` (the record under a
// name, or nullptr) shows free or holding an equal look. A derived name may
// already belong to a style the user edited, or to the other white: taking
// it over would give the item, and every copy of it, that other look.
QString unclashedName(const QString &base, const PrintStyle &look,
                      const std::function<PrintStyleRef(const QString &)> &holder)
{
    QString name = base;
    for (qint64 n = 2;; ++n) {
        const PrintStyleRef held = holder(name);
        if (!held || held->CompareAllButName(&look))
            return name;
        name = base + QLatin1Char('_') + QString::number(n);
    }
}

PrintStyleRef shapeWithFreeName(PrintShape &item, PrintStyleRef style, const QString &prefix)
{
    QString name;
    for (qint64 n = 1;; ++n) {
        name = prefix + QString::number(n);
        if (!DictStyles::HasKey(name))
            break;
    }
    style->Name = name;
    item.ZadaruStyle = name;
    return style;
}

// A key equal for two styles when CompareAllButName is (texts case-folded,
// doubles by value); a hit is still confirmed by CompareAllButName.
QString lookKey(const PrintStyle &s)
{
    const QChar sep(0x1F);
    return QStringList{s.Bold ? QStringLiteral("1") : QStringLiteral("0"),
                       NumberText(s.CornerHeight),
                       NumberText(s.CornerWidth),
                       s.FillColor.ToHText(),
                       s.Italic ? QStringLiteral("1") : QStringLiteral("0"),
                       s.LineColor.ToHText(),
                       NumberText(s.LineWidth),
                       s.TextAlign.toCaseFolded(),
                       s.TextColor.ToHText(),
                       s.TextFont.toCaseFolded(),
                       QString::number(s.TextSize),
                       s.Underline ? QStringLiteral("1") : QStringLiteral("0"),
                       s.Type.toCaseFolded()}
        .join(sep);
}

// The shared table's styles in its order, for finding the first one of a
// look without comparing against every style for every item. Only this walk
// writes the table meanwhile (main thread), so styles it registers are
// appended here as the table appends them.
class TableLooks {
public:
    TableLooks()
    {
        for (const auto &entry : DictStyles::Snapshot())
            Add(entry.second);
    }
    void Add(const PrintStyleRef &style)
    {
        const int index = int(m_styles.size());
        m_styles.push_back(style);
        const QString key = lookKey(*style);
        // The first style of a look is the one a text item joins.
        if (!m_firstOfLook.contains(key))
            m_firstOfLook.insert(key, index);
    }
    PrintStyleRef FirstEqual(const PrintStyle &look) const
    {
        const auto found = m_firstOfLook.constFind(lookKey(look));
        if (found == m_firstOfLook.constEnd())
            return nullptr;
        const PrintStyleRef &candidate = m_styles[size_t(*found)];
        if (candidate->CompareAllButName(&look))
            return candidate;
        // Equal keys but unequal looks (a NaN width): the plain search.
        for (const PrintStyleRef &s : m_styles) {
            if (s->CompareAllButName(&look))
                return s;
        }
        return nullptr;
    }

private:
    std::vector<PrintStyleRef> m_styles;
    QHash<QString, int> m_firstOfLook;
};

// The style of the text item's look, named as ExtractReportStyles names it:
// the first table style of that look, else a derived name clear of what
// `holder` holds, registered in the table (and in `table`).
PrintStyleRef styleOfLook(
    const PrintText &item, TableLooks &table, const std::function<PrintStyleRef(const QString &)> &holder)
{
    PrintStyleRef style = textLook(item);
    if (const PrintStyleRef equal = table.FirstEqual(*style)) {
        style->Name = equal->Name;
        return style;
    }
    style->Name = unclashedName(textName(*style, false), *style, holder);
    if (DictStyles::StoreIfMissing(style->Name, style))
        table.Add(style);
    return style;
}

}  // namespace

QString MissingScriptStyleMessage(const QString &name)
{
    return mStrings::You_have_a_script_refere() + QLatin1Char(' ') + name + QLatin1Char(' ')
        + mStrings::which_does_not_exist();
}

void ExtractScriptStyles(const QString &script, const DictionaryRef &styles, const MissingStyleSink &missing)
{
    if (!styles)
        throw NilObjectException(QStringLiteral("No style collection"));
    // Lazy, case-blind, one line at a time; (*ANYCRLF) makes a lone CR and
    // CR LF end a line as LF does, so a dot never runs across any of them.
    // Blanks and tabs around the arguments are the script's own business:
    // `SC_SetStyle("f", "Red")` sets a style as surely as the template's form.
    static const QRegularExpression pattern(
        QStringLiteral("(*ANYCRLF)(?Umi-s)SC_SetStyle[ \t]*\\(.*,[ \t]*\"(.*)\"[ \t]*\\)"));
    QRegularExpressionMatchIterator matches = pattern.globalMatch(script);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        const PrintStyleRef style = DictStyles::Shared(name);
        if (!style) {
            if (missing)
                missing(name);
            continue;
        }
        if (!styles->HasKey(style->Name))
            styles->SetValue(style->Name, style);
    }
}


PrintStyleRef BuildStyleText(PrintText &item)
{
    PrintStyleRef style = textLook(item);
    style->Name = textName(*style, true);
    item.ZadaruStyle = style->Name;
    return style;
}

PrintStyleRef BuildStyleRect(PrintRect &item)
{
    PrintStyleRef style = shapeLook(item);
    style->CornerWidth = item.CornerWidth;
    style->CornerHeight = item.CornerHeight;
    return shapeWithFreeName(item, style, QStringLiteral("ShapeStyle_Rect_"));
}

PrintStyleRef BuildStyleOval(PrintOval &item)
{
    return shapeWithFreeName(item, shapeLook(item), QStringLiteral("ShapeStyle_Oval_"));
}

void BuildStyles(const std::vector<PrintBandRef> *bands, bool reset)
{
    if (reset)
        DictStyles::Reset();
    if (!bands)
        return;
    for (const PrintBandRef &band : *bands) {
        if (!band)
            continue;
        for (const PrintItemRef &item : band->Items()) {
            if (auto text = std::dynamic_pointer_cast<PrintText>(item)) {
                if (DictStyles::HasKey(text->ZadaruStyle))
                    continue;
                PrintStyleRef style = BuildStyleText(*text);
                style->Name = unclashedName(style->Name, *style, [](const QString &n) { return DictStyles::Shared(n); });
                text->ZadaruStyle = style->Name;
                DictStyles::StoreIfMissing(style->Name, style);
            } else if (auto rect = std::dynamic_pointer_cast<PrintRect>(item)) {
                if (!DictStyles::HasKey(rect->ZadaruStyle)) {
                    PrintStyleRef style = BuildStyleRect(*rect);
                    DictStyles::StoreIfMissing(style->Name, style);
                }
            } else if (auto oval = std::dynamic_pointer_cast<PrintOval>(item)) {
                if (!DictStyles::HasKey(oval->ZadaruStyle)) {
                    PrintStyleRef style = BuildStyleOval(*oval);
                    DictStyles::StoreIfMissing(style->Name, style);
                }
            }
        }
    }
}

DictionaryRef ExtractReportStyles(const std::vector<PrintBandRef> *bands, const MissingStyleSink &missing)
{
    auto collection = std::make_shared<Dictionary>();
    const PrintStyleRef defaultStyle = DictStyles::Shared(QStringLiteral("DefaultStyle"));
    const PrintStyleRef first = defaultStyle ? defaultStyle : DefaultStyle();
    collection->SetValue(first->Name, first);
    if (!bands)
        return collection;

    auto collected = [&](const QString &name) -> PrintStyleRef {
        return collection->HasKey(name) ? collection->Value(name).ObjectAs<PrintStyle>() : nullptr;
    };
    TableLooks table;
    qint64 shapeCounter = 0;
    for (const PrintBandRef &band : *bands) {
        if (!band)
            continue;
        if (!band->Script().isEmpty())
            ExtractScriptStyles(band->Script(), collection, missing);
        for (const PrintItemRef &item : band->Items()) {
            PrintStyleRef style;
            if (auto text = std::dynamic_pointer_cast<PrintText>(item)) {
                style = styleOfLook(*text, table, [&](const QString &n) {
                    const PrintStyleRef held = DictStyles::Shared(n);
                    return held ? held : collected(n);
                });
                text->ZadaruStyle = style->Name;
            } else if (auto line = std::dynamic_pointer_cast<PrintLine>(item)) {
                // A line derives no style of its own, but the table's style it
                // names travels with the report: without it, the report opened
                // elsewhere would give the line "DefaultStyle" instead.
                style = DictStyles::Shared(line->ZadaruStyle);
                if (!style)
                    continue;
            } else if (auto shape = std::dynamic_pointer_cast<PrintShape>(item)) {
                auto rect = std::dynamic_pointer_cast<PrintRect>(item);
                if (!rect && !std::dynamic_pointer_cast<PrintOval>(item))
                    continue;
                style = DictStyles::Shared(shape->ZadaruStyle);
                if (!style) {
                    style = shapeLook(*shape);
                    if (rect) {
                        style->CornerWidth = rect->CornerWidth;
                        style->CornerHeight = rect->CornerHeight;
                    }
                    QString name;
                    for (;; ++shapeCounter) {
                        name = QStringLiteral("ShapeStyle_") + QString::number(shapeCounter);
                        if (!collection->HasKey(name) && !DictStyles::HasKey(name))
                            break;
                    }
                    style->Name = name;
                    shape->ZadaruStyle = name;
                }
            } else {
                continue;
            }
            if (!collection->HasKey(style->Name))
                collection->SetValue(style->Name, style);
        }
    }
    return collection;
}

QStringList CopyStyleNames(const std::vector<std::shared_ptr<PrintItem>> &items)
{
    std::optional<TableLooks> table;
    QStringList names;
    for (const PrintItemRef &item : items) {
        const auto *text = dynamic_cast<const PrintText *>(item.get());
        const PrintStyleRef named = text ? DictStyles::Shared(text->ZadaruStyle) : nullptr;
        if (!text || (named && text->LooksAs(*named))) {
            names << QString();
            continue;
        }
        if (!table)
            table.emplace();
        names << styleOfLook(*text, *table, [](const QString &n) { return DictStyles::Shared(n); })->Name;
    }
    return names;
}

}  // namespace DEZ_PrintKit
