#pragma once

#include "reports/definition/items/PrintItem.h"

namespace DEZ_PrintKit {

// A box standing for a barcode: a symbology number and the text to encode.
// The designer shows a plain grey box; it has no style.
class PrintBarcode : public PrintItem {
public:
    explicit PrintBarcode(DesignCanvas *canvas = nullptr);
    PrintBarcode(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintBarcode"); }
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    qint64 BarcodeFormat = 8;  // "Code 39"
    QString BarcodeText;
};

}  // namespace DEZ_PrintKit
