#pragma once

#include "reports/definition/items/PrintItem.h"

#include <QImage>

namespace DEZ_PrintKit {

// A picture of the report image library, named by Name and looked up when the
// item is drawn. Image holds the picture last resolved (shared with a copy).
class PrintImage : public PrintItem {
public:
    explicit PrintImage(DesignCanvas *canvas = nullptr);
    PrintImage(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintImage"); }
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;
    void Draw(GraphicsSurface &g, double scale) override;

    // The size a picture takes when fitted into a w x h box with its
    // proportions kept (a small picture grows); sides cut to whole numbers.
    static QSize FittedSize(const QSize &picture, int w, int h);

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    QImage Image;
    QString Name;
    bool RetainAspectRatio = false;
};

}  // namespace DEZ_PrintKit
