#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include "platform/CheckedSaveFile.h"
#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/model/Document.h"
#include "reports/model/IPage.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/View.h"
#include "reports/model/mStrings.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QPageSize>

#include <cmath>

namespace QMR_ZadaruDynaPDF {

namespace {

// Whole points, within what a PDF page can be (1 to 14,400 units).
int PageSide(double points)
{
    const int side = TryToInt32(std::round(points)).value_or(1);
    return std::clamp(side, 1, 14400);
}

}  // namespace

Renderer::Renderer(const QString &file) : m_fOut(file)
{
    // The PDF shows what the preview and the printer show: a text that does
    // not wrap is cut at its box there, so it is here too.
    m_alwaysWrap = false;
    m_exactPens = true;
}

Renderer::~Renderer()
{
    m_surface.reset();
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void Renderer::Fail(const QString &reason) const
{
    throw IOException(mStrings::File_not_written().arg(m_fOut, reason));
}

int Renderer::SetFontsPath(const QString &folder, bool recursive)
{
    if (!QDir(folder).exists())
        return -1;
    int added = 0;
    QDirIterator it(folder, {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
                    QDir::Files, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        if (QFontDatabase::addApplicationFont(it.next()) >= 0)
            ++added;
    return added;
}

void Renderer::BeginDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view)
{
    QIODevice *device = nullptr;
    if (m_fOut.isEmpty()) {
        m_memory = std::make_unique<QBuffer>();
        m_memory->open(QIODevice::WriteOnly);
        device = m_memory.get();
    } else {
        // Buffered for the writer's many small pieces; the commit checks
        // the last flush, so a full disk is a failure, not an empty PDF.
        m_file = std::make_unique<CheckedSaveFile>(m_fOut);
        if (!m_file->Open(true))
            Fail(m_file->ErrorString());
        device = m_file->Device();
    }
    m_heapForPages.emplace();
    m_writer = std::make_unique<QPdfWriter>(device);
    m_writer->setResolution(72);
    m_writer->setCreator(QStringLiteral("tbDuzuzaririr"));
    if (!Title.isEmpty())
        m_writer->setTitle(Title);
    GraphicsRenderer::BeginDocument(document, view);
}

void Renderer::BeginPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view)
{
    const QPageSize size(QSize(PageSide(page.Width()), PageSide(page.Height())), QPageSize::Point, QString(),
                         QPageSize::ExactMatch);
    // The size and margins must be set before the painter starts a page.
    m_writer->setPageSize(size);
    m_writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get()))
            Fail(QStringLiteral("the PDF could not be started"));
        m_surface = std::make_unique<GraphicsSurface>(m_painter.get(), size.sizePoints().width(),
                                                      size.sizePoints().height());
        // The writer shapes every text it is given; a document repeats most
        // of its texts (dates, amounts, names) row after row.
        m_surface->SetDrawsKeptShapes(true);
        g = m_surface.get();
    } else {
        m_writer->newPage();
    }
    GraphicsRenderer::BeginPage(page, view);
}

void Renderer::EndDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view)
{
    GraphicsRenderer::EndDocument(document, view);
    if (!m_writer)
        return;
    // A document without pages is still a PDF: one empty page.
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        m_painter->begin(m_writer.get());
    }
    m_surface.reset();
    g = nullptr;
    m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_heapForPages.reset();
    if (m_file) {
        if (!m_file->Commit())
            Fail(m_file->ErrorString());
        m_file.reset();
    } else {
        m_sBuffer = m_memory->data();
        m_memory.reset();
    }
}

void Renderer::Line(QMR_Zadaru::LineItem &item, const QMR_Zadaru::View &view)
{
    const double x1 = view.ViewXFromX(item.X1() + m_dGroupX);
    const double y1 = view.ViewYFromY(item.Y1() + m_dGroupY);
    const double x2 = view.ViewXFromX(item.X2() + m_dGroupX);
    const double y2 = view.ViewYFromY(item.Y2() + m_dGroupY);
    for (const double v : {x1, y1, x2, y2})
        if (!TryToInt32(v))
            return;
    ApplyLineStyle(view, item.Style());
    g->DrawLine(x1, y1, x2, y2);
}

void Renderer::Image(QMR_Zadaru::ImageItem &item, const QMR_Zadaru::View &view)
{
    const QImage &picture = item.Image();
    const auto box = DrawableBox(view, item.Bounds());
    if (!box || picture.isNull())
        return;
    const double x = double(box->x), y = double(box->y), w = double(box->w), h = double(box->h);
    if (!item.RetainAspectRatio() || double(picture.width()) / picture.height() == w / h) {
        g->DrawPicture(picture, x, y, w, h, 0, 0, picture.width(), picture.height());
        return;
    }
    // Fitted at 300 dpi into the box's top-left corner; the rest of the box
    // is white, as a padded picture of the box's proportions would be.
    constexpr double kDotsPerPoint = 300.0 / 72.0;
    // One copy per picture and size serves every row, and the PDF holds it
    // once; past the run's picture budget the picture itself goes in,
    // scaled to the same place.
    const qint64 dotsWide = qint64(w * kDotsPerPoint);
    const qint64 dotsHigh = qint64(h * kDotsPerPoint);
    const QImage fitted = item.FittedImage(dotsWide, dotsHigh);
    g->SetForeColor(QColor(Qt::white));
    g->FillRect(x, y, w, h);
    if (!fitted.isNull()) {
        g->DrawPicture(fitted, x, y, fitted.width() / kDotsPerPoint, fitted.height() / kDotsPerPoint, 0, 0,
                       fitted.width(), fitted.height());
    } else if (const auto size = QMR_Zadaru::FittedSize(picture, dotsWide, dotsHigh)) {
        g->DrawPicture(picture, x, y, size->width() / kDotsPerPoint, size->height() / kDotsPerPoint, 0, 0,
                       picture.width(), picture.height());
    }
}

}  // namespace QMR_ZadaruDynaPDF
