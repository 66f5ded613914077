/*
 * Lets the user edit a date condition, with or without a time of day, within optional limits. Load
 * works out a starting date from the stored value, the minimum or the current time, parses the
 * limits and opens the calendar on that start. From then on the calendar's PickedDate object holds
 * the answer. Save and Validate both fetch it through chosen(), which first copies the time
 * picker's hour and minute into it when the row has a time, so Load must run before either of
 * them.
 */
#include "reports/params/ccDynamicDateTime.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/model/mStrings.h"
#include "reports/params/ccTime.h"

#include <QLabel>

ccDynamicDateTime::ccDynamicDateTime()
    : ccDynamicRow(450, 218)
{
    m_prompt = MakePrompt(5, 1, 443, 20);
    m_date = new ccDate(this);
    m_date->setObjectName(QStringLiteral("ccDate1"));
    m_date->setGeometry(2, 20, 222, 199);
    m_time = new ccTime(this);
    m_time->setObjectName(QStringLiteral("ccTime1"));
    m_time->setGeometry(226, 20, 224, 89);
    m_instructions = new QLabel(this);
    m_instructions->setTextFormat(Qt::PlainText);
    m_instructions->setObjectName(QStringLiteral("lblInstructions"));
    m_instructions->setGeometry(226, 123, 206, 60);
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = m_instructions->font();
    small.setPixelSize(10);
    m_instructions->setFont(small);
    Lock(m_prompt, true);
    Lock(m_date, false);
    Lock(m_time, false);
    Lock(m_instructions, true, true);
}

bool ccDynamicDateTime::isDateOnly() const
{
    return TextEquals(sType, QStringLiteral("Date"));
}

void ccDynamicDateTime::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                             const DID_UdadezodEro::DBWrapperRef &)
{
    QStringList lines;
    moQueryCondition = condition;
    DID_UdadezodEro::QueryCondition &c = Condition();
    m_prompt->setText(c.sUserLabel);
    // isDateOnly() reads sType, so the type has to be stored before the next line asks.
    sType = DataTypeOf(c);
    const bool dateOnly = isDateOnly();

    // An empty stored value counts as none: the row starts from the minimum
    // or from now.
    const bool hasValue = !c.Tag.IsNil() && !(c.Tag.IsText() && c.Tag.StringValue().isEmpty());
    std::optional<Date> start;
    if (hasValue) {
        try {
            start = c.Tag.DateValue();
        } catch (const TypeMismatchException &) {
            start = Date::Now();
        }
    }
    // Parses one limit in the form that fits the row's type. A date-only limit is then widened to
    // its whole day, 00:00:00 for a minimum and 23:59:59 for a maximum. With a maximum of 10 May,
    // a pick of 10 May that still carries the time 15:30 therefore passes the comparison in
    // Validate.
    const auto limit = [&](const QString &text, bool isMax) {
        Date d = Date::Now();
        const bool read = dateOnly ? d.SetSQLDate(text) : d.SetSQLDateTime(text);
        if (!read) {
            if (dateOnly)
                throw TypeMismatchException(isMax ? mStrings::The_Max_Value_Not_Recognized_Date_Format()
                                                  : mStrings::The_Min_Value_Not_Recognized_Date_Format());
            throw TypeMismatchException(isMax ? mStrings::The_Max_Value_Not_Recognized_DateTime_Format()
                                              : mStrings::The_Min_Value_Not_Recognized_DateTime_Format());
        }
        if (dateOnly) {
            d.SetHour(isMax ? 23 : 0);
            d.SetMinute(isMax ? 59 : 0);
            d.SetSecond(isMax ? 59 : 0);
        }
        return d;
    };
    // Without a usable stored value the minimum is parsed here for the start and again below for
    // dtmMinDate. The two stay separate because a date-only start gets the current time of day,
    // while the limit must keep its midnight.
    if (!start) {
        start = c.sMin.isEmpty() ? Date::Now() : limit(c.sMin, false);
        if (dateOnly && !c.sMin.isEmpty()) {
            // Only the day comes from the minimum; the time stays now's.
            const Date nowDate = Date::Now();
            start->Set(start->Year(), start->Month(), start->Day(), nowDate.Hour(), nowDate.Minute(),
                       nowDate.Second());
        }
    }

    m_date->setVisible(true);
    m_time->setVisible(!dateOnly);
    // The calendar changes this object in place on every pick, so it gets a copy of its own.
    // OpenDate must be set before DidShow() below, which would otherwise open on today.
    m_date->OpenDate = std::make_shared<Date>(*start);
    if (!dateOnly)
        m_time->SetTime(start->Hour(), start->Minute(), false);

    // Limits from an earlier Load must not outlive it when the new condition has none.
    dtmMinDate.reset();
    dtmMaxDate.reset();
    if (!c.sMin.isEmpty()) {
        dtmMinDate = limit(c.sMin, false);
        lines << mStrings::Min_Value() + QLatin1Char(' ') + dtmMinDate->SQLDateTime();
    }
    if (!c.sMax.isEmpty()) {
        dtmMaxDate = limit(c.sMax, true);
        lines << mStrings::Max_Value() + QLatin1Char(' ') + dtmMaxDate->SQLDateTime();
    }
    m_date->DidShow();
    // With both limits the two texts are separated by a comma; with neither, the label is emptied.
    m_instructions->setText(lines.join(QStringLiteral(", ")));
}

Date &ccDynamicDateTime::chosen()
{
    // PickedDate stays null until Load has opened the calendar, so a call before that ends here.
    if (!m_date->PickedDate)
        throw NilObjectException(QStringLiteral("The date row has no picked date"));
    // This refers to the calendar's own date, not a copy, so the hour and minute set below remain
    // in it after the call.
    Date &picked = *m_date->PickedDate;
    if (!isDateOnly()) {
        qint64 hour = 0, minute = 0;
        m_time->GetTime(hour, minute);
        picked.SetHour(int(hour));
        picked.SetMinute(int(minute));
    }
    return picked;
}

void ccDynamicDateTime::Save()
{
    DID_UdadezodEro::QueryCondition &c = Condition();
    const Date &value = chosen();
    if (isDateOnly()) {
        c.Tag = value.SQLDate();
        c.TagHumanReadable = value.SQLDate();
    } else {
        c.Tag = value;
        c.TagHumanReadable = value.ShortDate() + QLatin1Char(' ') + value.ShortTime();
    }
}

bool ccDynamicDateTime::Validate()
{
    SetbError(false);
    const DID_UdadezodEro::QueryCondition &c = Condition();
    const Date &value = chosen();
    // Both limits are inclusive: a value equal to the minimum or the maximum passes, and only one
    // strictly outside is refused. An unset limit is skipped.
    if (dtmMinDate && dtmMinDate->TotalSeconds() > value.TotalSeconds()) {
        // The message quotes the limit as the condition spells it, not the parsed and possibly
        // widened date.
        Refuse(mStrings::The_value_entered_is_less_than_the_minimum_value().replace(QStringLiteral("%1"), c.sMin));
        return false;
    }
    if (dtmMaxDate && value.TotalSeconds() > dtmMaxDate->TotalSeconds()) {
        Refuse(mStrings::The_value_entered_is_greater_than_the_minimum_value().replace(QStringLiteral("%1"), c.sMax));
        return false;
    }
    return true;
}
