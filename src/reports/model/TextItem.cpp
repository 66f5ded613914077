#include "reports/model/TextItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"

#include <typeinfo>

namespace QMR_Zadaru {

TextItem::TextItem() : TextItem(QString(), 0, 0, 0, 0, std::make_shared<StyleSet>()) {}

TextItem::TextItem(StyleSetRef style) : BoxItem(0, 0, 0, 0, std::move(style)) {}

TextItem::TextItem(const QString &text, double left, double top, double width, double height)
    : TextItem(text, left, top, width, height, std::make_shared<StyleSet>())
{
}

TextItem::TextItem(const QString &text, double left, double top, double width, double height, StyleSetRef style)
    : BoxItem(left, top, width, height, std::move(style)), m_sText(text)
{
}

TextItem::TextItem(const std::shared_ptr<const TextItem> &source) : TextItem(Source(source), CopyTag()) {}

TextItem::TextItem(const std::shared_ptr<const TextItem> &source, const Variant &tag)
    : TextItem(Source(source), CopyTag{&tag})
{
}

TextItem::TextItem(const std::shared_ptr<const TextItem> &source, const Variant &tag, QString &&text)
    : TextItem(Source(source), CopyTag{&tag}, std::move(text))
{
}

TextItem::TextItem(const TextItem &source, CopyTag tag) : TextItem(source, tag, QString(source.m_sText)) {}

// A row's copy of a kept text takes its own text at once: the source's,
// copied only to be replaced, cost a share and a release per item.
TextItem::TextItem(const TextItem &source, CopyTag tag, QString &&text)
    : BoxItem(source, tag),
      m_sText(std::move(text)),
      m_AutoAdjustHeight(source.m_AutoAdjustHeight),
      m_WrapLines(source.m_WrapLines)
{
    FieldName = source.FieldName;
}

void TextItem::SetText(const QString &value)
{
    if (value == m_sText)
        return;
    m_sText = value;
    m_measured = false;
    ItemChanged(*this);
}

const QImage &TextItem::picString()
{
    if (!m_picString)
        m_picString = std::make_unique<QImage>();
    if (m_picString->isNull())
        *m_picString = TextLayout::MeasuringPicture();
    return *m_picString;
}

void TextItem::SetPicString(const QImage &value)
{
    if (m_picString)
        *m_picString = value;
    else
        m_picString = std::make_unique<QImage>(value);
}

const TextItem *TextItem::Of(const Item *item)
{
    if (!item)
        return nullptr;
    const std::type_info &kind = typeid(*item);
    if (kind == typeid(TextItem))
        return static_cast<const TextItem *>(item);
    if (kind == typeid(RectItem))
        return nullptr;
    return dynamic_cast<const TextItem *>(item);
}

TextItem *TextItem::Of(Item *item)
{
    return const_cast<TextItem *>(Of(static_cast<const Item *>(item)));
}

Rect TextItem::Bounds()
{
    return QMR_Zadaru::Rect(m_dLeft, m_dTop, m_dWidth, m_AutoAdjustHeight ? CalculateTextHeight() : m_dHeight);
}

TextLayout::Font TextItem::OwnFont() const
{
    // Most texts share a few sets (the report's named styles), and a run
    // asks each growing text's font every time it measures it: the last
    // set's font is kept on each thread while no style set has changed.
    // The set is held, so no other set can come to stand at its address.
    struct Resolved {
        StyleSetRef style;
        quint64 edits = 0;
        TextLayout::Font font;
    };
    thread_local Resolved last;
    const quint64 edits = StyleSet::Edits();
    if (!last.style || last.style != m_oStyle || last.edits != edits) {
        last.font = TextLayout::Resolve(m_oStyle, nullptr);
        last.style = m_oStyle;
        last.edits = edits;
    }
    return last.font;
}

double TextItem::CalculateTextHeight()
{
    // A style set changed in place shows in the count of all sets' edits.
    const quint64 edits = StyleSet::Edits();
    double height;
    if (m_measured && m_measuredEdits == edits && m_measuredWidth == m_dWidth && m_measuredLeast == m_dHeight) {
        height = m_measuredHeight;
    } else {
        // Measured on the thread's own 72-dpi picture, which measures as the
        // item's picture would: a picture per item (made here before) cost
        // every growing text of a run an image of its own, kept with its
        // page. The item's picture is still made when asked for.
        const double measured = TextLayout::Height(OwnFont(), m_dWidth, m_sText) + 2;
        height = measured < m_dHeight ? m_dHeight : measured;
        m_measured = true;
        m_measuredEdits = edits;
        m_measuredWidth = m_dWidth;
        m_measuredLeast = m_dHeight;
        m_measuredHeight = height;
    }
    if (oBackgroundRect)
        oBackgroundRect->SetHeight(height);
    return height;
}

ItemRef TextItem::Clone() const
{
    return ItemRef(new TextItem(*this, CopyTag()));
}

void TextItem::Render(IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    renderer->PlainText(*this, view);
}

QStringList TextItem::Keys() const
{
    static const QStringList keys{QStringLiteral("type"),   QStringLiteral("text"),     QStringLiteral("left"),
                                  QStringLiteral("top"),    QStringLiteral("width"),    QStringLiteral("height"),
                                  QStringLiteral("metadata"), QStringLiteral("style")};
    return keys;
}

bool TextItem::LookupProperty(const QString &name, Variant &answer) const
{
    if (Is(name, "type"))
        answer = QStringLiteral("text");
    else if (Is(name, "text"))
        answer = m_sText;
    else
        return LookupBox(name, answer) || LookupShared(name, answer);
    return true;
}

}  // namespace QMR_Zadaru
