#pragma once

#include "platform/Dictionary.h"
#include "reports/definition/items/PrintItem.h"

#include <QFont>

namespace DEZ_PrintKit {

class PrintStyle;

// A box showing a text in a font, size, emphasis, colour and alignment, with
// an optional border and background. ForeColor is the text colour, FillColor
// the background. Its look comes from its named style: only the name is
// written to the file.
class PrintText : public PrintItem {
public:
    // The canvas constructor: takes over the table's "DefaultStyle".
    explicit PrintText(DesignCanvas *canvas = nullptr);
    PrintText(const JSONItemRef &json, DesignCanvas *canvas);

    // The longest "data" a report file's text item may hold (the README
    // names it): some forty pages of text. Every paint of the canvas lays
    // the text out again, and ten megabytes froze the designer for minutes.
    static constexpr qsizetype MaxDataLength = 100000;

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintText"); }

    virtual void ApplyStyle(const PrintStyle &style);
    // Whether ApplyStyle(style) would leave the item looking as it does.
    bool LooksAs(const PrintStyle &style) const;
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;

    // The height the text needs (at most MaxLines lines), wrapped at its
    // width; OutOfBoundsException for a width that fits no whole number.
    virtual qint32 CalcHeight(GraphicsSurface &g);
    // The same height wrapped as the canvas draws the text: a width beyond
    // any page wraps as on the largest page. Fitting a band to its items
    // uses it, so that one such text does not fail the whole band.
    qint32 FittedHeight(GraphicsSurface &g);
    // The widest line, -1 when the text gives no lines.
    virtual qint32 CalcWidth(GraphicsSurface &g);
    void Draw(GraphicsSurface &g, double scale) override;

    // 0 "Top", 1 "Bottom", 2 "Square"; a new dictionary on each call.
    static DictionaryRef BorderTypes();

    // The item's font at `size` pixels (0 or less: the toolkit's default).
    QFont ItemFont(double size) const;
    void SetUpFont(GraphicsSurface &g, double size) const;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    qint32 Alignment = 0;  // 0 default, 1 left, 2 centre, 3 right, 4 justify
    bool Bold = false;
    bool Border = false;
    Color BorderColor{0, 0, 0, 0};
    bool BorderDouble = false;
    qint32 BorderType = 0;  // 0 top, 1 bottom, 2 box
    qint32 BorderWeight = 0;
    bool CanGrow = false;
    QString Data;
    QString Format;
    bool Italic = false;
    qint32 MaxLines = 100;
    QString ZadaruStyle;
    QString TextFont = QStringLiteral("Arial");
    qint64 TextSize = 12;
    bool Underline = false;
    bool WrapLines = false;

protected:
    struct NoStyle {};
    // For copies: the look comes from Clone, so no style is looked up.
    PrintText(DesignCanvas *canvas, NoStyle) : PrintItem(canvas) {}
    // Steps of the JSON constructor, the field item's included.
    void readJSON(const JSONItem &json);
    void writeJSON(JSONItem &json) const;
    // Draws `lines` into the clipped box as the text item and the constant
    // item do; `justifyRight` draws Justify like Right.
    void drawLines(GraphicsSurface &c, const QStringList &wrapped, double zoom, bool justifyRight) const;
    void drawBackground(GraphicsSurface &c, double zoom) const;
    // Pale blue crossing lines over the box, stopping at the visible part.
    static void hatch(GraphicsSurface &c, int width, int height, int visibleWidth, int step);
    // How much of a box starting at `left` can show on `g`.
    static int VisibleWidth(const GraphicsSurface &g, double left);

private:
    qint32 heightAt(GraphicsSurface &g, int wrapWidth);
};

}  // namespace DEZ_PrintKit
