/*
 * Offers a fixed list of choices carried by the condition itself. Load fills the combo box and
 * restores the stored choice, Validate insists on a selected row, and Save copies that row's tag
 * and text into the condition. Save throws without a selection, so Validate must have succeeded
 * first.
 */
#include "reports/params/ccDynamicUserList.h"

#include "core/helpers/ControlHelpers.h"
#include "platform/RuntimeException.h"
#include "reports/model/mStrings.h"
#include "reports/params/modPopupMenuExtends.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

ccDynamicUserList::ccDynamicUserList()
    : ccDynamicRow(400, 50)
{
    m_prompt = MakePrompt(5, 4, 393, 20);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("pmList"));
    m_list->setGeometry(5, 25, 388, 20);
    Lock(m_prompt, true);
    Lock(m_list, true);
}

void ccDynamicUserList::Load(const DID_UdadezodEro::QueryConditionRef &condition,
                             const DID_UdadezodEro::DBWrapperRef &)
{
    moQueryCondition = condition;
    const DID_UdadezodEro::QueryCondition &c = Condition();
    m_prompt->setText(c.sUserLabel);
    {
        // Clearing would otherwise report a selection change to listeners while the list is only
        // being rebuilt.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
    }
    for (const auto &[text, tag] : c.aroUserValues)
        AddRowAndTag(m_list, text, tag);
    // A combo box selects its first row when it is filled from empty. Clearing the selection here
    // keeps an unanswered condition unanswered, so that Validate can refuse it instead of
    // accepting the first entry.
    if (c.Tag.IsNil())
        m_list->setCurrentIndex(-1);
    else
        SetFromTag(m_list, c.Tag.StringValue());
}

void ccDynamicUserList::Save()
{
    DID_UdadezodEro::QueryCondition &c = Condition();
    const int row = m_list->currentIndex();
    if (row < 0)
        throw OutOfBoundsException(QStringLiteral("The user list has no selected entry"));
    c.Tag = ControlHelpers::TagOf(m_list->itemData(row));
    c.TagHumanReadable = m_list->itemText(row);
}

bool ccDynamicUserList::Validate()
{
    SetbError(false);
    if (m_list->currentIndex() >= 0)
        return true;
    SetbError(true);
    Refuse(mStrings::The_Popup_has_no_selection());
    return false;
}
