#include "reports/designer/workspace/ccDEZ_Scroller.h"

#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/SCScrollBar.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/inspector/DEZ_PropertyListKit.h"

#include <QResizeEvent>

namespace {
constexpr int kScrollBarSize = 15;
}

ccDEZ_Scroller::ccDEZ_Scroller(QWidget *parent) : QWidget(parent)
{
    m_HScroll = new SCScrollBar(Qt::Horizontal, this);
    m_HScroll->setObjectName(QStringLiteral("HScroll"));
    m_VScroll = new SCScrollBar(Qt::Vertical, this);
    m_VScroll->setObjectName(QStringLiteral("VScroll"));
    m_Designer = new DEZ_PrintKit::DesignCanvasWidget(this);
    m_Designer->setObjectName(QStringLiteral("Designer"));
    m_Designer->HScrollBarName = QStringLiteral("HScroll");
    m_Designer->VScrollBarName = QStringLiteral("VScroll");
    m_Designer->setFocusPolicy(Qt::StrongFocus);

    m_Designer->UndoChanged = [this] { emit UndoChanged(); };
    m_Designer->MouseCoordinates = [this](int x, int y) { emit MouseCoordinates(x, y); };
    m_Designer->BandCoordinates = [this](const QString &type, int x, int y) { emit BandCoordinates(type, x, y); };
    m_Designer->SelectionChanged = [this](const DEZ_PrintKit::PrintItemList &) { Designer_SelectionChanged(); };
    placeControls();
}

ccDEZ_Scroller::~ccDEZ_Scroller()
{
    // The canvas may still report while its children go; nothing is told then.
    m_Designer->UndoChanged = nullptr;
    m_Designer->MouseCoordinates = nullptr;
    m_Designer->BandCoordinates = nullptr;
    m_Designer->SelectionChanged = nullptr;
}

void ccDEZ_Scroller::Designer_SelectionChanged()
{
    if (!oPropertyList)
        return;
    const DEZ_PrintKit::PrintItemList selection = m_Designer->SelectedItems();
    if (selection.empty())
        oPropertyList->Update(nullptr);
    else
        oPropertyList->Update(DEZ_PropertyListKit::GetTemplate(selection, m_Designer->oDBWrapper));
    m_Designer->Invalidate(false);
    emit PerformUpdateToolbar();
}

void ccDEZ_Scroller::LoadObjectList() {}

void ccDEZ_Scroller::RefreshDesignerObjects() {}

void ccDEZ_Scroller::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void ccDEZ_Scroller::placeControls()
{
    const int w = width(), h = height();
    m_Designer->setGeometry(0, 0, std::max(0, w - kScrollBarSize), std::max(0, h - kScrollBarSize));
    m_HScroll->setGeometry(0, h - kScrollBarSize, std::max(0, w - kScrollBarSize), kScrollBarSize);
    m_VScroll->setGeometry(w - kScrollBarSize, 0, kScrollBarSize, std::max(0, h - kScrollBarSize));
    if (m_Designer->IsOpened())
        m_Designer->UpdateScrollBars();
}
