#pragma once

#include <QString>
#include <QByteArray>
#include <exception>
#include <vector>

// The failures the code raises and catches, as one family: each carries an
// error number, a message and the class name the bug reporter and script
// errors show. The subclasses only differ in their name and default number,
// so they live beside their base.
class RuntimeException : public std::exception {
public:
    explicit RuntimeException(const QString &message = QString(), int errorNumber = 0);
    ~RuntimeException() override;

    const QString &Message() const { return m_message; }
    int ErrorNumber() const { return m_errorNumber; }
    virtual QString ClassName() const { return QStringLiteral("RuntimeException"); }
    const char *what() const noexcept override;

    // Return addresses of the stack where the exception was made, turned
    // into text (Backtrace::Symbolize) only when it is reported.
    const std::vector<void *> &StackFrames() const { return m_stack; }

protected:
    // An exception that stands for another keeps the other's stack.
    void SetStackFrames(std::vector<void *> frames) { m_stack = std::move(frames); }

private:
    QString m_message;
    int m_errorNumber;
    QByteArray m_what;
    std::vector<void *> m_stack;
};

#define TB_DECLARE_EXCEPTION(Name, DefaultNumber)                                    \
    class Name : public RuntimeException {                                           \
    public:                                                                          \
        explicit Name(const QString &message = QString(), int errorNumber = DefaultNumber) \
            : RuntimeException(message, errorNumber) {}                              \
        QString ClassName() const override { return QStringLiteral(#Name); }         \
    };

TB_DECLARE_EXCEPTION(NilObjectException, 0)
TB_DECLARE_EXCEPTION(OutOfBoundsException, 0)
TB_DECLARE_EXCEPTION(KeyNotFoundException, 0)
TB_DECLARE_EXCEPTION(TypeMismatchException, 13)
TB_DECLARE_EXCEPTION(IOException, 0)
TB_DECLARE_EXCEPTION(JSONException, 0)
TB_DECLARE_EXCEPTION(IllegalCastException, 0)
TB_DECLARE_EXCEPTION(UnsupportedOperationException, 0)
TB_DECLARE_EXCEPTION(OutOfMemoryException, 0)

#undef TB_DECLARE_EXCEPTION

// A report run (or any worker) that was asked to stop unwinds with this. It is
// deliberately outside the RuntimeException family: handlers that catch those
// to report a failure must never swallow a stop, and the unhandled-exception
// path must never report one.
class ThreadEndException : public std::exception {
public:
    ThreadEndException() = default;
    const char *what() const noexcept override { return "ThreadEndException"; }
};
