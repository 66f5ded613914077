#pragma once

#include "reports/model/Base.h"

#include <functional>
#include <vector>

namespace QMR_Zadaru {

// A laid-out report: its pages in page order. The engine's worker builds it
// and hands it over whole; from then on it is only read, so it takes no
// locks.
class Document : public Base {
public:
    Document();
    explicit Document(StyleSetRef style);

    // RuntimeException for nil, the document unchanged.
    void AppendPage(const PageRef &page);
    // OutOfBoundsException outside 0 to PageCount() - 1.
    PageRef Page(qint64 index) const;
    qint64 PageCount() const { return qint64(m_aroPage.size()); }

    // BeginDocument, each page's own walk, EndDocument. NilObjectException
    // for a nil renderer before any call.
    void Render(IRenderer *renderer, const View &view) override;
    // The same walk, asking `goOn` with the number of pages done after each
    // page: false stops it there, before EndDocument, and gives false.
    bool Render(IRenderer *renderer, const View &view, const std::function<bool(qint64 pagesDone)> &goOn);
    // The indexes of the pages holding the text, ascending.
    std::vector<qint64> Search(const QString &text) const;

protected:
    void ItemChanged(QMR_Zadaru::Item &item) override;

private:
    std::vector<PageRef> m_aroPage;
};

}  // namespace QMR_Zadaru
