/*
 * Shows a month calendar in which a day can be picked by mouse or keyboard, with French names as
 * the default texts. A hidden scroll bar holds the shown month as an index counted from January
 * 1980, and a change of its value redraws the 42 day cells. Clicks and keys on a cell change
 * PickedDate in place and then move the scroll bar or redraw directly; a double click emits
 * NewDate with that date. DidShow must run before anything is drawn, since it creates the dates
 * that the drawing reads. PickedMonth and PickedYear follow the month on show, while PickedDate
 * keeps the actual choice.
 */
#include "reports/params/ccDate.h"

#include "platform/Localization.h"
#include "platform/Text.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The calendar's pictures, PNG files as Base64 text.
const char kYearPrev[] =
    "iVBORw0KGgoAAAANSUhEUgAAABQAAAASCAYAAABb0P4QAAAAi0lEQVQ4y+3TMQ6DMAyF4T9RpvYk9D7euFjnsuU+cJLOMIGqyNhG"
    "ZWDgjdEXK89S4E4bEelEZI6a7MAeGI+YsoMewBvojUGqKQrsAq/aNbmBhyu2Kf9WVAcCX/xEzFb5CQyOjRiSsp+PBmutKWJyczAA"
    "L+sFnsnKhcmrZ5mEkd96a2XPmF/vjBVcLwsRBUC1TTjUFwAAAABJRU5ErkJggg==";

const char kMonthPrev[] =
    "iVBORw0KGgoAAAANSUhEUgAAAA8AAAASCAYAAACEnoQPAAAAdUlEQVQ4y92PMRKAIAwEF4ZKX4L/ScfHrKXjP/oSa+0cxgGCFhZe"
    "mbBkD/4dEfEicuQz2wkGYL3PnQINwAyE0t41QF+6pmrXNJuXNU1Ne++BatojEHth0+i8lHYppYuxlQcRmJ5q5x9sWg1DR/Iaqvbb"
    "Gt/lBBOGIGqgy4rUAAAAAElFTkSuQmCC";

const char kToday[] =
    "iVBORw0KGgoAAAANSUhEUgAAABQAAAASCAYAAABb0P4QAAAAZ0lEQVQ4y+XTywmAQAwE0IlFuJWlylSmVXgSFLPZTBZBcM7DO+QD"
    "/C6SKanqCmAD0MxsnwIv2JkQFRIbolLAQlSKWBeVCcxFF6fAYI++BzYSvPXfnyGB5recQPk7DND6pzjo8Je/nwNL0TkQiei/kwAA"
    "AABJRU5ErkJggg==";

const char kMonthNext[] =
    "iVBORw0KGgoAAAANSUhEUgAAAA8AAAASCAYAAACEnoQPAAAAc0lEQVQ4y93Quw2AMAxF0StERSaBfV4XpiOd94FJqKECIUHIp0K4"
    "i5Uj+xn+UZI2SX3O3ybSnyX5WgwwSZokdTUYwANrLEYKv8bIxY8xSvAZoxYHwB2PtgCOZhaujVw8mNlSerAAuCeYmnxbMxcPsWnf"
    "qB2b9CJNtGgJYQAAAABJRU5ErkJggg==";

const char kYearNext[] =
    "iVBORw0KGgoAAAANSUhEUgAAABQAAAASCAYAAABb0P4QAAAAk0lEQVQ4y+WQMQ7CMBAEB4uKvAT+s12oeVjc3X/CS1KHBpCwbN9Z"
    "VIitbGtuvXvwv5K0Szp/y6Tivkqanb+7TKq8LZIWSaeOaZNJjYEZ2Jx6VSbR1/AKDq+DpL0zlIEbsHmMl/CjXoSJGmZgijDHgNnV"
    "zPJzLS7jGV7M7D7CtCpnYHLMqkwt4Tt+ZA2lSsPhir+nB3hAQ+SXTkxCAAAAAElFTkSuQmCC";

const char kBackdrop[] =
    "iVBORw0KGgoAAAANSUhEUgAAAXIAAAC0CAYAAACJ4qcUAAALbklEQVR42u3dX2xTdR/H8U9X2tDNOjc7GI3rcBdzDw4DaghLeJyg"
    "ITN5ojfiBTFGiZJwYWK4wJioVyZGEq9IMNmFzMTEwJVC4t8BiUPGkyy6Z4NsOgKsk6XQJZtuXc2pLc+FgecPbO1Yt1+/3fuVcAHn"
    "9Jzv6eg7p2dnq+/GjRs3BAAwq8L1AACAxSHkAGAcIQcA4wg5ABhHyAHAOEIOAMYRcgAwbtVCVs5kMpqYmND4+LjruYGSEY1GFYlE"
    "FAgEXI+CFcpX6A8EJZNJxeNxhcNh1dfXKxQKqaKCE3qsXLlcTul0WolEQtPT04rFYqqrq3M9FlaggkIej8eVTCbV0tKiqqoq1zMD"
    "JSeVSml4eFh1dXWKxWKuxymKsbExdXZ26ty5c7f+bevWrdq7d68aGhpcj7fijmM+eUN+80z8kUce4a0jMI9MJqOBgYGyODMfGxvT"
    "nj175lz+8ccfm4hguRxHPvNeG8lkMorH42ppaSHiQB6BQEAtLS2Kx+PKZDKux1mUzs7ORS0vFeVyHPnMG/KJiQmFw2EupwAFqqqq"
    "Ujgc1sTEhOtRFuW/L0PczfJSUS7Hkc+8IR8fH1d9fb3rGQFT6uvrubMLyyrvbSehUMj1jIApN18zuVzO9ShYIfKGnFsMgYW5+Zrh"
    "V/1juVBpADCOkAOAcYQcAIwj5ABgHCEHAOMW9NsPAbgzOjioX44cUbi/X6HJyaXdWSSSd5V/bd7s+ikxcRzpmhpNb9qk5ldeUePG"
    "jUuyD0IOlLhsNquegwdVc+yY1rgeBgsWmpxU6PRpTZ0+rcsvvKC/Hzggv99f1H1waQUocTcjDvtqjh1Tz8GDRd8uIQdK2OjgIBEv"
    "MzXHjml0cLCo2yTkQAn75cgR1yNgCRT760rIgRIW7u93PQKWQLi/X9lstmjbI+RACVvyu1PgRGhykpADAP6DkAO4zQbPW9TyUlEu"
    "x5EPIQdwm3+kUotaXirK5TjyIeQAbrMmm9WBycnbzlg3eJ4OTE5qTRGv73Ici8dPdgK4ozXZrPb8/rvrMTiOAnBGDgDGEXIAMI6Q"
    "A4BxhBwAjCPkAGAcIQcA4wg5ABhHyAHAOEIOAMYRcgAwjpADgHGEHACMI+QAYBwhBwDjCDkAGEfIAcA4Qg4AxhFyADCOkAOAcXxm"
    "J1DC/rlvn15++WUFg0HXo6BIPM9TV1eX/lbEbXJGDgDGEXIAMI6QA4BxhBwAjCPkAGAcIQcA4wg5ABhHyAHAOEIOAMYRcgAwjpAD"
    "gHGEHACMI+QAYBwhBwDjCDkAGEfIAcA4Qg4AxhFyADCOkAOAcYQcAIwj5ABgHCEHAOMIOQAYR8gBwDhCDgDGEXIAMI6QA4BxhBwA"
    "jCPkAGAcIQcA41a5HgCAXZ7n6cqVK0okEkomk5qdnZXneQoEAgqFQqqurlZjY6MaGxu1evVq1+OWLUIOoGDZbFbffPON+vr6NDg4"
    "qNHRUeVyubyP8/v92rx5s55++mk9++yzCgaDC953LpfTxYsXdf78eV24cEHnz5/X5cuX59z//v37tXv3btdP2bIg5AAKNj09rXff"
    "fXfBj8tms+rr61NfX5+OHDmit99+W21tbQU99ocfftAnn3yioaEhpdNp109BSeIaOYBlde3aNb3xxhvq7u4uaP3h4WH9+OOPRHwe"
    "hBzAsstms3rvvfd0/fp116OUBUIOYFF8Pp/q6+vV3Nys1tZWNTY2yu/3533czMyMvvjiC9fjlwWukQNYsIceekjt7e3aunWrmpub"
    "b7sjZXZ2Vt99950OHTqkqampObdz5swZvfbaawvadzQaVWtrq1pbW9Xd3a2BgQHXT4dzhBxAwSorK/Xpp5+qpaUl73rPPfecNm7c"
    "qBdffFGe591xvWvXruXd54MPPqhXX31VDz/8sFpbW1VTU3NrWX9/v+unpCQQcgAFCwaDeSP+35qamrRt2zadOnXqjssL+Qbmjh07"
    "tGPHDteHXtK4Rg5gSUUikTmX3X///a7HKwuEHMCSunTp0pzLNm3a5Hq8skDIASyZU6dOqa+v747LfD6fnn/+edcjlgWukQMomkwm"
    "o6mpKY2MjOjbb7/Vl19+Oee6L730kjZs2OB65LJAyAHctZMnT+rNN99c0GNWrVqlvXv3as+ePa7HLxuEHMCyCIVC2rVrl3bt2qV1"
    "69a5HqescI0cwLJIp9P6+uuv9dVXX2l2dtb1OGWFkANYNtevX9fhw4e1e/duXbx40fU4ZYOQA7hrFRUVCgaDt/4U6tdff9W+ffs0"
    "Pj7u+hDKAtfIAdy17du36+zZs7f+nsvlNDU1pUuXLun777/X559/PudllMnJSb3//vs6dOiQ68MwjzNyAEVTUVGh2tpaPf7449q/"
    "f7+OHj2qWCw25/q9vb3z/sAQCkPIASyZdevW6Z133pl3nXPnzrke0zxCDmBJbd68WVVVVXMuHx0ddT2ieYQcwJKb7xuhfITb4hFy"
    "AEvq6tWrmpycnHN5bW2t6xHNI+QACnL27Fl9+OGHC7plMJPJ6IMPPph3nWg06vrQzOP2QwAFSafT+uyzz3T06FE9+uijeuqpp/TY"
    "Y49p/fr1qqj433NCz/PU29urzs5O/fzzz3Nu0+fzqb29fd79JpPJOT/OLZlMzvm4kZERnTx58o7LnnjiCQUCAddPadEQcgALksvl"
    "1NfXd+vX065evVpr167VvffeK5/Pp99++01Xr17Vn3/+mXdb27Zt09q1a+dd58KFCwv+xVySdOLECZ04ceKOy7q7u3Xfffe5fiqL"
    "hpADWJQ//vjjru48CYfDeuutt1yPXxa4Rg5g2dXW1uqjjz7SmjVrXI9SFjgjB7BsfD6fOjo69PrrrxPxIiLkAArS3t6uw4cP68yZ"
    "M/rpp580MjJS0HVwn8+n9evXa/v27ero6FBTU5PrQyk7hBxAQVatWqUtW7Zoy5Ytkv66M+XKlStKJBJKJpNKpVLyPE/BYFCVlZW6"
    "55579MADD6ipqUmVlZV3vd8nn3xyzs/9xF8IOYC7EgwG1dzcrObmZtejrHh8sxMAjCPkAGAcIQcA4wg5ABhHyAHAOEIOAMYRcgAw"
    "jpADgHGEHACMI+QAYBwhBwDjCDlQ4jzPcz0Ciujm19Pv9xdtm4QcKGHV1dUaGxtzPQaKaGxsTNXV1YQcWCna2trU09PDWXmZ8DxP"
    "PT09amtrK+p2CTlQwmKxmBoaGnT8+HFibpzneTp+/LgaGhoUi8WKum1CDpS4nTt3qqqqSl1dXRoaGtLMzAxRN8LzPM3MzGhoaEhd"
    "XV2qqqrSzp07i74fPlgCKHF+v1/PPPOM4vG4ent71dPT43okLFB1dbU6OjqKfiZ+EyEHjIjFYrdCwBm5HcFgcMn3QcgBg5YjDrCD"
    "a+QAYBwhBwDjCDkAGEfIAcA4Qg4AxhFyADCOkAOAcYQcAIwj5ABgHCEHAOMIOQAYR8gBwDhCDgDGEXIAMI6QA4BxhBwAjCPkAGAc"
    "IQcA4wg5ABhHyAHAOEIOAMYRcgAwjpADgHGEHACMI+QAYBwhBwDjCDkAGEfIAcC4vCHP5XKuZwRMufma8fl8rkfBCpE35Ol02vWM"
    "gCk3XzMVFbzhxfKY939aNBpVIpFwPSNgSiKRUDQadT0GVpB5Qx6JRDQ9Pa1UKuV6TsCEVCql6elpRSIR16NgBZk35IFAQLFYTMPD"
    "w8pkMq5nBUpaJpPR8PCwYrGYAoGA63GwguS9iFdXV6e6ujoNDAxwZg7MIZVKaWBg4NbrBVhOvhs3btwoZMVkMql4PK5wOKz6+nqF"
    "QiFVVFTI7/e7PgZg2WWzWeVyOaXTaSUSCU1PTysWixFxOFFwyKW/3jpOTExofHzc9dxAyYhGo4pEIlxOgTMLCvn/y2azrucHnOHd"
    "KErFokIOAHCPn1gAAOMIOQAYR8gBwDhCDgDGEXIAMI6QA4Bx/wYO8jnu6eN8xQAAAABJRU5ErkJggg==";

// The leading comma makes entry 0 empty, so that after the split Monday is entry 1 and Sunday
// entry 7.
const char kDayNames[] = ",Lun,Mar,Mer,Jeu,Ven,Sam,Dim";
// Entry 0 is a placeholder here too, so that the month number 1 to 12 is the index into the split
// list.
const char kMonthNames[] = "\"\",\"Janvier\",\"F\u00e9vrier\",\"Mars\",\"Avril\",\"Mai\",\"Juin\",\"Juillet\","
                           "\"Ao\u00fbt\",\"Septembre\",\"Octobre\",\"Novembre\",\"D\u00e9cembre\"";

// An index is 12 * (year - 1980) + month - 1, so 0 is January 1980 and 600 / 12 + 1980 gives 2030.
// The scroll bar's range and the limits in Navigate and LC_KeyDown all rest on it.
constexpr int kLastMonthIndex = 600;  // January 2030

QFont pixelFont(const QFont &base, int pixels, bool bold)
{
    QFont font = base;
    // Qt refuses a pixel size of zero or less, so 0 stands for keeping the base font's size, as
    // the picked-date caption does.
    if (pixels > 0)
        font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QLabel *centredLabel(QWidget *parent, const char *name, const QString &text, const QRect &place, int pixels,
                     bool bold)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps Qt from reading a translated name as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(pixelFont(label->font(), pixels, bold));
    QPalette palette = label->palette();
    // Black is set outright because the labels lie on a fixed picture, where a light text colour
    // from a dark desktop theme could be hard to read. The day labels replace it afterwards.
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

}  // namespace

// ---- pictures with handlers ----

ccDate::Canvas::Canvas(QWidget *parent)
    : QWidget(parent)
{
    // Pictures start outside the tab order; PlaceFocusCell later opens it for a single day cell.
    setFocusPolicy(Qt::NoFocus);
}

void ccDate::Canvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!Backdrop.isNull())
        painter.drawImage(0, 0, Backdrop);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height,
        // hence -2 against 1. In a cell 30 wide the frame covers pixels 1 to 28 and leaves one
        // free on either side.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ccDate::Canvas::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, so it is masked out before the test for no
    // modifiers. A key with Shift or Ctrl, or one the handler does not use, is ignored and so
    // passes on to the parent widget.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(mods == Qt::NoModifier && KeyDown && KeyDown(this, event->key())))
        event->ignore();
}

void ccDate::Canvas::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The dotted frame in paintEvent depends on the focus, so gaining it needs a repaint, and
    // losing it does as well.
    update();
}

void ccDate::Canvas::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ccDate::Canvas::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // The handler's result says whether it used the press. Without a handler, or with false, the
    // event goes on to the parent.
    if (!(MouseDown && MouseDown(this, at.x(), at.y())))
        event->ignore();
}

void ccDate::Canvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is a press like the first.
    const QPoint at = event->position().toPoint();
    if (MouseDown)
        MouseDown(this, at.x(), at.y());
    // Runs after the press handler, so that for a day cell PickedDate has been updated before
    // LC_DoubleClick emits it.
    if (DoubleClick)
        DoubleClick(this, at.x(), at.y());
}

ccDate::LC::LC(QWidget *parent, int index)
    : Canvas(parent)
    , m_index(index)
{
}

QString ccDate::LC::daylangage(const QString &language)
{
    // Same default text as ccDate::daylangage but looked up under a key of its own; monthlangage
    // below is paired in the same way.
    return Localization::Lookup(QStringLiteral("ccDate.LC.daylangage"), QString::fromUtf8(kDayNames), language);
}

QString ccDate::LC::monthlangage(const QString &language)
{
    return Localization::Lookup(QStringLiteral("ccDate.LC.monthlangage"), QString::fromUtf8(kMonthNames), language);
}

// ---- the calendar ----

QString ccDate::daylangage(const QString &language)
{
    return Localization::Lookup(QStringLiteral("ccDate.daylangage"), QString::fromUtf8(kDayNames), language);
}

QString ccDate::monthlangage(const QString &language)
{
    return Localization::Lookup(QStringLiteral("ccDate.monthlangage"), QString::fromUtf8(kMonthNames), language);
}

ccDate::ccDate(QWidget *parent)
    : QWidget(parent)
    , Days(8)
    , months(13)
{
    // A widget that is not yet shown gets its resize event later, before it appears, so
    // resizeEvent finds m_lblDate already built. CreateControls must come before Event_Open, which
    // writes into the day labels.
    resize(222, 201);
    setFocusPolicy(Qt::NoFocus);
    CreateControls();
    Event_Open();
}

void ccDate::CreateControls()
{
    m_lblMonth = centredLabel(this, "lblMonth", QStringLiteral("Month"), QRect(120, 8, 90, 18), 10, true);
    static const char *const dayNames[] = { "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam", "Dim" };
    static const char *const dayLabels[] = { "lblday1", "lblday2", "lblday3", "lblday4", "lblday5", "lblday6",
                                             "lblday7" };
    // Monday to Friday green, Saturday orange, Sunday red.
    static const QRgb dayColors[] = { 0x00CC33, 0x00CC33, 0x00CC33, 0x00CC33, 0x00CC33, 0xFF6600, 0xFF0000 };
    for (int n = 0; n < 7; ++n) {
        m_lblday[n] = centredLabel(this, dayLabels[n], QLatin1String(dayNames[n]), QRect(9 + 29 * n, 22, 30, 22), 9,
                                   false);
        QPalette palette = m_lblday[n]->palette();
        // QColor built from a QRgb ignores the alpha byte, so these values without one still give
        // opaque text.
        palette.setColor(QPalette::WindowText, QColor(dayColors[n]));
        m_lblday[n]->setPalette(palette);
    }

    struct Nav {
        const char *name;
        QRect place;
        const char *picture;
        int months;
        bool today;
    };
    const Nav navs[] = {
        { "lblYear_Prev", QRect(9, 8, 20, 18), kYearPrev, -12, false },
        { "lblMonth_Prev", QRect(28, 8, 15, 18), kMonthPrev, -1, false },
        { "lblToday", QRect(42, 8, 20, 18), kToday, 0, true },
        { "lblMonth_Next", QRect(61, 8, 15, 18), kMonthNext, 1, false },
        { "lblYaer_Next", QRect(75, 8, 20, 18), kYearNext, 12, false },
    };
    for (int i = 0; i < 5; ++i) {
        const Nav &nav = navs[i];
        m_nav[i] = new Canvas(this);
        m_nav[i]->setObjectName(QLatin1String(nav.name));
        m_nav[i]->setGeometry(nav.place);
        m_nav[i]->Backdrop = getPicture(nav.picture);
        // Step and flag are copied out because the handler outlives this function and its local
        // table.
        const int step = nav.months;
        const bool today = nav.today;
        m_nav[i]->MouseDown = [this, step, today](Canvas *, int, int) { return Navigate(step, today); };
    }

    // Column by column from the right, each from the top (the tab order).
    for (int column = 6; column >= 0; --column) {
        for (int row = 0; row < 6; ++row) {
            // The index runs row by row although the cells are created column by column, so row 2,
            // column 3 is cell 17. Index order is what the drawing and the month limits use.
            const int index = 7 * row + column;
            LC *cell = new LC(this, index);
            cell->setObjectName(QStringLiteral("LC"));
            // Cells are 30 by 22 but stand 29 and 21 apart, so neighbours share a one-pixel edge.
            // RenderCell paints pictures of exactly this size.
            cell->setGeometry(8 + 29 * column, 44 + 21 * row, 30, 22);
            // A Canvas passes itself to its handlers, and these are installed on LC objects, so
            // the cast down holds.
            cell->MouseDown = [this](Canvas *c, int, int) { return LC_MouseDown(static_cast<LC *>(c)); };
            cell->DoubleClick = [this](Canvas *c, int, int) { LC_DoubleClick(static_cast<LC *>(c)); };
            cell->KeyDown = [this](Canvas *c, int key) { return LC_KeyDown(static_cast<LC *>(c), key); };
            m_cells[index] = cell;
        }
    }

    // The bar stays hidden and serves as the holder of the month index: its range clamps the
    // value, and its signal triggers the redraw.
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("ScrollBar1"));
    m_scroll->setGeometry(9, 214, 204, 15);
    m_scroll->setRange(0, kLastMonthIndex);
    m_scroll->setValue(0);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(20);
    m_scroll->setTracking(true);
    m_scroll->hide();
    connect(m_scroll, &QScrollBar::valueChanged, this, &ccDate::ScrollBar1_ValueChanged);

    m_lblDate = centredLabel(this, "lblDate", QStringLiteral("Sans_titre"), QRect(0, 177, 222, 24), 0, false);
}

void ccDate::Event_Open()
{
    // Replaces the placeholder lists from the constructor. Later reads use value(), which gives an
    // empty string where a translated list is too short.
    months = monthlangage().split(QLatin1Char(','));
    Days = daylangage().split(QLatin1Char(','));
    for (int n = 1; n <= 7; ++n)
        m_lblday[n - 1]->setText(Days.value(n));
    m_backdrop = getPicture(kBackdrop);
}

QImage ccDate::getPicture(const char *base64)
{
    // Data that does not decode gives a null image, which Canvas::paintEvent leaves undrawn.
    return QImage::fromData(QByteArray::fromBase64(QByteArray(base64)), "PNG");
}

void ccDate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_backdrop);
}

void ccDate::resizeEvent(QResizeEvent *)
{
    // The picked-date caption alone follows the width.
    m_lblDate->setGeometry(0, 177, width(), 24);
}

bool ccDate::Navigate(int step, bool toToday)
{
    const int index = m_scroll->value();
    if (toToday) {
        const Date today = Date::Now();
        // March 2024 gives 12 * 44 + 3 - 1 = 530, and a day after January 2030 stops at the last
        // month. This moves the view; PickedDate stays as it was.
        m_scroll->setValue(std::min(12 * (today.Year() - 1980) + today.Month() - 1, kLastMonthIndex));
    } else if (step < 0 && index > 0) {
        // A year step near an end stops at the end: from index 5 a step of -12 gives 0, and from
        // 595 a step of 12 gives 600.
        m_scroll->setValue(std::max(index + step, 0));
    } else if (step > 0 && index < kLastMonthIndex) {
        m_scroll->setValue(std::min(index + step, kLastMonthIndex));
    }
    return true;
}

void ccDate::DidShow()
{
    // All three dates must exist before setValue, because its signal draws at once and the drawing
    // returns early while one is missing.
    DateDuJour = std::make_shared<Date>(Date::Now());
    // PickedDate shares the host's object when OpenDate is set, so later picks change that object
    // in place. OpenDate is then cleared and counts for one showing; the next one without it
    // starts from today.
    PickedDate = OpenDate ? OpenDate : std::make_shared<Date>(Date::Now());
    now = std::make_shared<Date>(Date::Now());
    OpenDate.reset();
    // 23761 is 1980 * 12 + 1, which makes January 1980 index 0. The bar clamps a date outside its
    // range to the nearest end.
    m_scroll->setValue(PickedDate->Month() + PickedDate->Year() * 12 - 23761);
    PickedDay = PickedDate->Day();
    PickedMonth = PickedDate->Month();
    PickedYear = PickedDate->Year();
    // setValue sends no signal when the index is unchanged, and when it does the day fields still
    // hold old values, so the calendar is drawn here once more.
    CalendarPicker_draw_Select_Canvas();
}

void ccDate::ScrollBar1_ValueChanged()
{
    CalendarPicker_draw_Select_Canvas();
}

bool ccDate::LC_MouseDown(LC *cell)
{
    // Cells have no name until the first drawing, so a press before that is left unhandled.
    if (cell->Name.isEmpty() || !PickedDate)
        return false;
    PickedDay = int(Val(cell->Name));
    Date &picked = *PickedDate;
    // All parts at once: one at a time, a day past the end of the month
    // would roll into the next month before the month is set.
    picked.Set(PickedYear, PickedMonth, PickedDay, picked.Hour(), picked.Minute(), picked.Second());
    // A grey cell before the first of the month belongs to the month before, which for January is
    // December of the previous year. Moving the scroll bar then redraws the calendar around the
    // new date.
    if (cell->Index() < PreviousMonth) {
        const int month = PickedMonth == 1 ? 12 : PickedMonth - 1;
        const int year = PickedMonth == 1 ? PickedYear - 1 : PickedYear;
        picked.Set(year, month, PickedDay, picked.Hour(), picked.Minute(), picked.Second());
        if (m_scroll->value() > 0)
            m_scroll->setValue(m_scroll->value() - 1);
    } else if (cell->Index() > NextMonth) {
        const int month = PickedMonth == 12 ? 1 : PickedMonth + 1;
        const int year = PickedMonth == 12 ? PickedYear + 1 : PickedYear;
        picked.Set(year, month, PickedDay, picked.Hour(), picked.Minute(), picked.Second());
        if (m_scroll->value() < kLastMonthIndex)
            m_scroll->setValue(m_scroll->value() + 1);
    } else {
        // The month stays the same, so no scroll signal will come and the redraw is called
        // directly.
        CalendarPicker_draw_Select_Canvas();
    }
    return true;
}

bool ccDate::LC_KeyDown(LC *cell, int key)
{
    static const struct {
        int key, days, months;
    } steps[] = { { Qt::Key_Left, -1, 0 }, { Qt::Key_Right, 1, 0 }, { Qt::Key_Up, -7, 0 },
        { Qt::Key_Down, 7, 0 }, { Qt::Key_PageUp, 0, -1 }, { Qt::Key_PageDown, 0, 1 } };
    const auto step
        = std::find_if(std::begin(steps), std::end(steps), [key](const auto &s) { return s.key == key; });
    if (step == std::end(steps))
        return false;
    const int days = step->days, months = step->months;
    if (cell->Name.isEmpty() || !PickedDate)
        return false;
    // From the day the cell shows in the shown month; a month away keeps the
    // day where that month has it, else takes its last.
    const int day = int(Val(cell->Name));
    // Day arithmetic relies on Date rolling over: the right arrow on 31 January asks for day 32
    // and lands on 1 February.
    Date target(PickedYear, PickedMonth + months, day + days);
    if (months != 0) {
        // Day 0 of the month after the target is the target month's last day. Page Down on 31
        // January 2023 takes day 0 of March, 28 February, and min(31, 28) picks the 28th.
        const Date lastOfMonth(PickedYear, PickedMonth + months + 1, 0);
        target = Date(lastOfMonth.Year(), lastOfMonth.Month(), std::min(day, lastOfMonth.Day()));
    }
    const int index = 12 * (target.Year() - 1980) + target.Month() - 1;
    // The calendar shows no month beyond its ends.
    if (index < 0 || index > kLastMonthIndex)
        return true;
    Date &picked = *PickedDate;
    picked.Set(target.Year(), target.Month(), target.Day(), picked.Hour(), picked.Minute(), picked.Second());
    // Set before the scroll bar moves, because the redraw it triggers places the focus cell by
    // PickedDay.
    PickedDay = target.Day();
    if (m_scroll->value() == index)
        CalendarPicker_draw_Select_Canvas();
    else
        m_scroll->setValue(index);
    return true;
}

void ccDate::PlaceFocusCell(int firstDayCell, int lastDayCell)
{
    // A kept day that the shown month lacks falls on its last cell: with the first day in cell 2
    // and 30 days, day 31 would be cell 32 and is held at 31.
    LC *cell = m_cells[std::clamp(firstDayCell + PickedDay - 1, firstDayCell, lastDayCell)];
    if (cell == m_focusCell)
        return;
    // The new cell becomes a tab stop and takes over the focus before the old one leaves the tab
    // order, so the arrow keys go on from the new day. Focus moves just when the old cell had it;
    // a redraw takes it from no other widget.
    const bool focused = m_focusCell && m_focusCell->hasFocus();
    cell->setFocusPolicy(Qt::TabFocus);
    if (focused)
        cell->setFocus(Qt::OtherFocusReason);
    if (m_focusCell)
        m_focusCell->setFocusPolicy(Qt::NoFocus);
    m_focusCell = cell;
}

void ccDate::LC_DoubleClick(LC *)
{
    meclose = true;
    emit NewDate(PickedDate);
}

void ccDate::RenderCell(LC *cell, const QColor &color, bool bold)
{
    QImage picture(30, 22, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(color);
    const QFont font = pixelFont(this->font(), 10, bold);
    painter.setFont(font);
    const int width = QFontMetrics(font).horizontalAdvance(cell->Name);
    // Centred by the measured width, with the half pixel cut off: a text 11 wide starts at x 9.
    // The y of 17 is the baseline, not the top of the text.
    painter.drawText(QPointF(int((30 - width) / 2.0), 17), cell->Name);
    // Drawing is ended before the image is handed to the cell, so no painter is still active on it
    // when it is copied.
    painter.end();
    cell->Backdrop = picture;
    cell->update();
}

void ccDate::CalendarPicker_draw_Select_Canvas()
{
    // Nothing to show before the host has opened the calendar.
    if (!PickedDate || !DateDuJour || !now)
        return;
    const int keptDay = PickedDay;
    for (LC *cell : m_cells)
        cell->Name.clear();
    const int v = m_scroll->value();
    // The reverse of the index formula: 530 gives 530 % 12 + 1 = 3 and 530 / 12 + 1980 = 2024,
    // March 2024.
    const int m = v % 12 + 1;
    const int y = v / 12 + 1980;
    // The day goes to 1 first, since a 31 left from the last drawing would roll over when a
    // shorter month is set.
    now->SetDay(1);
    now->SetMonth(m);
    now->SetYear(y);
    m_lblMonth->setText(months.value(m) + QLatin1Char(' ') + QString::number(y));

    // DayOfWeek counts Sunday as 1, while column 0 is Monday, so Sunday becomes 6 and the others
    // drop by 2. February 2024 starts on a Thursday, 5, so f is 3: three cells stand before its
    // first day.
    const int f = now->DayOfWeek() == 1 ? 6 : now->DayOfWeek() - 2;
    const Date &today = *DateDuJour;
    const Date &picked = *PickedDate;
    // Today is bold red unless it is also the picked day, in which case the blue of the picked day
    // wins.
    const bool todayIsPicked =
        picked.Day() == today.Day() && picked.Month() == today.Month() && picked.Year() == today.Year();
    int last = f;
    for (int d = 1;; ++d) {
        LC *cell = m_cells[f + d - 1];
        cell->Name = QString::number(d);
        if (d == today.Day() && m == today.Month() && y == today.Year() && !todayIsPicked)
            RenderCell(cell, QColor(0xFF, 0x00, 0x00), true);
        else if (d == picked.Day() && m == picked.Month() && y == picked.Year())
            RenderCell(cell, QColor(0x00, 0x00, 0xFF), true);
        else
            RenderCell(cell, Qt::black, false);
        cell->Enabled = true;
        last = f + d - 1;
        // The month's length is found by stepping on until the day rolls back to 1. With f at most
        // 6 and 31 days the highest cell is 36, inside the 42.
        now->SetDay(now->Day() + 1);
        if (now->Day() == 1)
            break;
    }

    const QColor grey(0xCC, 0xCC, 0xCC);
    // First cell of the shown month; LC_MouseDown takes lower indexes as the month before. It goes
    // by index and does not look at Enabled, so the grey cells can still be picked.
    PreviousMonth = f;
    if (f > 0) {
        Date previous(y, m, 1);
        // Day 0 rolls back to the last day of the month before, and the loop fills from the cell
        // before the first towards cell 0. For February 2024 cells 2, 1 and 0 get 31, 30 and 29. A
        // month that starts on Monday has no such cells.
        previous.SetDay(0);
        const int n = previous.Day();
        for (int i = f - 1, day = n; i >= 0; --i, --day) {
            m_cells[i]->Name = QString::number(day);
            RenderCell(m_cells[i], grey, false);
            m_cells[i]->Enabled = false;
        }
    }
    // Last cell of the shown month; higher indexes belong to the next one. February 2024 ends in
    // cell 31, so cells 32 to 41 show days 1 to 10.
    NextMonth = last;
    for (int i = last + 1, day = 1; i < 42; ++i, ++day) {
        m_cells[i]->Name = QString::number(day);
        RenderCell(m_cells[i], grey, false);
        m_cells[i]->Enabled = false;
    }

    PickedDay = keptDay;
    // These two now name the month on show, even when PickedDate lies in another. LC_MouseDown and
    // LC_KeyDown combine them with the day in a cell, so they must be renewed at every drawing.
    PickedMonth = m;
    PickedYear = y;
    PlaceFocusCell(f, last);
    // The counting loop left this date on the first of the following month, so it is brought back
    // before the caption is made. The caption text comes from it and not from PickedDate.
    now->SetDay(1);
    now->SetMonth(m);
    now->SetYear(y);
    now->SetDay(PickedDay);
    now->SetMonth(m);
    now->SetYear(y);
    m_lblDate->setText(now->ShortDate());
}
