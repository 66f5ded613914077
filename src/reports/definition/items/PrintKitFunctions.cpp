/*
 * Keeps one process-wide measuring surface and offers small queries over report items, values and
 * bands. MakeScratchGraphics fills the shared holder that scratch() owns, and the two getters read
 * from that same holder, so they return null until it has run. The other functions keep no state:
 * they work only on their arguments and tell item kinds apart by dynamic_cast.
 */
#include "reports/definition/items/PrintKitFunctions.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintBarcode.h"
#include "reports/definition/items/PrintConstant.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintImage.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintOval.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"

namespace DEZ_PrintKit {

namespace {

struct Scratch {
    // The surface paints on the picture, so it goes first.
    ~Scratch() { graphics.reset(); }
    std::unique_ptr<QImage> picture;
    std::unique_ptr<GraphicsSurface> graphics;
};

// The holder is built at the first call and lives until program exit, so getters called before
// MakeScratchGraphics find an empty holder.
Scratch &scratch()
{
    static Scratch instance;
    return instance;
}

}  // namespace

void MakeScratchGraphics()
{
    Scratch &s = scratch();
    // The old surface must go before the next line replaces its picture; otherwise it would still
    // be painting on a destroyed image. Pointers handed out earlier by either getter end here.
    s.graphics.reset();
    s.picture = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before a surface is put on it.
    s.picture->fill(Qt::transparent);
    s.graphics = std::make_unique<GraphicsSurface>(s.picture.get());
}

GraphicsSurface *ScratchGraphics() { return scratch().graphics.get(); }

const QImage *ScratchPicture() { return scratch().picture.get(); }

bool IsItemCopyable(const PrintItem *item)
{
    // A dynamic_cast of a null pointer gives null, so a missing item needs no test of its own.
    return dynamic_cast<const PrintBarcode *>(item) || dynamic_cast<const PrintConstant *>(item) ||
           dynamic_cast<const PrintField *>(item) || dynamic_cast<const PrintImage *>(item) ||
           dynamic_cast<const PrintLine *>(item) || dynamic_cast<const PrintOval *>(item) ||
           dynamic_cast<const PrintRect *>(item) || dynamic_cast<const PrintText *>(item);
}

QStringList VariantArrayToStringArray(const QList<Variant> &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const Variant &v : values)
        texts << v.StringValue();
    return texts;
}

QStringList ExtractReportTables(const std::vector<PrintBandRef> *bands)
{
    QStringList tables;
    if (!bands)
        return tables;
    for (const PrintBandRef &band : *bands) {
        if (!band)
            throw NilObjectException(QStringLiteral("The band list holds a missing band"));
        for (const PrintItemRef &item : band->Items()) {
            const auto *field = dynamic_cast<const PrintField *>(item.get());
            if (!field)
                continue;
            // "Orders.Id" gives "Orders", and a name without a dot counts whole. If "orders.Total"
            // follows, it adds nothing, and the spelling met first is kept.
            const qsizetype dot = field->FieldName.indexOf(QLatin1Char('.'));
            const QString table = dot < 0 ? field->FieldName : field->FieldName.left(dot);
            if (!tables.contains(table, Qt::CaseInsensitive))
                tables << table;
        }
    }
    return tables;
}

}  // namespace DEZ_PrintKit
