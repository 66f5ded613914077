#pragma once

#include <QString>
#include <QStringList>

// A run-time error that ended a run: the exception's class name
// ("RuntimeException", "OutOfBoundsException", ...), its message, its error
// number and the names of the procedures that were running, innermost first
// (the script's top level is "Main").
class ScriptRuntimeError {
public:
    ScriptRuntimeError() = default;
    ScriptRuntimeError(QString className, QString message, int errorNumber, QStringList stack)
        : m_className(std::move(className)), m_message(std::move(message)),
          m_errorNumber(errorNumber), m_stack(std::move(stack)) {}

    const QString &ClassName() const { return m_className; }
    const QString &Message() const { return m_message; }
    const QString &Reason() const { return m_message; }
    int ErrorNumber() const { return m_errorNumber; }
    const QStringList &Stack() const { return m_stack; }

private:
    QString m_className;
    QString m_message;
    int m_errorNumber = 0;
    QStringList m_stack;
};
