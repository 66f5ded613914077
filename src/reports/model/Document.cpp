/*
 * Keeps the pages in order and walks them for rendering and text search. Both Render forms share
 * one loop: the short one passes no goOn and so is not stopped between pages, while the long one
 * asks after each page whether to continue.
 */
#include "reports/model/Document.h"

#include "platform/RuntimeException.h"
#include "reports/model/IRenderer.h"
#include "reports/model/Page.h"

namespace QMR_Zadaru {

Document::Document() = default;

Document::Document(StyleSetRef style) : Base(std::move(style)) {}

void Document::AppendPage(const PageRef &page)
{
    if (!page)
        throw RuntimeException();
    m_aroPage.push_back(page);
}

PageRef Document::Page(qint64 index) const
{
    if (index < 0 || index >= PageCount())
        throw OutOfBoundsException();
    return m_aroPage[size_t(index)];
}

void Document::Render(IRenderer *renderer, const View &view)
{
    (void)Render(renderer, view, nullptr);
}

bool Document::Render(IRenderer *renderer, const View &view, const std::function<bool(qint64)> &goOn)
{
    if (!renderer)
        throw NilObjectException();
    renderer->BeginDocument(*this, view);
    for (size_t i = 0; i < m_aroPage.size(); ++i) {
        const PageRef page = m_aroPage[i];
        if (!page)
            throw NilObjectException();
        page->Render(renderer, view);
        // With three pages goOn gets 1, 2 and 3; a false after the third still skips EndDocument
        // and makes the result false.
        if (goOn && !goOn(qint64(i) + 1))
            return false;
    }
    renderer->EndDocument(*this, view);
    return true;
}

std::vector<qint64> Document::Search(const QString &text) const
{
    std::vector<qint64> found;
    // The indexes reported start at 0, as Page expects them, while goOn counts finished pages from
    // 1.
    for (size_t i = 0; i < m_aroPage.size(); ++i)
        if (m_aroPage[i]->Search(text))
            found.push_back(qint64(i));
    return found;
}

void Document::ItemChanged(QMR_Zadaru::Item &) {}

}  // namespace QMR_Zadaru
