/*
 * Chooses which page of a document the base viewer shows. A change of document or index ends in
 * ShowCurrent, which hands the base a list of one page, or an empty one, and schedules the
 * repaint. The paging methods check the range before they set the index, and the fit presets work
 * out a scale from the control and page sizes and pass it to SetScale.
 */
#include "reports/designer/viewer/QMR_ZadaruViewer.h"

#include "platform/Text.h"
#include "reports/model/Document.h"
#include "reports/model/Page.h"

#include <cmath>
#include <utility>

QMR_ZadaruViewer::QMR_ZadaruViewer(QWidget *parent) : QMR_ZadaruBaseViewer(parent) {}

void QMR_ZadaruViewer::SetDocument(const std::shared_ptr<QMR_Zadaru::Document> &document)
{
    if (document == m_oDocument)
        return;
    // The shown page goes before the document it belongs to: whoever frees
    // the document (possibly another thread) then frees the page with it.
    const auto previous = std::exchange(m_oDocument, document);
    ShowCurrent();
}

void QMR_ZadaruViewer::SetCurrentPage(qint64 index)
{
    if (index == m_iCurrentPage)
        return;
    m_iCurrentPage = index;
    ShowCurrent();
}

void QMR_ZadaruViewer::ShowCurrent()
{
    SetVisiblePages(GetVisiblePages());
    Update();
}

std::vector<std::shared_ptr<QMR_Zadaru::IPage>> QMR_ZadaruViewer::GetVisiblePages() const
{
    // An index outside the document gives an empty list, and the base then paints only its
    // background and frame: index 5 in a document of 3 pages shows no page.
    if (!m_oDocument || m_iCurrentPage < 0 || m_iCurrentPage >= m_oDocument->PageCount())
        return {};
    return {m_oDocument->Page(m_iCurrentPage)};
}

void QMR_ZadaruViewer::GotoPage(qint64 index)
{
    // Unlike SetCurrentPage, an index without a page is ignored and the present page stays.
    if (m_oDocument && index >= 0 && index <= m_oDocument->PageCount() - 1)
        SetCurrentPage(index);
}

void QMR_ZadaruViewer::NextPage()
{
    if (m_oDocument && m_iCurrentPage < m_oDocument->PageCount() - 1)
        SetCurrentPage(m_iCurrentPage + 1);
}

void QMR_ZadaruViewer::PreviousPage()
{
    if (m_oDocument && m_iCurrentPage > 0)
        SetCurrentPage(m_iCurrentPage - 1);
}

// The outputs are set only when the result is true, so callers must test it first. A page 8.5 wide
// in a control of 918 pixels gives 918 * 72 / 612 = 108, less 0.15 is 107.85, just under the exact
// fit.
bool QMR_ZadaruViewer::Fits(double &fitWidth, double &fitHeight) const
{
    if (!m_oDocument || m_iCurrentPage < 0 || m_iCurrentPage >= m_oDocument->PageCount())
        return false;
    const auto page = m_oDocument->Page(m_iCurrentPage);
    const auto pw = TryToInt64(std::trunc(page->Width() * 72.0));
    const auto ph = TryToInt64(std::trunc(page->Height() * 72.0));
    // Keeps the divisions below from a zero or negative page side.
    if (!pw || !ph || *pw <= 0 || *ph <= 0)
        return false;
    fitWidth = double(qint64(width()) * 72) / double(*pw) - 0.15;
    fitHeight = double(qint64(height()) * 72) / double(*ph) - 0.05;
    return true;
}

void QMR_ZadaruViewer::SetScaleFitPage()
{
    double fw, fh;
    if (!Fits(fw, fh))
        return;
    // The smaller fit is the one at which both sides have room. The subtraction in Fits can make
    // it negative: a control of width 0 gives -0.15.
    const double scale = std::min(fw, fh);
    if (scale > 0)
        SetScale(scale);
}

void QMR_ZadaruViewer::SetScaleFitWidth()
{
    double fw, fh;
    if (Fits(fw, fh) && fw > 0)
        SetScale(fw);
}

// Keyed by document rather than by page, so paging through a broken document logs its failure
// once.
const void *QMR_ZadaruViewer::FailureKey() const
{
    return m_oDocument.get();
}
