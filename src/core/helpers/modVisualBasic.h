#pragma once

#include "platform/Variant.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

// Font lookup, a strict number conversion, a pause that keeps the event loop
// running, and the height of wrapped text.
namespace modVisualBasic {

// The scratch picture TextHeight measures on (g_TempPic). The engine sets a
// 1024 x 1024, 32-bit picture at start-up and a null image at close.
void SetTempPic(const QImage &picture);
QImage TempPic();

// True when an installed font family has exactly this name (letter case
// counts; a blank name never matches). Families Qt lists as "Name [Foundry]"
// match on "Name".
bool DoesFontExist(const QString &name);

// The value's text, trimmed, must be numeric, else TypeMismatchException
// (13, "Type Mismatch"). The number is truncated toward zero into 32 bits;
// one outside that range gives -2147483648.
qint64 Int(const Variant &value);

// Lets the event loop run (timers, redraws, input) for the given time.
void Sleep(qint64 milliseconds);

// Height in pixels of the text wrapped to width in the font (pixel size):
// 0 for a blank text; -1 for a blank font name, a size outside 1 to 100, no
// scratch picture (after telling the developer in a message box) or any
// failure inside. Never throws.
qint64 TextHeight(const QString &text, qint64 width, const QString &fontName, qint64 fontSize);

}  // namespace modVisualBasic
