/*
 * Shows a list of property rows under a fixed header and lets the user edit their values. Update
 * takes the rows, painting lays them out and also settles the canvas size and scroll range, and a
 * mouse press picks an editor by the row's type. Text rows share a single line edit laid over the
 * canvas, and miCurrentRow names the row it belongs to. Typed text must therefore be committed
 * before that index moves.
 */
#include "reports/designer/inspector/DEZ_PropertyListCC.h"

#include "platform/Date.h"
#include "platform/DateFormatLocale.h"
#include "platform/GraphicsSurface.h"
#include "platform/Text.h"
#include "reports/designer/controls/PopUpMenu.h"
#include "reports/designer/inspector/CheckboxProperty.h"
#include "reports/designer/inspector/ColorProperty.h"
#include "reports/designer/inspector/DateProperty.h"
#include "reports/designer/inspector/EnumProperty.h"
#include "reports/designer/inspector/InspectorCanvas.h"
#include "reports/designer/inspector/InspectorParent.h"
#include "reports/designer/inspector/InspectorPictures.h"
#include "reports/designer/inspector/MenuProperty.h"
#include "reports/designer/inspector/TextProperty.h"
#include "reports/designer/inspector/winEditTextProperty.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

using namespace DEZ_PropertyListKit;

namespace {

constexpr int kDesignSize = 200;
constexpr int kScrollBarWidth = 15;
// Distance past the right edge at which the unused scroll bar is parked out of sight.
constexpr int kParkGap = 12;

// One runner shared by all lists in the process. It starts empty, and PopUp shows the real menu as
// long as it is.
DEZ_PropertyListCC::MenuRunner &menuRunner()
{
    static DEZ_PropertyListCC::MenuRunner runner;
    return runner;
}

DEZ_PropertyListCC::ColorPicker &colorPicker()
{
    static DEZ_PropertyListCC::ColorPicker picker;
    return picker;
}

bool platformColorPicker(Color &color, const QString &prompt, QWidget *parent)
{
    const QColor chosen = QColorDialog::getColor(color.ToQColor(), parent, prompt);
    // Qt returns an invalid colour when its dialog is cancelled; the caller's colour is then left
    // untouched.
    if (!chosen.isValid())
        return false;
    color = Color::FromQColor(chosen);
    return true;
}

// A tag counts when its text is not empty; an object tag has no text.
bool hasTagText(const Variant &tag)
{
    // These kinds are sorted out first so that StringValue is not asked of a tag without text.
    if (tag.IsNil() || tag.IsObject() || tag.GetType() == Variant::Type::Picture)
        return false;
    return !tag.StringValue().isEmpty();
}

}  // namespace

// The list object exists from the start and Update never puts a null in its place, so the other
// methods use m_items without a test.
DEZ_PropertyListCC::DEZ_PropertyListCC(QWidget *parent)
    : QWidget(parent), m_items(std::make_shared<PropertyList>())
{
    resize(kDesignSize, kDesignSize);

    m_propList = new InspectorCanvas(this);
    m_propList->setObjectName(QStringLiteral("PropList"));
    m_propList->setGeometry(0, 0, kDesignSize, kDesignSize);
    m_propList->Paint = [this](GraphicsSurface &g) { PropList_Paint(g); };
    m_propList->MouseDown = [this](int x, int y, Qt::KeyboardModifiers modifiers) {
        return PropList_MouseDown(x, y, modifiers);
    };
    m_propList->MouseWheel = [this](int x, int y, int deltaX, int deltaY) {
        return PropList_MouseWheel(x, y, deltaX, deltaY);
    };

    m_sbVert = new QScrollBar(Qt::Vertical, this);
    m_sbVert->setObjectName(QStringLiteral("sbVert"));
    m_sbVert->setGeometry(kDesignSize + kParkGap, 0, kScrollBarWidth, kDesignSize);
    m_sbVert->setTracking(true);
    m_sbVert->setPageStep(20);
    m_sbVert->setSingleStep(1);
    // The disabled state also means "nothing to scroll": sbVert_ValueChanged ignores changes while
    // it holds.
    m_sbVert->setEnabled(false);
    m_sbVert->setRange(0, 0);
    m_sbVert->setValue(0);
    connect(m_sbVert, &QScrollBar::valueChanged, this, [this] { sbVert_ValueChanged(); });

    m_textEntry = new QLineEdit(this);
    m_textEntry->setObjectName(QStringLiteral("TextEntry"));
    m_textEntry->setGeometry(0, -34, 80, 22);
    QFont entryFont = m_textEntry->font();
    entryFont.setPixelSize(10);
    m_textEntry->setFont(entryFont);
    m_textEntry->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_textEntry->hide();
    // Keys and focus changes of the field arrive through eventFilter, which turns them into
    // commits and row changes.
    m_textEntry->installEventFilter(this);
}

DEZ_PropertyListCC::~DEZ_PropertyListCC()
{
    // The field is a child and is deleted later, by the base class. With the filter gone, losing
    // focus on the way can no longer lead to a commit into a row.
    m_textEntry->removeEventFilter(this);
}

void DEZ_PropertyListCC::SetMenuRunner(MenuRunner runner)
{
    // Passing an empty runner brings the real menu back.
    menuRunner() = std::move(runner);
}

void DEZ_PropertyListCC::SetColorPicker(ColorPicker picker)
{
    colorPicker() = std::move(picker);
}

// ---- opening, layout ----

void DEZ_PropertyListCC::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_opened)
        Event_Open();
}

void DEZ_PropertyListCC::Event_Open()
{
    // Set before the signal goes out, so a handler that shows the widget again does not open it a
    // second time.
    m_opened = true;
    GenerateDateFormatsMenu();
    emit Open();
}

// The canvas is locked to all four edges, the scroll bar to the top, right
// and bottom: each keeps its distances to those edges.
void DEZ_PropertyListCC::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measured from the size the controls were last placed for: a widget
    // resized while hidden gets one event at showing, without an old size.
    const int dw = event->size().width() - m_placedFor.width();
    const int dh = event->size().height() - m_placedFor.height();
    m_placedFor = event->size();
    // Growing from 200 x 200 to 300 x 250 adds 100 to the canvas width and 50 to its height; the
    // bar moves right by 100 and becomes 50 taller.
    m_propList->resize(m_propList->width() + dw, m_propList->height() + dh);
    m_sbVert->setGeometry(m_sbVert->x() + dw, m_sbVert->y(), m_sbVert->width(), m_sbVert->height() + dh);
}

// ---- public operations ----

void DEZ_PropertyListCC::Update(const PropertyListRef &rows)
{
    if (!m_propList)
        return;
    // Hidden without a commit: miCurrentRow may name a different row in the new list, so
    // unfinished typing is dropped.
    m_textEntry->hide();
    const size_t before = m_items->size();
    // A null argument empties the present list in place, which other holders of the same list
    // object see too.
    if (rows)
        m_items = rows;
    else
        m_items->clear();
    // Only a changed row count scrolls back to the top, so a refresh with equally many rows keeps
    // the user's position.
    if (m_items->size() != before)
        m_sbVert->setValue(m_sbVert->minimum());
    m_propList->update();
}

void DEZ_PropertyListCC::TriggerPropertyChanged(const QString &name)
{
    emit PropertyChanged(name);
}

void DEZ_PropertyListCC::UpdateListItem(const ListItemRef &row, const Variant &value)
{
    row->Update(value);
}

// ---- painting ----

void DEZ_PropertyListCC::PropList_Paint(GraphicsSurface &g)
{
    g.SetForeColor(QColor(0xFF, 0xFF, 0xFF));
    g.FillRect(0, 0, g.Width(), g.Height());
    // Rows draw their texts in the current colour; every list begins with a
    // section row that sets black, and this keeps any other list readable.
    g.SetForeColor(QColor(0, 0, 0));
    if (m_items->empty()) {
        DrawHeader(g);
        DrawMessage(g, QStringLiteral("No Selection"));
        return;
    }
    // The header comes after the rows because it has to cover those scrolled beneath it.
    AddProperties(g);
    DrawHeader(g);
}

void DEZ_PropertyListCC::AddProperties(GraphicsSurface &g)
{
    // The first row height is left for the header, so row i is drawn at (i + 1) * kRowHeight.
    // ValidateClick and PropList_MouseDown reverse this sum and must change along with it.
    int y = kRowHeight;
    // Rows may be replaced while one draws (a host reacting to a paint); the
    // copy keeps each alive until the pass is over.
    const PropertyList rows = *m_items;
    for (const ListItemRef &row : rows) {
        row->Parent = this;
        row->Draw(g, y);
        y += kRowHeight;
    }
    // Header included: ten rows give eleven row heights.
    miListHeight = y;
    const int w = width();
    const int h = height();
    if (miListHeight < h) {
        // The bar's position tells which layout is in force. Geometry and repaint requests are
        // made only on a switch, otherwise each paint would ask for another.
        if (m_sbVert->x() < w) {
            m_propList->setGeometry(m_propList->x(), 0, w, m_propList->height());
            m_sbVert->move(w + kParkGap, m_sbVert->y());
            m_propList->update();
        }
        m_propList->resize(m_propList->width(), h);
        miOffset = 0;
        // Disabled before the range collapses, so the value change this causes does not reach
        // miOffset, which has just been set to 0.
        m_sbVert->setEnabled(false);
        m_sbVert->setMinimum(0);
        m_sbVert->setMaximum(0);
        m_sbVert->setValue(0);
    } else {
        // A list exactly as tall as the control also lands here. At a width of 300 the canvas
        // shrinks to 285 and the bar moves in at 285.
        if (w < m_sbVert->x()) {
            m_propList->resize(w - m_sbVert->width(), m_propList->height());
            m_sbVert->move(w - m_sbVert->width(), m_sbVert->y());
            m_propList->update();
        }
        m_propList->resize(m_propList->width(), miListHeight);
        m_sbVert->setEnabled(true);
        // The value stands for the lower edge of the view, not the upper. With a height of 200 and
        // a list of 440 it runs from 200 to 440, which sbVert_ValueChanged turns into offsets 0 to
        // 240.
        m_sbVert->setMinimum(h);
        m_sbVert->setMaximum(miListHeight);
    }
}

void DEZ_PropertyListCC::DrawHeader(GraphicsSurface &g)
{
    const double w = g.Width();
    // The canvas itself is shifted up by miOffset, so drawing at that height keeps the header at
    // the visible top.
    const int o = miOffset;
    const QImage gradient = InspectorPicture(QStringLiteral("picGradient.png"));
    if (!gradient.isNull())
        g.DrawPicture(gradient, 1, o + 1, w - 2, 15, 0, 0, gradient.width(), gradient.height());
    g.SetForeColor(QColor(0xBD, 0xBD, 0xBD));
    g.DrawRect(0, o, w, 17);
    g.DrawLine(w / 2, o, w / 2, o + 16);
    g.SetForeColor(QColor(0, 0, 0));
    const QString property = QStringLiteral("Property");
    // Right-aligned to end 4 pixels before the middle line, while "Value" begins 4 pixels after
    // it.
    g.DrawString(property, w / 2 - g.TextWidth(property) - 4, o + 12);
    g.DrawString(QStringLiteral("Value"), w / 2 + 4, o + 12);
}

void DEZ_PropertyListCC::DrawMessage(GraphicsSurface &g, const QString &text)
{
    const double w = g.Width();
    g.SetForeColor(QColor(0x88, 0x88, 0x88));
    // The measured width is cut to whole pixels before centring: a text 61.7 wide on a canvas of
    // 200 begins at 69.5.
    g.DrawString(text, (w - std::trunc(g.TextWidth(text))) / 2, 150, w - 50);
}

// ---- scrolling ----

void DEZ_PropertyListCC::sbVert_ValueChanged()
{
    if (!m_sbVert->isEnabled())
        return;
    miOffset = m_sbVert->value() - height();
    m_propList->move(m_propList->x(), -miOffset);
    // A moved canvas keeps its old pixels and paints only what came into view;
    // the header belongs at the new top, so all of it is drawn again.
    m_propList->update();
    // The field belongs to this widget and not to the canvas, so it would stay put while its row
    // scrolls away; its text is committed and the field closed.
    if (m_textEntry->isVisible()) {
        UpdateText();
        m_textEntry->hide();
    }
}

bool DEZ_PropertyListCC::PropList_MouseWheel(int, int, int, int deltaY)
{
    // The scroll bar clamps the sum to its range, so the wheel stops at both ends and does nothing
    // when the range is 0 to 0.
    m_sbVert->setValue(m_sbVert->value() + deltaY);
    return false;
}

// ---- editing ----

bool DEZ_PropertyListCC::ValidateClick(int x, int y) const
{
    // The header yields -1. The signed type matters for an empty list too, where the last index is
    // -1 and an unsigned one would wrap to a huge number.
    const qint64 row = y / kRowHeight - 1;
    if (row < 0 || row > qint64(m_items->size()) - 1)
        return false;
    // Only the value half reacts, with 4 pixels of tolerance: at a width of 200 that is from x =
    // 96 on.
    return x >= int(std::trunc(width() / 2.0)) - 4;
}

bool DEZ_PropertyListCC::PropList_MouseDown(int x, int y, Qt::KeyboardModifiers modifiers)
{
    // Every click takes the focus from the text field, which closes it and
    // commits what was typed to the row it was editing.
    TextEntry_LostFocus();
    if (QWidget *focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    if (!ValidateClick(x, y))
        return false;
    // Moved only after the commit above, because UpdateText writes to the row this index names.
    miCurrentRow = y / kRowHeight - 1;
    // A reference of its own keeps the row alive while menus and dialogs run and while Update lets
    // the host swap the list.
    const ListItemRef row = m_items->at(size_t(miCurrentRow));

    if (dynamic_cast<CheckboxProperty *>(row.get())) {
        UpdateListItem(row, !row->Value.BooleanValue());
    } else if (dynamic_cast<ColorProperty *>(row.get())) {
        // After Cancel the preset goes back, which the row takes as no change.
        const Color preset = row->Value.ColorValue();
        Color color = preset;
        const bool confirmed = colorPicker() ? colorPicker()(color, QStringLiteral("Select a Color"), this)
                                             : platformColorPicker(color, QStringLiteral("Select a Color"), this);
        UpdateListItem(row, confirmed ? color : preset);
    } else if (auto *menu = dynamic_cast<MenuProperty *>(row.get())) {
        if (const MenuItemRef chosen = PopUp(menu->oMenu)) {
            // The first of name, tag text and caption that is filled in wins, so an entry with the
            // tag "id" and the caption "Number" writes "id".
            if (!chosen->Name.isEmpty())
                UpdateListItem(row, chosen->Name);
            else if (hasTagText(chosen->Tag))
                UpdateListItem(row, chosen->Tag);
            else
                UpdateListItem(row, chosen->Text);
        }
    } else if (auto *choices = dynamic_cast<EnumProperty *>(row.get())) {
        // The menu shows the dictionary's values and carries its keys as tags; the row receives
        // the key, not the text shown.
        const MenuItemRef root = MenuItem::New(QString());
        if (!choices->ItemsDict || choices->ItemsDict->Count() == 0)
            root->Append(MenuItem::New(QString()));
        else
            for (const Variant &key : choices->ItemsDict->Keys())
                root->Append(MenuItem::New(choices->ItemsDict->Value(key).StringValue(), key));
        // The blank entry of an empty dictionary stands for no choice: handing
        // it on would write an empty code and then fail to name it.
        if (const MenuItemRef chosen = PopUp(root); chosen && !chosen->Tag.IsNil())
            UpdateListItem(row, chosen->Tag);
    } else if (dynamic_cast<DateProperty *>(row.get())) {
        // The menu is normally built on opening, but a press may also arrive before the widget was
        // ever shown.
        if (!m_mnuDateFormats)
            GenerateDateFormatsMenu();
        if (const MenuItemRef chosen = PopUp(m_mnuDateFormats); chosen && hasTagText(chosen->Tag))
            UpdateListItem(row, chosen->Tag);
    } else if (auto *text = dynamic_cast<TextProperty *>(row.get())) {
        if (text->ReadOnly)
            return false;
        // Shift opens the large editor for a single-line row as well.
        if (text->IsTextArea || modifiers.testFlag(Qt::ShiftModifier))
            EditInDialog(row);
        else
            PositionAndSelectTextEdit(row->Value.StringValue());
    }
    m_propList->update();
    return false;
}

MenuItemRef DEZ_PropertyListCC::PopUp(const MenuItemRef &root)
{
    if (!root)
        return nullptr;
    const QPoint at = QCursor::pos();
    // An installed runner replaces the menu entirely and gets the same entries and cursor
    // position.
    if (menuRunner())
        return menuRunner()(root, at, this);
    // Entries that hold entries are submenus (a table's fields), also a table
    // without fields, when the menu is such a menu of groups.
    bool grouped = false;
    for (const MenuItemRef &child : root->Children())
        grouped = grouped || (child && child->Count() > 0);
    // The last argument is 1 as soon as one entry has children of its own, and 0 for a flat menu.
    return PopUpMenu(root, at, this, grouped ? 1 : 0);
}

void DEZ_PropertyListCC::EditInDialog(const ListItemRef &row)
{
    DID_UdadezodEro::DBWrapperRef connection;
    std::vector<DEZ_PrintKit::PrintBandRef> bands;
    // Without a container the dialog still opens, with no connection and no bands.
    if (ParentContainer) {
        connection = InspectorParentConnection(*ParentContainer);
        bands = InspectorParentBands(*ParentContainer);
    }
    winEditTextProperty dialog;
    const QString edited = dialog.EditText(connection, bands, row->Value.StringValue(), row->Caption);
    UpdateListItem(row, edited);
}

void DEZ_PropertyListCC::PositionAndSelectTextEdit(const QString &text)
{
    // Row positions count from the canvas top, so the canvas's own y, negative once scrolled,
    // turns them into positions in this widget.
    const int top = m_propList->y() + kRowHeight * int(miCurrentRow + 1) - 2;
    // With an unscrolled canvas 200 wide the field starts at 104 and is 94 wide, inside the value
    // column.
    const int left = int(std::trunc(m_propList->x() + m_propList->width() / 2.0 + 4));
    const int w = int(std::trunc(m_propList->width() / 2.0 - 6));
    m_textEntry->setGeometry(left, top, w, kRowHeight);
    m_textEntry->setText(text);
    m_textEntry->show();
    m_textEntry->raise();
    // Selecting everything lets the first typed character replace the old value.
    m_textEntry->selectAll();
    m_textEntry->setFocus();
}

void DEZ_PropertyListCC::HandleTabFocus()
{
    // The host may have handed over a shorter list since the Tab.
    if (miCurrentRow < 0 || miCurrentRow >= qint64(m_items->size()))
        return;
    // Reads the value afresh from the list, since the commit before the Tab may have changed other
    // rows as well.
    PositionAndSelectTextEdit(m_items->at(size_t(miCurrentRow))->Value.StringValue());
}

bool DEZ_PropertyListCC::IsInlineTextItem(const ListItemRef &row)
{
    // A null row or one of another type gives a null pointer here and counts as not editable
    // inline.
    const auto *text = dynamic_cast<const TextProperty *>(row.get());
    return text && !text->ReadOnly && !text->IsTextArea;
}

void DEZ_PropertyListCC::UpdateText()
{
    // A negative index means that no row is current, and one past the end is left over from a
    // longer list; the typed text is then dropped.
    if (miCurrentRow > qint64(m_items->size()) - 1 || miCurrentRow < 0)
        return;
    // Held here: the host may hand over a new list while the row tells of
    // its edit, which would otherwise free the row inside its own Update.
    const ListItemRef row = m_items->at(size_t(miCurrentRow));
    row->Update(Variant(m_textEntry->text()));
}

void DEZ_PropertyListCC::TabWalk(int step)
{
    qint64 i = miCurrentRow;
    for (;;) {
        i += step;
        // The walk does not wrap round. Past either end miCurrentRow stays as it was and the field
        // remains closed.
        if (i < 0 || i > qint64(m_items->size()) - 1)
            return;
        // Other rows are stepped over: with text, check box, text, a Tab in row 0 leads to row 2.
        if (IsInlineTextItem(m_items->at(size_t(i)))) {
            miCurrentRow = i;
            // Reopening waits until the present key event is finished. Passing this as context
            // cancels the call if the list is destroyed in the meantime.
            QTimer::singleShot(50, this, [this] { HandleTabFocus(); });
            return;
        }
    }
}

bool DEZ_PropertyListCC::TextEntry_KeyDown(const QString &key, Qt::KeyboardModifiers modifiers)
{
    if (key.isEmpty())
        return false;
    switch (key.at(0).unicode()) {
    // Return and Enter commit without closing the field themselves, so typing can go on.
    case 13:
    case 3:
        UpdateText();
        return true;
    case 9:
        // Hidden before the commit, because hiding takes the focus away; TextEntry_LostFocus then
        // finds the field invisible and does not commit a second time.
        m_textEntry->hide();
        UpdateText();
        TabWalk(modifiers.testFlag(Qt::ShiftModifier) ? -1 : 1);
        return true;
    case 25:
        m_textEntry->hide();
        UpdateText();
        TabWalk(-1);
        return true;
    default:
        return false;
    }
}

void DEZ_PropertyListCC::TextEntry_LostFocus()
{
    // An invisible field has been dealt with already, so calling this on each mouse press is
    // harmless.
    if (!m_textEntry->isVisible())
        return;
    m_textEntry->hide();
    UpdateText();
}

bool DEZ_PropertyListCC::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textEntry) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            QString code;
            // Keys are passed on as character codes, the form TextEntry_KeyDown expects; other
            // keys leave the code empty and go to the field as usual.
            switch (key->key()) {
            case Qt::Key_Return: code = QChar(13); break;
            case Qt::Key_Enter: code = QChar(3); break;
            case Qt::Key_Tab: code = QChar(9); break;
            case Qt::Key_Backtab: code = QChar(25); break;
            default: break;
            }
            // Stopping a handled Tab here keeps Qt from moving the focus to the next widget.
            if (!code.isEmpty() && TextEntry_KeyDown(code, key->modifiers()))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // The event is still passed on afterwards, so the line edit can finish its own focus
            // handling.
            TextEntry_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DEZ_PropertyListCC::GenerateDateFormatsMenu()
{
    m_mnuDateFormats = MenuItem::New(QString());
    const Date sqlNow = Date::Now();
    const QString sqlTimestamp = sqlNow.SQLDateTime();
    const auto add = [this](const QString &code, const QString &example) {
        // The example in braces is for the eye only; the tag holds the bare code, and that is what
        // a date row receives.
        m_mnuDateFormats->Append(MenuItem::New(code + QStringLiteral("   {") + example + QLatin1Char('}'), code));
    };
    add(QStringLiteral("SQL_Date"), sqlNow.SQLDate());
    // The last eight characters are the time: "2001-02-03 14:05:09" gives "14:05:09".
    add(QStringLiteral("SQL_Time"), sqlTimestamp.right(8));
    add(QStringLiteral("SQL_Timestamp"), sqlTimestamp);
    m_mnuDateFormats->Append(MenuItem::New(QStringLiteral("-")));

    // The examples show the moment the menu was built and do not move on while the list stays
    // open.
    const Date now = Date::Now();
    DateFormatLocale locale;
    using S = DateFormatLocale::Style;
    // Each code is paired with the two styles that produce its example; kNone leaves out that
    // half, so D_LongNone shows a long date without a time.
    const struct {
        const char *code;
        S date;
        S time;
    } styles[] = {
        {"TS_FullMedium", S::kFull, S::kMedium},   {"TS_FullShort", S::kFull, S::kShort},
        {"D_FullNone", S::kFull, S::kNone},        {"TS_LongMedium", S::kLong, S::kMedium},
        {"TS_LongShort", S::kLong, S::kShort},     {"D_LongNone", S::kLong, S::kNone},
        {"TS_MediumMedium", S::kMedium, S::kMedium}, {"TS_MediumShort", S::kMedium, S::kShort},
        {"D_MediumNone", S::kMedium, S::kNone},    {"TS_ShortMedium", S::kShort, S::kMedium},
        {"TS_ZadarUhort", S::kShort, S::kShort},   {"D_ShortNone", S::kShort, S::kNone},
        {"T_NoneMedium", S::kNone, S::kMedium},    {"T_NoneShort", S::kNone, S::kShort},
    };
    for (const auto &style : styles)
        add(QString::fromLatin1(style.code), locale.Format(now, style.date, style.time));
}
