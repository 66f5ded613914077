#pragma once

#include "platform/Color.h"
#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "reports/model/ModelTypes.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <memory>

class GraphicsSurface;

namespace DEZ_PrintKit {

class PrintStyle;
using PrintStyleRef = std::shared_ptr<PrintStyle>;

// One named look of the report designer: a text style (font, size, emphasis,
// text and fill colour, alignment) or a shape style (line colour and width,
// fill, corner sizes). Items name a style and copy its look from the shared
// table (DictStyles); the record is shared by reference, so a change made
// through one holder is seen by all: a record that sits in the table is
// changed only through the table's locked operations (DictStyles::Assign).
//
// Texts (TextAlign, TextFont, Type, names) compare without regard to case.
// Colours keep alpha as transparency (0 opaque): opaque white and fully
// transparent white are two different fills.
class PrintStyle : public Object {
public:
    // A new record: Arial 12, left, black text and line, opaque white fill,
    // line width 1, square corners, no emphasis, empty name and type.
    PrintStyle();
    // From a dictionary: each property from the key spelled like it (keys
    // ignore case, so "name" serves as "Name"), converted the Variant way; a
    // missing key keeps the new-record value. NilObjectException without a
    // dictionary.
    explicit PrintStyle(const DictionaryRef &values);
    // The style JSON reader. Each member named exactly like a property is
    // taken when it is present, not null and not empty text: Booleans from
    // "True"/"False" (either case) or a JSON true/false, numbers from numeric
    // text or a JSON number, colours from their colour text (either case).
    // Text that does not read (a size of "big", a colour of "red", a NaN)
    // keeps the new-record value. A member of any other JSON type, or a size
    // that no 64-bit integer holds, raises (TypeMismatchException,
    // OutOfBoundsException). A non-empty "name" wins over "Name".
    // NilObjectException without an item, TypeMismatchException for an array.
    explicit PrintStyle(const JSONItemRef &json);

    // True when every property but Name is equal (texts ignoring case,
    // colours in all four channels). NilObjectException without another.
    bool CompareAllButName(const PrintStyle *other) const;
    bool CompareAllButName(const PrintStyleRef &other) const { return CompareAllButName(other.get()); }

    // The text settings as an output style set: bold, colour, font, italic,
    // size and underline, and the alignment when TextAlign is "Default",
    // "Left", "Center", "Right" or "Justify" (any case); fill, line and
    // corners are not carried over.
    QMR_Zadaru::StyleSetRef ZadaruStyleSet() const;

    // The style JSON writer: fourteen string members in declaration order
    // ("True"/"False", numbers without the locale and without ".0" when
    // whole, colours as "&hAARRGGBB").
    static JSONItemRef SerializeJSON(const PrintStyle &style);
    static JSONItemRef SerializeJSON(const PrintStyleRef &style);

    // The style's preview for the style menus: its name drawn in its own
    // font, size, emphasis and text colour on a transparent picture, filled
    // with FillColor unless that is opaque or fully transparent white. It is
    // measured on `measuring` (the designer's scratch surface, whose font and
    // colour stay set as a measurement leaves them): NilObjectException
    // without one. A null picture when the name measures nothing, truncates
    // to no whole pixel, or would make a picture beyond the limits below.
    QImage Draw(GraphicsSurface *measuring) const;
    // The same on the designer's scratch surface (ScratchGraphics):
    // NilObjectException until a design canvas has made it.
    QImage Draw() const;
    // The font the preview uses: sized in pixels, the toolkit's default size
    // for a TextSize of 0 or less.
    QFont PreviewFont() const;

    // The largest preview picture: beyond it a name or size from a file would
    // make every style menu allocate a giant picture.
    static constexpr int MaxPictureSide = 32767;
    static constexpr qint64 MaxPicturePixels = 16000000;
    // A longer name cannot fit a picture side at any readable size; it is
    // not even measured.
    static constexpr qsizetype MaxPreviewNameLength = 32767;

    // Pixel size for the toolkit: 0 or less means its default (0 returned),
    // anything larger than a picture can hold is clamped.
    static int FontPixelSize(qint64 textSize);

    // Properties, in declaration order.
    bool Bold = false;
    double CornerHeight = 0;
    double CornerWidth = 0;
    Color FillColor = Color(255, 255, 255, 0);
    bool Italic = false;
    Color LineColor = Color(0, 0, 0, 0);
    double LineWidth = 1.0;
    QString Name;
    QString TextAlign = QStringLiteral("Left");
    Color TextColor = Color(0, 0, 0, 0);
    QString TextFont = QStringLiteral("Arial");
    qint64 TextSize = 12;
    QString Type;
    bool Underline = false;
};

}  // namespace DEZ_PrintKit
