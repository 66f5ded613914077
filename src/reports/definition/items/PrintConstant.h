#pragma once

#include "reports/definition/items/PrintText.h"

namespace DEZ_PrintKit {

// A text item standing for a report constant: it holds only the constant's
// key, which the designer shows and the engine replaces by its value.
class PrintConstant : public PrintText {
public:
    explicit PrintConstant(DesignCanvas *canvas = nullptr);
    PrintConstant(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintConstant"); }
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    QString ConstantKey;

private:
    PrintConstant(DesignCanvas *canvas, NoStyle) : PrintText(canvas, NoStyle{}) {}
};

}  // namespace DEZ_PrintKit
