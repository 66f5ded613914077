/*
 * Checks that exceptions escaping a piece of work are caught, described and reported. Guard runs
 * the work, tells by its result whether anything escaped, and passes a description to the
 * installed handler; with no handler set, or with one that throws, the text lands on standard
 * error. The handler is shared static state, so a test that installs one clears it again through a
 * ScopeGuard. Describe builds the same description from an exception pointer, and EscapedException
 * turns that description back into an exception.
 */
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "platform/SystemLog.h"
#include "platform/EscapedException.h"
#include "platform/UnhandledException.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Captures what is written to standard error while `work` runs.
QByteArray captureStderr(const std::function<void()> &work)
{
    const QString path = TestEnvironment::NewFolder() + QStringLiteral("/stderr.txt");
    const int file = ::open(path.toUtf8().constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    // The swap is made on descriptor 2, so writes that bypass the stdio buffer are caught too. The
    // copy kept here is the way back. Flushing before the swap keeps earlier buffered text out of
    // the file, and flushing after the work gets its own text in.
    const int saved = ::dup(2);
    ::fflush(stderr);
    ::dup2(file, 2);
    // The work has to return normally, since descriptor 2 is put back after this call.
    work();
    ::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(UnhandledExceptionTest, EscapingExceptionsReachTheHandler)
{
    QList<UnhandledError> seen;
    UnhandledException::SetHandler([&](const UnhandledError &e) { seen << e; });
    // Declared after seen, so it is destroyed first and the handler is gone before the list it
    // refers to.
    ScopeGuard reset([] { UnhandledException::SetHandler(nullptr); });

    EXPECT_TRUE(UnhandledException::Guard([] {}));
    EXPECT_FALSE(UnhandledException::Guard([] { throw TypeMismatchException(QStringLiteral("Type Mismatch")); }));
    EXPECT_FALSE(UnhandledException::Guard([] { throw std::out_of_range("vector index"); }));
    EXPECT_FALSE(UnhandledException::Guard([] { throw 42; }));
    // Four calls give three entries, because work that finishes reports nothing. The check is
    // fatal as the lines below index into the list.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].className, QStringLiteral("TypeMismatchException"));
    EXPECT_EQ(seen[0].errorNumber, 13);
    EXPECT_EQ(seen[0].message, QStringLiteral("Type Mismatch"));
    EXPECT_EQ(seen[1].className, QStringLiteral("std::out_of_range"));
    EXPECT_EQ(seen[1].message, QStringLiteral("vector index"));
    // An int has no exception class to name, yet the handler must still get some text here.
    EXPECT_FALSE(seen[2].className.isEmpty());
}

TEST(UnhandledExceptionTest, DefaultAndFailingHandlersWriteToTheSystemLog)
{
    // No handler is set at this point, which is what selects the default output.
    const QByteArray byDefault = captureStderr([] {
        UnhandledException::Guard([] { throw NilObjectException(QStringLiteral("no window")); });
    });
    EXPECT_TRUE(byDefault.contains("NilObjectException")) << byDefault.constData();
    EXPECT_TRUE(byDefault.contains("no window"));

    // The handler's own failure must not leave Guard, and the first error must not be lost: both
    // texts are expected in the log.
    UnhandledException::SetHandler([](const UnhandledError &) { throw std::runtime_error("handler broke"); });
    ScopeGuard reset([] { UnhandledException::SetHandler(nullptr); });
    QByteArray failing;
    EXPECT_NO_THROW(failing = captureStderr([] {
        UnhandledException::Guard([] { throw IOException(QStringLiteral("disk full")); });
    }));
    EXPECT_TRUE(failing.contains("disk full")) << failing.constData();
    EXPECT_TRUE(failing.contains("handler broke"));
}

TEST(SystemLogTest, EachWriteIsOneLine)
{
    const QByteArray out = captureStderr([] {
        SystemLog::Write(QStringLiteral("first\r\nsecond\rthird\nfourth"));
        SystemLog::Write(QStringLiteral("next"));
    });
    // A carriage return with its line feed counts as one break and gives one space, not two. The
    // line end is added by Write itself.
    EXPECT_EQ(out, QByteArray("first second third fourth\nnext\n"));
}

TEST(UnhandledExceptionTest, OurFamilyKeepsItsStackAndForeignExceptionsAreMarkedNative)
{
    const NilObjectException ours(QStringLiteral("no window"));
    ASSERT_FALSE(ours.StackFrames().empty());
    const UnhandledError described = UnhandledException::Describe(std::make_exception_ptr(ours));
    EXPECT_FALSE(described.native);
    // The stack is taken at construction, as ours has frames without a throw statement, and
    // Describe passes on those frames rather than collecting new ones.
    EXPECT_EQ(described.stack, ours.StackFrames());

    const UnhandledError foreign = UnhandledException::Describe(std::make_exception_ptr(std::runtime_error("lib")));
    EXPECT_TRUE(foreign.native);
    EXPECT_EQ(foreign.className, QStringLiteral("std::runtime_error"));
    // Where it was caught is the best left of its stack.
    EXPECT_FALSE(foreign.stack.empty());

    // The wrapper answers with the name, stack and native mark of what it carries, not with its
    // own.
    const EscapedException escaped(foreign);
    EXPECT_TRUE(escaped.IsNative());
    EXPECT_EQ(escaped.ClassName(), QStringLiteral("std::runtime_error"));
    EXPECT_EQ(escaped.StackFrames(), foreign.stack);
    EXPECT_FALSE(EscapedException(described).IsNative());
}

}  // namespace
