#pragma once

#include "platform/FreedMemory.h"
#include "reports/model/renderers/GraphicsRenderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <memory>
#include <optional>

namespace QMR_ZadaruDynaPDF {

// Writes a whole document as PDF, to a file or into memory (m_sBuffer), one
// PDF page per document page at that page's size in points. Items are drawn
// as the screen draws them, with four differences of the format: line ends
// are not rounded, pens keep their width unrounded (a 0.5 pt rule stays
// 0.5 pt; 0 is the viewer's hairline), text always wraps at its box, and a
// picture that keeps its proportions is fitted onto a white box at 300 dpi. The file is complete or
// absent: it is committed at the end of the document, a failure raises
// IOException, and a walk that stops midway leaves no file.
class Renderer : public QMR_Zadaru::GraphicsRenderer {
public:
    // An empty path writes into memory.
    explicit Renderer(const QString &file = QString());
    ~Renderer() override;

    // The finished PDF of a walk into memory; empty with a file.
    QByteArray m_sBuffer;
    // The document's title in its information (the report's name); none when empty.
    QString Title;

    // Makes the fonts in the folder (and below it, when recursive) available
    // to the text; the number of fonts added, -1 for no such folder.
    int SetFontsPath(const QString &folder, bool recursive);

    void BeginDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view) override;
    void BeginPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view) override;
    void EndDocument(QMR_Zadaru::Document &document, const QMR_Zadaru::View &view) override;
    void Image(QMR_Zadaru::ImageItem &item, const QMR_Zadaru::View &view) override;
    void Line(QMR_Zadaru::LineItem &item, const QMR_Zadaru::View &view) override;

private:
    void Fail(const QString &reason) const;

    QString m_fOut;
    // From the start of a document to its end: the writer's page buffers
    // are reused instead of mapped afresh for every page.
    std::optional<FreedMemory::LargeBlocksInHeap> m_heapForPages;
    // Destroyed in reverse: the painter ends before its writer and device go.
    std::unique_ptr<QSaveFile> m_file;
    std::unique_ptr<QBuffer> m_memory;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<GraphicsSurface> m_surface;
};

}  // namespace QMR_ZadaruDynaPDF
