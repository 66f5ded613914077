#pragma once

// Finds the texts a window shows cut: a label, button, field, pop-up or tab
// whose text needs more room than the style leaves it inside the control, or
// a control that reaches past the window or past the control that holds it.
// The room is read from the style itself (the contents rectangles it draws
// the text in), so the check does not share its arithmetic with the code
// that sizes the controls.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace CutText {

inline QString Describe(const QWidget *control, const QString &text, QSize need, QSize room)
{
    return QStringLiteral("%1 %2 \"%3\": needs %4x%5, has %6x%7")
        .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName(), text)
        .arg(need.width())
        .arg(need.height())
        .arg(room.width())
        .arg(room.height());
}

inline bool Fits(QSize need, QSize room)
{
    return need.width() <= room.width() && need.height() <= room.height();
}

// Widgets kept out of sight on purpose (focus sinks above the window) or
// shrunk to nothing are not shown text.
inline bool Shown(const QWidget *control, const QWidget *window)
{
    if (!control->isVisibleTo(window) || control->width() <= 0 || control->height() <= 0)
        return false;
    // What is left of the control once every holder has clipped it.
    QRect visible = control->rect();
    for (const QWidget *w = control; w != window; w = w->parentWidget()) {
        visible = visible.translated(w->pos()).intersected(w->parentWidget()->rect());
        if (visible.isEmpty())
            return false;
    }
    return true;
}

inline void CheckLabel(const QLabel *label, QStringList &cut)
{
    if (label->text().isEmpty() || Qt::mightBeRichText(label->text()))
        return;
    const QRect room = label->contentsRect().marginsRemoved(
        QMargins(label->margin(), label->margin(), label->margin(), label->margin()));
    const QFontMetrics fm = label->fontMetrics();
    QSize need;
    if (label->wordWrap()) {
        need = fm.boundingRect(QRect(0, 0, room.width(), 100000), int(Qt::TextWordWrap | label->alignment()),
                               label->text())
                   .size();
        need.setWidth(std::min(need.width(), room.width()));
    } else {
        need = fm.size(label->textFormat() == Qt::PlainText ? 0 : Qt::TextShowMnemonic, label->text());
    }
    if (!Fits(need, room.size()))
        cut << Describe(label, label->text(), need, room.size());
}

inline void CheckButton(const QAbstractButton *button, QStringList &cut)
{
    if (button->text().isEmpty())
        return;
    const QFontMetrics fm = button->fontMetrics();
    QSize need = fm.size(Qt::TextShowMnemonic, button->text());
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (!button->icon().isNull())
        need.rwidth() += button->iconSize().width() + 4;
    QRect room;
    if (qobject_cast<const QCheckBox *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    } else if (qobject_cast<const QRadioButton *>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    } else if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->autoDefault() || push->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    } else {
        const auto *tool = qobject_cast<const QToolButton *>(button);
        if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return;
        const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
        room = button->rect().adjusted(frame, frame, -frame, -frame);
    }
    if (!Fits(need, room.size()))
        cut << Describe(button, button->text(), need, room.size());
}

inline void CheckField(const QLineEdit *field, QStringList &cut)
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
    // inside the style's contents rectangle, and its own text margins.
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins())
                           .adjusted(2, 1, -2, -1);
    const QFontMetrics fm = field->fontMetrics();
    QStringList texts{field->echoMode() == QLineEdit::Normal ? field->text() : QString(), field->placeholderText()};
    texts.removeAll(QString());
    if (texts.isEmpty())
        texts << QString();
    for (const QString &text : texts) {
        const QSize need(fm.horizontalAdvance(text), fm.height());
        if (!Fits(need, room.size()))
            cut << Describe(field, text, need, room.size());
    }
}

inline void CheckPopup(const QComboBox *popup, QStringList &cut)
{
    QStyleOptionComboBox option;
    option.initFrom(popup);
    option.editable = popup->isEditable();
    option.frame = popup->hasFrame();
    option.currentText = popup->currentText();
    const QRect room =
        popup->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, popup);
    const QFontMetrics fm = popup->fontMetrics();
    // Each row is shown in the closed pop-up once chosen; separators and the
    // rows that open other windows are rows too.
    for (int row = 0; row < popup->count(); ++row) {
        const QString text = popup->itemText(row);
        QSize need(fm.horizontalAdvance(text), fm.height());
        if (!popup->itemIcon(row).isNull())
            need.rwidth() += popup->iconSize().width() + 4;
        if (!Fits(need, room.size()))
            cut << Describe(popup, text, need, room.size());
    }
}

inline void CheckTabs(const QTabBar *bar, QStringList &cut)
{
    const QFontMetrics fm = bar->fontMetrics();
    for (int tab = 0; tab < bar->count(); ++tab) {
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(tab);
        option.text = bar->tabText(tab);
        option.shape = bar->shape();
        option.documentMode = bar->documentMode();
        const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const QSize need = fm.size(Qt::TextShowMnemonic, bar->tabText(tab));
        // A tab that lies partly beyond the bar is hidden behind its scroll
        // arrows or by the window's edge.
        const QRect tabInBar = bar->tabRect(tab);
        if (!Fits(need, room.size()) || !bar->rect().contains(tabInBar))
            cut << Describe(bar, bar->tabText(tab), need, room.size())
                       + QStringLiteral(" (tab at %1..%2 of %3)")
                             .arg(tabInBar.left())
                             .arg(tabInBar.right())
                             .arg(bar->width());
    }
}

// A control that reaches past its window or a holder (other than a scrolled
// view's content) shows only part of itself.
inline void CheckInside(const QWidget *control, const QWidget *window, QStringList &cut)
{
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!window->rect().contains(inWindow))
        cut << QStringLiteral("%1 %2 reaches past the window: %3,%4 %5x%6 in %7x%8")
                   .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName())
                   .arg(inWindow.x())
                   .arg(inWindow.y())
                   .arg(inWindow.width())
                   .arg(inWindow.height())
                   .arg(window->width())
                   .arg(window->height());
    const QWidget *holder = control->parentWidget();
    if (holder && holder != window && !holder->rect().contains(control->geometry()))
        cut << QStringLiteral("%1 %2 reaches past %3 %4")
                   .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName(),
                        QString::fromLatin1(holder->metaObject()->className()), holder->objectName());
}

// Every cut text of the window's shown controls, one line each.
inline QStringList Find(const QWidget *window)
{
    QStringList cut;
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        if (!Shown(control, window))
            continue;
        // A tool bar too narrow for its controls hides the last ones behind
        // its extension arrow.
        if (control->objectName() == QStringLiteral("qt_toolbar_ext_button")) {
            cut << QStringLiteral("tool bar %1 hides controls behind its arrow").arg(control->parentWidget()->objectName());
            continue;
        }
        bool hasText = true;
        if (const auto *label = qobject_cast<const QLabel *>(control))
            CheckLabel(label, cut);
        else if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            CheckButton(button, cut);
        else if (const auto *field = qobject_cast<const QLineEdit *>(control))
            CheckField(field, cut);
        else if (const auto *popup = qobject_cast<const QComboBox *>(control))
            CheckPopup(popup, cut);
        else if (const auto *bar = qobject_cast<const QTabBar *>(control))
            CheckTabs(bar, cut);
        else
            hasText = false;
        if (hasText)
            CheckInside(control, window, cut);
    }
    return cut;
}

}  // namespace CutText
