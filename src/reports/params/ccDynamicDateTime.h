#pragma once

#include "reports/params/ccDate.h"
#include "reports/params/ccDynamicRow.h"

#include <optional>

class QLabel;
class ccTime;

// The row for a date ("Date": the calendar alone) or a date and time
// ("DateTime", "Timestamp": the calendar and the time picker, 12-hour).
// Limits come from the condition's sMin and sMax as SQL texts; a "Date"
// limit covers its whole day. A date is saved as SQL date text, a date and
// time as a date value.
class ccDynamicDateTime : public ccDynamicRow {
    Q_OBJECT
public:
    ccDynamicDateTime();

    QLabel *lblPrompt() const { return m_prompt; }
    ccDate *ccDate1() const { return m_date; }
    ccTime *ccTime1() const { return m_time; }
    QLabel *lblInstructions() const { return m_instructions; }

    // An unreadable limit (not in its SQL form) raises TypeMismatchException
    // naming the limit; an unreadable stored value starts the row on now.
    void Load(const DID_UdadezodEro::QueryConditionRef &condition,
              const DID_UdadezodEro::DBWrapperRef &connection) override;
    void Save() override;
    bool Validate() override;

    std::optional<Date> dtmMaxDate;
    std::optional<Date> dtmMinDate;

private:
    bool isDateOnly() const;
    // The picked date, carrying the time picker's hour and minute in the
    // date-and-time forms.
    Date &chosen();

    QString sType;
    QLabel *m_prompt;
    ccDate *m_date;
    ccTime *m_time;
    QLabel *m_instructions;
};
