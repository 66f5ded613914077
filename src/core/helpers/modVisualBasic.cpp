/*
 * Supplies a font lookup, a strict whole-number conversion, a wait that keeps serving events, and
 * a measure of wrapped text height. The measuring needs a shared picture that must be set
 * beforehand and is guarded by a mutex; without one it shows a message and returns -1. The other
 * helpers do not use that picture.
 */
#include "core/helpers/modVisualBasic.h"

#include "platform/MessageBox.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"

#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace modVisualBasic {

namespace {

// g_TempPic is shared by every caller of TextHeight; the lock keeps two
// threads from measuring on it at once.
QMutex g_tempPicLock;
QImage g_TempPic;

// Never given a value: the warning's lines run together, and the font
// comparison is exact.
const QString vbCrLf;
constexpr int vbTextCompare = 0;

QString FamilyName(const QString &listed)
{
    // Qt tells apart same-named families of two foundries as "Name [Foundry]".
    const qsizetype bracket = listed.indexOf(QLatin1String(" ["));
    // "Sans [X]" has its bracket at 4 and gives "Sans"; a name without the closing bracket is
    // returned unchanged.
    return bracket > 0 && listed.endsWith(QLatin1Char(']')) ? listed.left(bracket) : listed;
}

}  // namespace

void SetTempPic(const QImage &picture)
{
    QMutexLocker lock(&g_tempPicLock);
    g_TempPic = picture;
}

QImage TempPic()
{
    QMutexLocker lock(&g_tempPicLock);
    // The copy is made while the lock is held; QImage shares its pixels until one side changes
    // them, so this is cheap.
    return g_TempPic;
}

bool DoesFontExist(const QString &name)
{
    if (Trim(name).isEmpty())
        return false;
    const Qt::CaseSensitivity cs = vbTextCompare == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        // The name is compared untrimmed, so one with a leading blank does not match.
        if (FamilyName(family).compare(name, cs) == 0)
            return true;
    }
    return false;
}

// Checks the text form first and then converts through double. A value with no text form, a text
// that is not numeric and a failed conversion end in the same exception, so callers have one type
// to catch.
qint64 Int(const Variant &value)
{
    QString text;
    try {
        text = value.StringValue();
    } catch (const RuntimeException &) {
        throw TypeMismatchException(QStringLiteral("Type Mismatch"), 13);
    }
    if (!IsNumeric(Trim(text)))
        throw TypeMismatchException(QStringLiteral("Type Mismatch"), 13);
    double number = 0;
    try {
        number = value.DoubleValue();
    } catch (const RuntimeException &) {
        throw TypeMismatchException(QStringLiteral("Type Mismatch"), 13);
    }
    const std::optional<qint32> n = TryToInt32(number);
    // A number that TryToInt32 turns down gives INT_MIN, -2147483648, and no exception.
    return n ? qint64(*n) : qint64(INT_MIN);
}

void Sleep(qint64 milliseconds)
{
    // Zero or less does not wait: pending events are handled and the call returns.
    if (milliseconds <= 0) {
        QEventLoop loop;
        loop.processEvents(QEventLoop::AllEvents);
        return;
    }
    // The nested loop keeps this thread handling events, so other slots can run, and change state
    // the caller relies on, before Sleep returns.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // QTimer takes an int here, so a longer wait is cut to INT_MAX milliseconds, about 24.8 days.
    timer.start(static_cast<int>(std::min<qint64>(milliseconds, INT_MAX)));
    loop.exec();
}

qint64 TextHeight(const QString &text, qint64 width, const QString &fontName, qint64 fontSize)
{
    try {
        QMutexLocker lock(&g_tempPicLock);
        if (g_TempPic.isNull()) {
            // Released before the message box: QMutex is not recursive, so an event handler run by
            // the box that called TempPic on this thread would block for good.
            lock.unlock();
            const QString message = QStringLiteral(" * IMPORTANT:") + vbCrLf + vbCrLf
                                    + QStringLiteral("You have not yet set the 'g_TempPic' equal to a new Window object.") + vbCrLf
                                    + QStringLiteral("Put this lines in your project's 'App.Engine.Open' event:") + vbCrLf + vbCrLf
                                    + QStringLiteral("g_TempPic = New Window") + vbCrLf
                                    + QStringLiteral("g_TempPic.Visible = False") + vbCrLf + vbCrLf
                                    + QStringLiteral("Put this line in your project's 'App.Engine.Close' event:") + vbCrLf + vbCrLf
                                    + QStringLiteral("g_TempPic = Nil");
            MessageBox(message);
            return -1;
        }
        // Comes before the font check, so blank text gives 0 even with an unusable font name or
        // size.
        if (Trim(text).isEmpty())
            return 0;
        if (Trim(fontName).isEmpty() || fontSize < 1 || fontSize > 100)
            return -1;
        QFont font(fontName);
        font.setPixelSize(static_cast<int>(fontSize));
        const QFontMetrics metrics(font, &g_TempPic);
        // A negative width counts as 0, and the upper limit leaves room for sums of position and
        // size within int.
        const int w = static_cast<int>(std::clamp<qint64>(width, 0, INT_MAX / 2));
        const QRect bounds = metrics.boundingRect(QRect(0, 0, w, INT_MAX / 2), Qt::TextWordWrap,
                                                  ReplaceLineEndings(text, QStringLiteral("\n")));
        return bounds.height();
    } catch (...) {
        // Exceptions end here as -1, the same value as for bad arguments, so callers have one
        // failure value to test.
        return -1;
    }
}

}  // namespace modVisualBasic
