/*
 * Holds the behaviour that the parameter rows build on: a condition kept from Load, a prompt
 * label, edge locking, the error fill and the refusal message. A derived row builds its children
 * in its constructor and locks them, then reaches its data through Condition.
 */
#include "reports/params/ccDynamicRow.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "platform/WindowLayout.h"
#include "reports/model/modGlobals.h"
#include "reports/model/mStrings.h"

#include <QLabel>
#include <QPainter>

ccDynamicRow::ccDynamicRow(int width, int height)
    : m_layout(new WindowLayout(this))
{
    resize(width, height);
}

void ccDynamicRow::SetbOddRow(bool odd)
{
    mbOddRow = odd;
    update();
}

QString ccDynamicRow::DataTypeOf(const DID_UdadezodEro::QueryCondition &condition)
{
    // A Type of "City|Double" gives "Double".
    return NthField(condition.Type, QStringLiteral("|"), 2);
}

QLabel *ccDynamicRow::MakePrompt(int left, int top, int width, int height)
{
    auto *label = new QLabel(QStringLiteral("Untitled"), this);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("lblPrompt"));
    label->setGeometry(left, top, width, height);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The child's geometry must be set before this call, while the row still has its design size,
// since that is the place being locked.
void ccDynamicRow::Lock(QWidget *child, bool right, bool bottom)
{
    m_layout->Lock(child, true, true, right, bottom);
}

DID_UdadezodEro::QueryCondition &ccDynamicRow::Condition() const
{
    if (!moQueryCondition)
        throw NilObjectException(QStringLiteral("The parameter row holds no condition"));
    return *moQueryCondition;
}

void ccDynamicRow::Refuse(const QString &explanation)
{
    modGlobals::MessageBox(mStrings::Validation_Error(), explanation, nullptr);
}

void ccDynamicRow::paintEvent(QPaintEvent *)
{
    // Without an error nothing is painted, so whatever lies behind the row shows through.
    if (!mbError)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFF, 0xA2, 0xA1));
}
