/*
 * Edits one numeric condition of a report query as a line of text. Load picks whole-number or
 * decimal mode from the condition's type and shows any stored value and limits. Validate judges
 * the typed text, and Save turns it into the condition's value. Save repeats none of the checks,
 * so it relies on Validate having returned true for the same text.
 */
#include "reports/params/ccDynamicNumeric.h"

#include "platform/Text.h"
#include "reports/model/mStrings.h"

#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <limits>

ccDynamicNumeric::ccDynamicNumeric()
    : ccDynamicRow(400, 66)
{
    m_prompt = MakePrompt(5, 4, 393, 20);
    m_data = new QLineEdit(this);
    m_data->setObjectName(QStringLiteral("txtData"));
    m_data->setGeometry(5, 24, 393, 22);
    m_data->setMaxLength(std::numeric_limits<int>::max());
    m_minMax = new QLabel(this);
    m_minMax->setTextFormat(Qt::PlainText);
    m_minMax->setObjectName(QStringLiteral("lblMinMax"));
    m_minMax->setGeometry(5, 46, 393, 20);
    QFont small = m_minMax->font();
    small.setPixelSize(10);
    m_minMax->setFont(small);
    Lock(m_prompt, true);
    Lock(m_data, true);
    Lock(m_minMax, true);
}

void ccDynamicNumeric::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                            const DID_UdadezodEro::DBWrapperRef &)
{
    moQueryCondition = condition;
    const DID_UdadezodEro::QueryCondition &c = Condition();
    // Any type name other than "Double", even an empty one, makes this a whole-number row.
    bDouble = TextEquals(DataTypeOf(c), QStringLiteral("Double"));
    m_prompt->setText(c.sUserLabel);
    if (!c.Tag.IsNil())
        m_data->setText(c.Tag.StringValue());
    // With both limits set, such as 1 and 10, the label reads "Minimum Value: 1 Maximum Value:
    // 10"; with neither it is empty.
    QStringList limits;
    if (!c.sMin.isEmpty())
        limits << QStringLiteral("Minimum Value: ") + c.sMin;
    if (!c.sMax.isEmpty())
        limits << QStringLiteral("Maximum Value: ") + c.sMax;
    m_minMax->setText(limits.join(QLatin1Char(' ')));
}

bool ccDynamicNumeric::Validate()
{
    SetbError(false);
    const QString text = m_data->text();
    // A whole number beyond the 64-bit range has no integer to compare or
    // save: it is refused like any other text that is not a number.
    if (!IsNumeric(text) || (!bDouble && !TryToInt64(Val(text)))) {
        Refuse(mStrings::What_you_entered_is_Not_a_Numeric_value());
        return false;
    }
    const DID_UdadezodEro::QueryCondition &c = Condition();
    // With a minimum of 2.5, an entry of 2.1 is refused on a decimal row, but passes on a
    // whole-number row because both sides become 2. Both limits are inclusive.
    const double entry = bDouble ? Val(text) : std::trunc(Val(text));
    // An integer row compares with the limits truncated toward zero.
    const auto limit = [this](const QString &stored) { return bDouble ? Val(stored) : std::trunc(Val(stored)); };
    if (!c.sMin.isEmpty() && limit(c.sMin) > entry) {
        SetbError(true);
        Refuse(mStrings::The_value_entered_is_less_than_the_minimum_value().replace(QStringLiteral("%1"), c.sMin));
        return false;
    }
    if (c.sMax.isEmpty())
        return true;
    if (entry > limit(c.sMax)) {
        SetbError(true);
        Refuse(mStrings::The_value_entered_is_greater_than_the_minimum_value().replace(QStringLiteral("%1"), c.sMax));
        return false;
    }
    return true;
}

void ccDynamicNumeric::Save()
{
    DID_UdadezodEro::QueryCondition &c = Condition();
    const QString text = m_data->text();
    // A decimal entry "1.50" is stored as the number 1.5, while the readable text stays "1.50".
    const double value = Val(text);
    if (bDouble)
        c.Tag = value;
    else
        c.Tag = TryToInt64(value).value_or(0);
    c.TagHumanReadable = text;
}
