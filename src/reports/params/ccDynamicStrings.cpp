/*
 * Edits a text condition: Load copies the stored value into the field, and Save writes the field
 * back as both the value and its readable form.
 */
#include "reports/params/ccDynamicStrings.h"

#include <QLabel>
#include <QLineEdit>
#include <limits>

ccDynamicStrings::ccDynamicStrings()
    : ccDynamicRow(400, 50)
{
    m_prompt = MakePrompt(5, 4, 393, 20);
    m_data = new QLineEdit(this);
    m_data->setObjectName(QStringLiteral("txtData"));
    m_data->setGeometry(5, 24, 393, 22);
    // A line edit otherwise stops at 32767 characters and would cut a longer stored value.
    m_data->setMaxLength(std::numeric_limits<int>::max());
    Lock(m_prompt, true);
    Lock(m_data, true);
}

void ccDynamicStrings::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                            const DID_UdadezodEro::DBWrapperRef &)
{
    moQueryCondition = condition;
    // Condition() throws when the reference is null, so it has to come before the direct use of
    // condition below.
    m_prompt->setText(Condition().sUserLabel);
    if (!condition->Tag.IsNil())
        m_data->setText(condition->Tag.StringValue());
}

void ccDynamicStrings::Save()
{
    DID_UdadezodEro::QueryCondition &condition = Condition();
    const QString text = m_data->text();
    condition.Tag = text;
    condition.TagHumanReadable = text;
}

bool ccDynamicStrings::Validate()
{
    SetbError(false);
    return true;
}
