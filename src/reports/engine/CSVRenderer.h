#pragma once

#include "reports/model/IRenderer.h"

#include <QString>

#include <memory>

class QMR_CSVDocument;

// Writes a laid-out report as CSV: one line per band instance that holds
// text, one value per text item in the group's order. Page and report
// headers and footers, shapes, lines, pictures and barcodes leave no trace.
// The file is written when the document ends; a file that cannot be written
// raises IOException (and nothing is left half-written).
class CSVRenderer : public QMR_Zadaru::IRenderer {
public:
    explicit CSVRenderer(const QString &file);
    ~CSVRenderer() override;

    void Barcode(QMR_Zadaru::BarcodeItem &item, const QMR_Zadaru::View &view) override;
    void BeginDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view) override;
    void BeginGroup(QMR_Zadaru::GroupItem &group, const QMR_Zadaru::View &view) override;
    void BeginPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view) override;
    void EndDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view) override;
    void EndGroup(QMR_Zadaru::GroupItem &group, const QMR_Zadaru::View &view) override;
    void EndPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view) override;
    void Image(QMR_Zadaru::ImageItem &item, const QMR_Zadaru::View &view) override;
    void Line(QMR_Zadaru::LineItem &item, const QMR_Zadaru::View &view) override;
    void Oval(QMR_Zadaru::OvalItem &item, const QMR_Zadaru::View &view) override;
    void PlainText(QMR_Zadaru::TextItem &item, const QMR_Zadaru::View &view) override;
    void Rect(QMR_Zadaru::RectItem &item, const QMR_Zadaru::View &view) override;
    void RoundRect(QMR_Zadaru::RoundRectItem &item, const QMR_Zadaru::View &view) override;

private:
    QString f;
    qint64 iCurrentColumn = 0;
    qint64 iCurrentRow = 0;
    std::unique_ptr<QMR_CSVDocument> oCSVDocument;
    QString sCurrentGroupType;
};
