/*
 * Turns the calls made for each laid-out item into cells of an in-memory CSV document, addressed
 * by a row and a column counter. BeginDocument must come first, since it makes the document that
 * PlainText fills and EndDocument writes out. Between them BeginGroup starts a row and notes the
 * band's type, by which PlainText keeps or drops text until EndGroup clears it.
 */
#include "reports/engine/CSVRenderer.h"

#include "platform/RuntimeException.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/TextItem.h"
#include "reports/model/renderers/QMR_CSVDocument.h"

CSVRenderer::CSVRenderer(const QString &file)
    : f(file)
{
}

CSVRenderer::~CSVRenderer() = default;

void CSVRenderer::BeginDocument(QMR_Zadaru::Document &, const QMR_Zadaru::View &)
{
    oCSVDocument = std::make_unique<QMR_CSVDocument>();
    oCSVDocument->SetHasHeaderRow(false);
}

void CSVRenderer::BeginGroup(QMR_Zadaru::GroupItem &group, const QMR_Zadaru::View &)
{
    if (auto *row = dynamic_cast<GroupItemPF *>(&group))
        sCurrentGroupType = row->GroupType;
    iCurrentColumn = 0;
    // Counted up before any cell is written and for skipped bands too, so the first group gets row
    // 1 and a dropped header still uses up a row number.
    ++iCurrentRow;
}

void CSVRenderer::EndGroup(QMR_Zadaru::GroupItem &, const QMR_Zadaru::View &)
{
    sCurrentGroupType.clear();
}

void CSVRenderer::PlainText(QMR_Zadaru::TextItem &item, const QMR_Zadaru::View &)
{
    for (const char *skipped : { "Header", "Footer", "ReportHeader", "ReportFooter" })
        if (sCurrentGroupType.compare(QLatin1String(skipped), Qt::CaseInsensitive) == 0)
            return;
    if (!oCSVDocument)
        throw NilObjectException(QStringLiteral("The CSV document has not begun."));
    oCSVDocument->SetCell(iCurrentRow, iCurrentColumn, item.Text());
    // An empty text moves the column on as well: "A", "" and "B" go to columns 0, 1 and 2.
    ++iCurrentColumn;
}

void CSVRenderer::EndDocument(QMR_Zadaru::Document &, const QMR_Zadaru::View &)
{
    if (!oCSVDocument)
        throw NilObjectException(QStringLiteral("The CSV document has not begun."));
    // An export that wrote nothing must not look like one that worked.
    if (!oCSVDocument->ExportFile(f, true))
        throw IOException(QStringLiteral("The CSV file could not be written: ") + f);
}

void CSVRenderer::BeginPage(QMR_Zadaru::IPage &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::EndPage(QMR_Zadaru::IPage &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::Barcode(QMR_Zadaru::BarcodeItem &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::Image(QMR_Zadaru::ImageItem &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::Line(QMR_Zadaru::LineItem &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::Oval(QMR_Zadaru::OvalItem &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::Rect(QMR_Zadaru::RectItem &, const QMR_Zadaru::View &)
{
}
void CSVRenderer::RoundRect(QMR_Zadaru::RoundRectItem &, const QMR_Zadaru::View &)
{
}
