/*
 * Lets the user pick a time from hour, minute and AM/PM lists, in 12-hour or 24-hour form. SetTime
 * fills the hour list for the chosen form and selects the rows. A change in one of the lists leads
 * to UpdateTime, which recomputes the stored hour and minute, rewrites the time label and emits
 * NewTime. The stored hour counts from 0 to 23 in both forms.
 */
#include "reports/params/ccTime.h"

#include "platform/Text.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &place)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

QComboBox *popup(QWidget *parent, const char *name, const QRect &place)
{
    auto *p = new QComboBox(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(place);
    return p;
}

// A row's text as the number it reads as, truncated; no row reads as 0.
qint64 rowNumber(const QComboBox *list)
{
    // Reads the visible text, not the row's tag: the 12-hour row "12" gives 12 here although its
    // tag is 0.
    return qint64(Val(list->currentText()));
}

}  // namespace

ccTime::ccTime(QWidget *parent)
    : QWidget(parent)
{
    resize(224, 89);
    setFocusPolicy(Qt::NoFocus);
    m_label1 = label(this, "Label1", QStringLiteral("Hours"), QRect(7, 7, 68, 20));
    m_hour = popup(this, "pmHour", QRect(7, 31, 55, 20));
    connect(m_hour, &QComboBox::currentIndexChanged, this, &ccTime::pmHour_Change);
    m_label2 = label(this, "Label2", QStringLiteral("Minutes"), QRect(87, 7, 70, 20));
    m_minutes = popup(this, "pmMinutes", QRect(87, 31, 55, 20));
    // UpdateTime writes to the time label, which is created last. Until then no list may report a
    // change, so the minutes are filled before their signal is connected and the AM/PM list is
    // filled with its signals blocked.
    pmMinutes_Open();
    connect(m_minutes, &QComboBox::currentIndexChanged, this, &ccTime::pmMinutes_Change);
    m_lblAMPM = label(this, "lblAMPM", QStringLiteral("AM/PM"), QRect(161, 7, 55, 20));
    m_ampm = popup(this, "pmAMPM", QRect(161, 31, 55, 20));
    connect(m_ampm, &QComboBox::currentIndexChanged, this, &ccTime::pmAMPM_Change);
    pmAMPM_Open();
    m_time = label(this, "lblTime", QStringLiteral("*"), QRect(0, 63, 224, 20));
    m_time->setAlignment(Qt::AlignCenter);
}

void ccTime::pmMinutes_Open()
{
    const QSignalBlocker quiet(m_minutes);
    m_minutes->clear();
    for (int i = 0; i < 60; ++i)
        AddRowAndTag(m_minutes, QString::number(i), qint64(i));
}

void ccTime::pmAMPM_Open()
{
    // Filling the list is not a choice: no time is worked out yet.
    const QSignalBlocker quiet(m_ampm);
    m_ampm->clear();
    m_ampm->addItem(QStringLiteral("AM"));
    m_ampm->addItem(QStringLiteral("PM"));
    m_ampm->setCurrentIndex(-1);
}

void ccTime::pmHour_Change()
{
    UpdateTime();
}

void ccTime::pmMinutes_Change()
{
    UpdateTime();
}

void ccTime::pmAMPM_Change()
{
    UpdateTime();
}

void ccTime::LoadHours()
{
    {
        // Emptying the list before the new time is chosen is not a choice.
        const QSignalBlocker quiet(m_hour);
        m_hour->clear();
    }
    if (m_is24Hour) {
        m_ampm->setVisible(false);
        m_lblAMPM->setEnabled(false);
        for (int i = 0; i < 24; ++i)
            AddRowAndTag(m_hour, QString::number(i), qint64(i));
    } else {
        m_ampm->setVisible(true);
        m_lblAMPM->setEnabled(true);
        // Twelve leads the list with tag 0, because 12 AM is hour 0 and 12 PM is hour 0 of the
        // second half of the day.
        AddRowAndTag(m_hour, QStringLiteral("12"), qint64(0));
        for (int i = 1; i < 12; ++i)
            AddRowAndTag(m_hour, QString::number(i), qint64(i));
    }
}

void ccTime::SetTime(qint64 hour, qint64 minute, bool is24Hour)
{
    m_is24Hour = is24Hour;
    LoadHours();
    // Stored after LoadHours because a selection change while the hours are filled runs
    // UpdateTime, which overwrites these fields.
    m_iHour = hour;
    m_iMinute = minute;
    if (m_is24Hour) {
        SetFromTag(m_hour, hour);
    } else {
        // Hour 15 selects the row tagged 3 and then PM. The lists change one after another, so
        // NewTime can be emitted with a passing value before the final one.
        SetFromTag(m_hour, hour >= 12 ? hour - 12 : hour);
        m_ampm->setCurrentIndex(hour < 12 ? 0 : 1);
    }
    SetFromTag(m_minutes, minute);
}

void ccTime::GetTime(qint64 &hour, qint64 &minute) const
{
    minute = m_iMinute;
    if (m_is24Hour)
        hour = m_iHour;
    else if (m_ampm->currentIndex() == 0 && m_iHour > 12)
        hour = m_iHour - 12;
    else
        hour = m_iHour;
}

void ccTime::UpdateTime()
{
    // A list without a selection leaves its stored part as it was.
    if (m_hour->currentIndex() >= 0) {
        qint64 h = rowNumber(m_hour);
        if (m_is24Hour) {
            m_iHour = h;
        } else {
            // Row "12" becomes 0 before the half-day is added: 12 AM gives 0, 12 PM gives 12 and 3
            // PM gives 15. An AM/PM list with no selection counts as PM.
            if (h > 11)
                h -= 12;
            m_iHour = m_ampm->currentIndex() == 0 ? h : h + 12;
        }
    }
    if (m_minutes->currentIndex() >= 0)
        m_iMinute = rowNumber(m_minutes);
    const auto twoDigits = [](const QComboBox *list) {
        // Pads to two digits, so 9 hours and 5 minutes read "09:05". A list without a selection
        // shows "00".
        return QStringLiteral("%1").arg(rowNumber(list), 2, 10, QLatin1Char('0'));
    };
    QString text = twoDigits(m_hour) + QLatin1Char(':') + twoDigits(m_minutes);
    if (!m_is24Hour)
        text += QLatin1Char(' ') + m_ampm->currentText();
    m_time->setText(text);
    emit NewTime(m_iHour, m_iMinute);
}
