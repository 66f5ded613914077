#pragma once

#include "reports/model/renderers/RendererBase.h"

#include <QFont>
#include <QStringList>

#include <vector>

class GraphicsSurface;
class QFontMetricsF;
class QPaintDevice;

namespace QMR_Zadaru {

// Draws the document model on a graphics surface: the page viewer makes one
// for each paint, printing one for each printed page. Text is drawn in the
// lines the model's layout routine breaks it into, at the model's size under
// the surface's scale, so that every zoom and every printer shows the same
// line breaks. A refused coordinate skips its item.
class GraphicsRenderer : public RendererBase {
public:
    explicit GraphicsRenderer(GraphicsSurface *surface);

    void Barcode(BarcodeItem &item, const View &view) override;
    void BeginDocument(Document &document, const View &view) override;
    void BeginGroup(GroupItem &group, const View &view) override;
    void BeginPage(IPage &page, const View &view) override;
    void EndDocument(Document &document, const View &view) override;
    void EndGroup(GroupItem &group, const View &view) override;
    void EndPage(IPage &page, const View &view) override;
    void Image(ImageItem &item, const View &view) override;
    void Line(LineItem &item, const View &view) override;
    void Oval(OvalItem &item, const View &view) override;
    void PlainText(TextItem &item, const View &view) override;
    void Rect(RectItem &item, const View &view) override;
    void RoundRect(RoundRectItem &item, const View &view) override;

    // Every hard line (CR LF, CR, LF) cut to `width` points: just after the
    // last blank, tab or hyphen that fits, else inside the word. Lines that
    // fit come back whole; nothing is added.
    static QStringList FitTextToWidth(const TextLayout::Font &font, const QString &text, double width);
    static QStringList FitTextToWidth(const QFontMetricsF &fm, const QString &text, double width);
    // Draws the words of `line` spread so that the first starts at x and the
    // last ends at x + width; a line whose words do not fit is drawn plainly
    // (with a line on the developers' log).
    static void TextJustify(GraphicsSurface &g, const QFontMetricsF &fm, const QString &line, double x,
                            double baseline, double width);
    // The 72-dpi picture text is measured on, one per thread.
    static QPaintDevice *MeasuringDevice();

protected:
    // For renderers whose surface exists only once a page begins.
    GraphicsRenderer() = default;

    enum class Shape { Rect, Oval, RoundRect };
    void DrawShape(Shape shape, Item &item, const QMR_Zadaru::Rect &bounds, double cornerWidth,
                   double cornerHeight, const View &view);
    void ApplyLineStyle(const View &view, const StyleSetRef &style);
    // The box when it is not empty and every side fits the surface's range.
    std::optional<Box> DrawableBox(const View &view, const QMR_Zadaru::Rect &bounds) const;

    // The text values of an item's style set under the open sets, as
    // PlainText draws with them.
    struct TextLook {
        // Held, so that no other set takes the address while it is kept.
        StyleSetRef own;
        // The open sets that hold any value, outermost first: empty sets
        // (a row's group) change nothing.
        std::vector<StyleSetRef> around;
        TextLayout::Font font;
        QFont qfont;
        ::Color color;
        QString align;
    };
    // A page's texts share a few style sets; resolving each value through
    // the open sets for every text cost more than drawing it. Kept for one
    // page, and only while no style set changes.
    const TextLook &LookOf(const StyleSetRef &own);

    GraphicsSurface *g = nullptr;
    // Text is wrapped whenever it is wider than its box, whatever the item
    // says (the PDF's rule).
    bool m_alwaysWrap = false;
    // Pens keep the width the style gives, unrounded (the PDF's rule); the
    // screen's are whole pixels, at least one.
    bool m_exactPens = false;

private:
    std::vector<TextLook> m_looks;
    quint64 m_looksEdits = 0;
    std::vector<const StyleSetRef *> m_around;
};

}  // namespace QMR_Zadaru
