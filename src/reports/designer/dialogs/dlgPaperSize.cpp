/*
 * Offers a fixed choice of standard paper sizes and hands the chosen one back through the caller's
 * width and height, in points. The list from Sizes fills the combo box and is also what Display
 * indexes, so its order must be the same in both places. Display preselects a row, blocks in exec
 * and then reads the current row, which counts only if the OK handler has set m_save.
 */
#include "reports/designer/dialogs/dlgPaperSize.h"

#include "reports/params/ccOKCancel.h"

#include <QComboBox>
#include <QLabel>
#include <QPageSize>

#include <algorithm>
#include <cmath>

dlgPaperSize::dlgPaperSize(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Paper Size"));
    setFixedSize(300, 130);
    setModal(true);

    auto *label = new QLabel(QStringLiteral("Paper Size:"), this);
    label->setGeometry(20, 24, 90, 22);
    m_pmSize = new QComboBox(this);
    m_pmSize->setObjectName(QStringLiteral("pmSize"));
    m_pmSize->setGeometry(110, 22, 170, 26);
    for (const Size &size : Sizes())
        m_pmSize->addItem(QStringLiteral("%1 (%2 \u00D7 %3 pt)").arg(size.name).arg(size.width).arg(size.height));
    m_ccOKCancel1 = new ccOKCancel(this);
    // 300 and 130 repeat the fixed size set above and must change with it.
    m_ccOKCancel1->move(300 - 20 - 172, 130 - 20 - 27);
    connect(m_ccOKCancel1, &ccOKCancel::OKClicked, this, [this] {
        m_save = true;
        accept();
    });
    connect(m_ccOKCancel1, &ccOKCancel::CancelClicked, this, [this] { reject(); });
    m_ccOKCancel1->OpenPane();
}

QList<dlgPaperSize::Size> dlgPaperSize::Sizes()
{
    QList<Size> sizes;
    for (const QPageSize::PageSizeId id : {QPageSize::Letter, QPageSize::Legal, QPageSize::Tabloid,
                                           QPageSize::Executive, QPageSize::A3, QPageSize::A4, QPageSize::A5,
                                           QPageSize::B5}) {
        const QSize points = QPageSize::sizePoints(id);
        sizes.push_back({QPageSize::name(id), double(points.width()), double(points.height())});
    }
    return sizes;
}

bool dlgPaperSize::Display(double &width, double &height)
{
    const QList<Size> sizes = Sizes();
    // The entries are upright, so the sides are compared by length: a landscape 792 × 612 page
    // finds Letter, 612 × 792. The tolerance of just under one point lets 595.28 × 841.89 match
    // A4's whole-number 595 × 842. Without a match the row stays as it was.
    const double shorter = std::min(width, height), longer = std::max(width, height);
    for (int i = 0; i < sizes.size(); ++i)
        if (std::abs(sizes[i].width - shorter) < 1 && std::abs(sizes[i].height - longer) < 1)
            m_pmSize->setCurrentIndex(i);
    m_save = false;
    exec();
    const int chosen = m_pmSize->currentIndex();
    if (!m_save || chosen < 0 || chosen >= sizes.size())
        return false;
    // The entry's upright measures are returned, whichever way round the page came in.
    width = sizes[chosen].width;
    height = sizes[chosen].height;
    return true;
}
