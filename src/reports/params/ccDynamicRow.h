#pragma once

#include "reports/params/itrDynamicRows.h"

#include <QWidget>

class QLabel;
class WindowLayout;

// What every parameter row shares: the condition it was loaded with, the
// error flag its own Validate sets (the row is filled pale red from its next
// paint on) and the odd-row flag nobody reads. A row is transparent and has
// its design size before the list stacks it; its children keep their
// distances to the row's edges as the list widens it.
class ccDynamicRow : public QWidget, public itrDynamicRows {
    Q_OBJECT
public:
    bool bOddRow() const { return mbOddRow; }
    void SetbOddRow(bool odd);
    // The flag as the row's painting reads it (tests look at it too).
    bool bError() const { return mbError; }

    // The data-type name of a condition's column: the second "|" field of
    // its Type, empty when there is none.
    static QString DataTypeOf(const DID_UdadezodEro::QueryCondition &condition);

protected:
    ccDynamicRow(int width, int height);

    // Writing the flag does not redraw: the fill shows from the next paint.
    void SetbError(bool error) { mbError = error; }
    // The row's bold prompt label, "Untitled" until Load.
    QLabel *MakePrompt(int left, int top, int width, int height);
    // Locks a child at its current place (left and top always).
    void Lock(QWidget *child, bool right, bool bottom = false);
    // The condition given to Load; a NilObjectException before that.
    DID_UdadezodEro::QueryCondition &Condition() const;
    // Tells the user why the entry was refused ("Validation Error" above it).
    static void Refuse(const QString &explanation);

    void paintEvent(QPaintEvent *event) override;

    DID_UdadezodEro::QueryConditionRef moQueryCondition;

private:
    bool mbError = false;
    bool mbOddRow = false;
    WindowLayout *m_layout;
};
