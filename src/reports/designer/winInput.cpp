/*
 * Builds a modal prompt once and runs it for each GetInput call, which sets the texts, blocks in
 * exec until a button or key closes the window, and returns the field's text. OK passes through a
 * check that can keep the window open, and bCancelled carries the outcome to the caller.
 */
#include "reports/designer/winInput.h"

#include "platform/MessageBox.h"
#include "reports/model/mStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

winInput::winInput()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    m_lblPrompt = new QLabel(this);
    m_lblPrompt->setWordWrap(true);
    m_txtInput = new QLineEdit(this);
    m_txtInput->setMinimumWidth(320);
    column->addWidget(m_lblPrompt);
    column->addWidget(m_txtInput);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    m_btnCancel = new QPushButton(this);
    m_btnOK = new QPushButton(this);
    m_btnOK->setDefault(true);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnOK);
    column->addLayout(buttons);
    connect(m_btnOK, &QPushButton::clicked, this, &winInput::OK_Action);
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        bCancelled = true;
        reject();
    });
}

QString winInput::GetInput(const QString &prompt, const QString &okCaption, const QString &cancelCaption,
    const QString &emptyWarning, bool password)
{
    // The field itself is not cleared, so text set through txtInput beforehand, or left from an
    // earlier call, is what the user starts with.
    m_lblPrompt->setText(prompt);
    m_btnOK->setText(okCaption);
    m_btnCancel->setText(cancelCaption);
    m_warning = emptyWarning;
    m_txtInput->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    m_txtInput->setFocus();
    bCancelled = false;
    // Escape rejects the dialog without going through the Cancel button's handler, so the flag is
    // set here as well.
    if (exec() != QDialog::Accepted)
        bCancelled = true;
    // The text comes back after a cancel too; the caller has to look at bCancelled before using
    // it.
    return m_txtInput->text();
}

void winInput::OK_Action()
{
    // Without a warning a blank field is accepted. Trimming serves only this test.
    if (!m_warning.isEmpty() && m_txtInput->text().trimmed().isEmpty()) {
        MessageBox(mStrings::Validation_Error() + QStringLiteral("\n\n") + m_warning);
        return;
    }
    bCancelled = false;
    accept();
}
