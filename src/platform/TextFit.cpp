#include "platform/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace {

const char *const kSample = "tbTextFitSample";
// The least room kept between a text and the control that follows it in its
// row when the text has grown.
constexpr int kGap = 6;

QString Sample(const QWidget *control)
{
    return control->property(kSample).toString();
}

QSize PushButtonNeed(const QPushButton *button)
{
    // What the style keeps around the text at the present size (frame, default
    // ring); the style's own wish for a wider button is not a need.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault() || button->isDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize around = button->size() - contents.size();
    const QFontMetrics fm = button->fontMetrics();
    QSize text = fm.size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        text.rwidth() += button->iconSize().width() + 4;
    // A little air at the sides, as the style's margin gives a button of its
    // own choosing.
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    return QSize(text.width() + around.width() + margin, std::max(text.height(), fm.height()) + around.height());
}

QSize FieldNeed(const QLineEdit *field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                                         : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    // The line edit keeps 2 pixels left and right and 1 above and below
    // inside the style's contents rectangle.
    const QRect contents = field->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                               .marginsRemoved(field->textMargins())
                               .adjusted(2, 1, -2, -1);
    const QSize around = field->size() - contents.size();
    const QFontMetrics fm = field->fontMetrics();
    int width = 0;
    for (const QString &text : {field->placeholderText(), Sample(field)})
        width = std::max(width, fm.horizontalAdvance(text));
    return QSize(width + around.width(), fm.height() + around.height());
}

QSize PopupNeed(const QComboBox *popup)
{
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.editable = popup->isEditable();
    option.frame = popup->hasFrame();
    const QRect field =
        popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
    const QSize around = popup->size() - field.size();
    const QFontMetrics fm = popup->fontMetrics();
    int width = fm.horizontalAdvance(Sample(popup));
    for (int row = 0; row < popup->count(); ++row) {
        int rowWidth = fm.horizontalAdvance(popup->itemText(row));
        if (!popup->itemIcon(row).isNull())
            rowWidth += popup->iconSize().width() + 4;
        width = std::max(width, rowWidth);
    }
    return QSize(width + around.width(), fm.height() + around.height());
}

bool RightAligned(const QWidget *control)
{
    const auto *label = qobject_cast<const QLabel *>(control);
    return label && (label->alignment() & Qt::AlignRight) && !label->wordWrap();
}

bool WordWrapped(const QWidget *control)
{
    const auto *label = qobject_cast<const QLabel *>(control);
    return label && label->wordWrap();
}

// How far a control's text reaches from its left edge: a label or check box
// draws its text from the left, the rest fill their box.
int ContentWidth(const QWidget *control, int boxWidth, QSize need)
{
    if ((qobject_cast<const QLabel *>(control) && !RightAligned(control) && !WordWrapped(control))
        || qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control))
        return std::min(boxWidth, need.width());
    return boxWidth;
}

bool OverlapVertically(const QRect &a, const QRect &b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool OverlapHorizontally(const QRect &a, const QRect &b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

// Controls of one row: they share most of their height and are of a like
// height (a tall list beside a row of fields is not part of the row).
bool RowMates(const QRect &a, const QRect &b)
{
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const int low = std::min(a.height(), b.height());
    const int high = std::max(a.height(), b.height());
    return overlap * 2 >= low && high <= 2 * low;
}

}  // namespace

QSize TextFit::Needed(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        if (label->text().isEmpty())
            return QSize();
        if (label->wordWrap()) {
            // A text the label is given later may be longer: its sample.
            const int frame = label->height() - label->contentsRect().height() + 2 * label->margin();
            const int sample = label->fontMetrics()
                                   .boundingRect(QRect(0, 0, label->contentsRect().width() - 2 * label->margin(), 100000),
                                                 int(Qt::TextWordWrap | label->alignment()), Sample(label))
                                   .height();
            return QSize(label->width(), std::max(label->heightForWidth(label->width()), sample + frame));
        }
        return label->sizeHint();
    }
    if (const auto *push = qobject_cast<const QPushButton *>(control))
        return push->text().isEmpty() ? QSize() : PushButtonNeed(push);
    if (qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control))
        return control->sizeHint();
    if (const auto *tool = qobject_cast<const QToolButton *>(control)) {
        if (tool->text().isEmpty() || (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()))
            return QSize();
        const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        return tool->fontMetrics().size(Qt::TextShowMnemonic, tool->text()) + QSize(2 * frame, 2 * frame);
    }
    if (const auto *field = qobject_cast<const QLineEdit *>(control))
        return FieldNeed(field);
    if (const auto *popup = qobject_cast<const QComboBox *>(control))
        return PopupNeed(popup);
    return QSize();
}

void TextFit::SetSample(QWidget *control, const QString &sample)
{
    control->setProperty(kSample, sample);
}

QSize TextFit::Fit(QList<Placed> &items, int leftLimit)
{
    const int n = int(items.size());
    QList<QRect> designed(n);
    QList<QSize> need(n);
    for (int i = 0; i < n; ++i) {
        designed[i] = items[i].rect;
        need[i] = Needed(items[i].control);
    }
    // A column of controls (the same designed left and width, as the labels
    // of a form) grows as one, so that the column stays straight.
    for (int i = 0; i < n; ++i) {
        if (!need[i].isValid() || WordWrapped(items[i].control))
            continue;
        for (int j = 0; j < n; ++j) {
            if (need[j].isValid() && designed[j].left() == designed[i].left()
                && designed[j].width() == designed[i].width() && !WordWrapped(items[j].control))
                need[i].setWidth(std::max(need[i].width(), need[j].width()));
        }
    }
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);

    // Across: left to right, each control after the texts that stand left of
    // it in its row.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return designed[a].left() < designed[b].left(); });
    QList<QRect> fitted = designed;
    for (int k = 0; k < n; ++k) {
        const int i = order[k];
        const QRect &d = designed[i];
        int left = d.left();
        int wall = leftLimit;
        for (int m = 0; m < k; ++m) {
            const int j = order[m];
            if (!need[j].isValid() || !OverlapVertically(designed[j], d) || designed[j].center().x() >= d.left())
                continue;
            const int textEnd = fitted[j].left() + ContentWidth(items[j].control, fitted[j].width(), need[j]);
            // Only a control that grew past its designed end pushes (its
            // designed neighbours may stand closer than the gap).
            if (fitted[j].right() > designed[j].right() || textEnd > designed[j].x() + designed[j].width())
                left = std::max(left, textEnd + kGap);
            wall = std::max(wall, textEnd + kGap);
        }
        int width = d.width();
        if (need[i].isValid() && !WordWrapped(items[i].control))
            width = std::max(width, need[i].width());
        if (RightAligned(items[i].control) && width > d.width()) {
            // A right-aligned label keeps its right edge next to the control
            // it names as long as there is room on its left.
            const int right = left + d.width();
            left = std::max(std::min(left, right - width), std::min(left, wall));
        }
        fitted[i] = QRect(left, d.top(), width, d.height());
    }

    // Down: rows move together, each below what stands above it.
    QList<int> row(n);
    std::iota(row.begin(), row.end(), 0);
    const auto rowOf = [&row](int i) {
        while (row[i] != i)
            i = row[i] = row[row[i]];
        return i;
    };
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
            if (RowMates(designed[a], designed[b]))
                row[rowOf(a)] = rowOf(b);
    QList<int> height(n);
    for (int i = 0; i < n; ++i)
        height[i] = need[i].isValid() ? std::max(designed[i].height(), need[i].height()) : designed[i].height();
    QList<int> shift(n, 0);
    // Shifts only grow, so this settles; n passes bound it.
    for (int pass = 0; pass <= n; ++pass) {
        QList<int> rowShift(n, 0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (j == i || rowOf(j) == rowOf(i) || designed[j].bottom() > designed[i].top() + 1
                    || !OverlapHorizontally(fitted[j], fitted[i]))
                    continue;
                // How much lower the control above now ends than designed.
                const int lower = designed[j].top() + shift[j] + height[j] - (designed[j].bottom() + 1);
                rowShift[rowOf(i)] = std::max(rowShift[rowOf(i)], lower);
            }
        }
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            const int s = std::max(0, rowShift[rowOf(i)]);
            if (s != shift[i]) {
                shift[i] = s;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    int designedRight = 0, designedBottom = 0, fittedRight = 0, fittedBottom = 0;
    for (int i = 0; i < n; ++i) {
        fitted[i] = QRect(fitted[i].left(), designed[i].top() + shift[i], fitted[i].width(), height[i]);
        items[i].rect = fitted[i];
        designedRight = std::max(designedRight, designed[i].right());
        designedBottom = std::max(designedBottom, designed[i].bottom());
        fittedRight = std::max(fittedRight, fitted[i].right());
        fittedBottom = std::max(fittedBottom, fitted[i].bottom());
    }
    return QSize(std::max(0, fittedRight - designedRight), std::max(0, fittedBottom - designedBottom));
}

QSize TextFit::FitInPlace(const QList<QWidget *> &controls, int leftLimit)
{
    QList<Placed> items;
    for (QWidget *control : controls)
        items.append({control, control->geometry()});
    const QSize grown = Fit(items, leftLimit);
    for (const Placed &item : items)
        item.control->setGeometry(item.rect);
    return grown;
}
