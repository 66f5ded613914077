#pragma once

#include "reports/designer/viewer/QMR_ZadaruBaseViewer.h"

// Shows a laid-out document one page at a time: paging stays inside the
// document, and two presets fit the page or its width to the control.
class QMR_ZadaruViewer : public QMR_ZadaruBaseViewer {
    Q_OBJECT
public:
    explicit QMR_ZadaruViewer(QWidget *parent = nullptr);

    std::shared_ptr<QMR_Zadaru::Document> Document() const { return m_oDocument; }
    // Shows the document at the present page index; the same document again
    // changes nothing.
    void SetDocument(const std::shared_ptr<QMR_Zadaru::Document> &document);
    qint64 CurrentPage() const { return m_iCurrentPage; }
    // Any index is taken; one without a page shows nothing.
    void SetCurrentPage(qint64 index);

    virtual void GotoPage(qint64 index);
    virtual void NextPage();
    virtual void PreviousPage();
    // Leave Scale as it is without a page to measure, or when the fit would
    // come out at 0 or below (a control too small).
    virtual void SetScaleFitPage();
    virtual void SetScaleFitWidth();

protected:
    const void *FailureKey() const override;

private:
    std::vector<std::shared_ptr<QMR_Zadaru::IPage>> GetVisiblePages() const;
    void ShowCurrent();
    // The two fits for the current page; false when there is none to measure.
    bool Fits(double &fitWidth, double &fitHeight) const;

    qint64 m_iCurrentPage = 0;
    std::shared_ptr<QMR_Zadaru::Document> m_oDocument;
};
