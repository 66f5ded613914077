#include "browser/entries/tbEntryBrowserHeader.h"

#include "platform/TextFit.h"

#include <QLabel>
#include <QPalette>

namespace {
QLabel *Title(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}
}  // namespace

tbEntryBrowserHeader::tbEntryBrowserHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tbEntryBrowserHeader"));
    setFocusPolicy(Qt::NoFocus);
    resize(kDesignWidth, kDesignHeight);

    Rectangle1 = new QWidget(this);
    Rectangle1->setObjectName(QStringLiteral("Rectangle1"));
    Rectangle1->setAutoFillBackground(true);
    // The titles lie inside the rectangle, so they take its fill.
    Label5 = Title(QStringLiteral("Duration"), QStringLiteral("Label5"), Rectangle1);
    Label4 = Title(QStringLiteral("Start"), QStringLiteral("Label4"), Rectangle1);
    Label3 = Title(QStringLiteral("Entry"), QStringLiteral("Label3"), Rectangle1);
    Label2 = Title(QStringLiteral("Activity"), QStringLiteral("Label2"), Rectangle1);
    Label6 = Title(QStringLiteral("Date"), QStringLiteral("Label6"), Rectangle1);
    Label7 = Title(QStringLiteral("Screenshot"), QStringLiteral("Label7"), Rectangle1);
    SetFillColor(Qt::white);
    // The designed places hold the titles at the usual desktop font; a larger
    // font grows them and moves the ones that follow.
    QList<TextFit::Placed> titles = {{Label2, QRect(27, 20, 194, 20)}, {Label3, QRect(243, 20, 442, 20)},
                                     {Label6, QRect(697, 20, 105, 20)}, {Label4, QRect(814, 20, 55, 20)},
                                     {Label5, QRect(899, 20, 58, 20)},  {Label7, QRect(969, 20, 68, 20)}};
    m_fittedWidth = kDesignWidth + TextFit::Fit(titles).width();
    for (int i = 0; i < 6; ++i)
        m_fitted[i] = titles[i].rect;
    Layout();
}

void tbEntryBrowserHeader::SetFillColor(const QColor &color)
{
    QPalette palette = Rectangle1->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    Rectangle1->setPalette(palette);
}

void tbEntryBrowserHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void tbEntryBrowserHeader::AlignTo(const QList<int> &columnLefts)
{
    if (columnLefts.size() != 6)
        return;
    QLabel *const titles[] = {Label2, Label3, Label6, Label4, Label5, Label7};
    // At the font the titles were designed for they keep their places.
    static const QSize designed[] = {{194, 20}, {442, 20}, {105, 20}, {55, 20}, {58, 20}, {68, 20}};
    bool grown = false;
    for (int i = 0; i < 6; ++i)
        grown = grown || m_fitted[i].size() != designed[i];
    if (!grown)
        return;
    // The designed titles stand these few pixels right of their columns.
    static const int offsets[] = {1, 4, 4, 2, 0, -1};
    int lefts[6];
    for (int i = 0; i < 6; ++i)
        lefts[i] = columnLefts[i] + offsets[i];
    // The last title may reach to the header's right edge, and moves left
    // where even that is too little.
    const int lastWidth = std::max(68, titles[5]->sizeHint().width());
    lefts[5] = std::min(lefts[5], width() - 4 - lastWidth);
    // A title pushed left pushes the ones before it, keeping them apart.
    for (int i = 4; i > 0; --i)
        lefts[i] = std::min(lefts[i], lefts[i + 1] - 6 - titles[i]->sizeHint().width());
    for (int i = 0; i < 6; ++i) {
        const int need = titles[i]->sizeHint().width();
        const int room = i < 5 ? lefts[i + 1] - 6 - lefts[i] : lastWidth;
        titles[i]->setGeometry(lefts[i], m_fitted[i].y(), std::max(need, room), m_fitted[i].height());
    }
}

void tbEntryBrowserHeader::Layout()
{
    const int dw = width() - m_fittedWidth;
    Rectangle1->setGeometry(0, 0, width(), height());
    Label2->setGeometry(m_fitted[0]);
    Label3->setGeometry(m_fitted[1].x(), m_fitted[1].y(), std::max(0, m_fitted[1].width() + dw), m_fitted[1].height());
    QLabel *const right[] = {Label6, Label4, Label5, Label7};
    for (int i = 0; i < 4; ++i)
        right[i]->setGeometry(m_fitted[i + 2].translated(dw, 0));
}
