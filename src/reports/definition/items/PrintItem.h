#pragma once

#include "platform/Color.h"
#include "platform/JSONItem.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class GraphicsSurface;

namespace DEZ_PrintKit {

class DesignCanvas;
class PrintBand;
class PrintItem;

using PrintItemRef = std::shared_ptr<PrintItem>;
using PrintBandRef = std::shared_ptr<PrintBand>;
using PrintItemList = std::vector<PrintItemRef>;

// Everything a report definition places on a page, and the band: geometry
// (points, relative to the band's top-left corner), flags, colours, the UID and
// the back references to the holding band and the design canvas. The back
// references own nothing: a band owns its items, the canvas (or a report run)
// owns the bands.
class PrintItem : public Object {
public:
    explicit PrintItem(DesignCanvas *canvas = nullptr);
    ~PrintItem() override;

    // The full class name, "DEZ_PrintKit.PrintText" and so on: `Output` writes
    // it and the report engine reads it back.
    virtual QString ClassName() const { return QStringLiteral("DEZ_PrintKit.PrintItem"); }

    // ---- geometry and identity ----
    double Top() const { return m_top; }
    void SetTop(double top) { m_top = top; }
    double Right() const { return Left + Width; }
    double Bottom() const { return Top() + Height; }

    const QString &UID() const { return m_uid; }
    // The checked setter: on the main thread, with a canvas, refuses a blank
    // UID on an item and a UID another item on the canvas uses, telling the
    // user; elsewhere (the report thread, items without a canvas) the value is
    // stored as given, since no one could be asked or told.
    void SetUID(const QString &uid);
    // Stores without any check: copies and undo snapshots must not open boxes.
    void SetUIDUnchecked(const QString &uid) { m_uid = uid; }

    PrintBandRef Band() const { return m_band.lock(); }
    void SetBand(const PrintBandRef &band) { m_band = band; }

    // ---- copying ----
    // Copies the shared properties of `other` into this item (the UID stored
    // unchecked). Each kind overrides it to copy its own properties too; a
    // kind given an item of another kind copies the base and throws
    // IllegalCastException.
    virtual void Clone(const PrintItem &other);
    // A new, empty item of exactly this kind made for `canvas`, as the kind's
    // canvas constructor makes it; bands cannot be made this way.
    virtual PrintItemRef NewOfSameKind(DesignCanvas *canvas) const;

    // The kind's item JSON object; the base and the band have none here.
    virtual JSONItemRef SerializeJSON() const;

    // ---- designer drawing ----
    virtual void Draw(GraphicsSurface &g, double scale);
    virtual void DrawBoundaryRect(GraphicsSurface &g, double scale);
    virtual void DrawSelectionRect(GraphicsSurface &g, double scale);

    // ---- hit tests, moving, handles ----
    virtual bool CanMoveBack(const PrintItemList &items) const;
    virtual bool CanMoveForward(const PrintItemList &items) const;
    virtual bool InBand(const PrintBand &band) const;
    virtual bool InSelection(const QRectF *rect) const;
    virtual bool Intersects(const QRectF *rect) const;
    static bool IsBetween(const QPointF &a, const QPointF &b, const QPointF &c);
    virtual void Move(const QString &direction, qint64 delta, qint64 limit);
    virtual QString OnItemSizingHandle(int x, int y) const;

    // A one-line text form of the item: head "||" name^^value parts joined by
    // "__".
    virtual QString Output(const QString &prefix) const;
    virtual void Print(GraphicsSurface &g);

    // ---- properties by name (the property inspector, band scripts) ----
    // Names as the class declares them; a name the kind does not have gives
    // nil / false.
    virtual Variant GetProperty(const QString &name) const;
    virtual bool SetProperty(const QString &name, const Variant &value);
    // The names `Output` and the inspector list, in declaration order.
    virtual QStringList PropertyNames() const;

    // ---- properties ----
    DesignCanvas *Designer = nullptr;  // non-owning
    Color FillColor{255, 255, 255, 0};
    Color ForeColor{0, 0, 0, 0};
    double Height = 14.0;
    double Left = 0.0;
    bool Locked = false;
    qint64 ParentID = 0;
    bool Selected = false;
    bool Visible = true;
    double Width = 100.0;

protected:
    // The canvas's ShowBoundaries; NilObjectException when there is no canvas.
    bool CanvasShowsBoundaries() const;
    // Whole part of a Double for drawing sizes; refuses what does not fit.
    static int WholeNumber(double value, const char *what);
    // The pen of a line or outline `lineWidth` wide: at least 1, and no
    // wider than covers any paper (the inspector takes any number, and a
    // drawing that refused it would fail on every paint of the canvas).
    static int PenSize(double lineWidth);
    // The whole part of a drawn length (the width a text is wrapped to, a
    // picture's box), no farther from 0 than the largest page: the inspector
    // takes any number, and a drawing that refused it would fail on every
    // paint of the canvas. `name` words the error of a length that is no
    // number.
    static int DrawnLength(double length, const char *name);

private:
    std::weak_ptr<PrintBand> m_band;
    double m_top = 0.0;
    QString m_uid;
};

}  // namespace DEZ_PrintKit
