/*
 * Gives report renderers their shared working state and lookups during a walk: item boxes in
 * output units, inherited style values and barcode symbols. EnterGroup and LeaveGroup move a
 * summed origin and a style stack in step. OutputBounds reads the origin and the Resolve methods
 * read the stack, so the calls must nest as the groups do. A barcode that cannot be encoded comes
 * back as nullptr, and its logging goes through a record of refusals shared by the whole process.
 */
#include "reports/model/renderers/RendererBase.h"

#include "platform/Barcode.h"
#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/GroupItem.h"
#include "reports/model/QMR_Zadaru.h"
#include "reports/model/Rect.h"
#include "reports/model/StyleSet.h"
#include "reports/model/View.h"

#include <QCryptographicHash>
#include <QSet>

#include <cmath>
#include <mutex>

namespace QMR_Zadaru {

std::optional<RendererBase::Box> RendererBase::OutputBounds(const View &view, const QMR_Zadaru::Rect &bounds) const
{
    const double left = bounds.Left() + m_dGroupX;
    const double top = bounds.Top() + m_dGroupY;
    // Each edge is rounded outwards by itself and the size comes from the rounded edges: edges
    // that map to 10.2 and 20.1 give x 10, right 21 and w 11, where rounding the width 9.9 alone
    // would give 10 and miss the last unit.
    const auto x = TryToInt64(std::floor(view.ViewXFromX(left)));
    const auto y = TryToInt64(std::floor(view.ViewYFromY(top)));
    const auto right = TryToInt64(std::ceil(view.ViewXFromX(left + bounds.Width())));
    const auto bottom = TryToInt64(std::ceil(view.ViewYFromY(top + bounds.Height())));
    if (!x || !y || !right || !bottom)
        return std::nullopt;
    // The differences of two 64-bit values may not fit either.
    const auto w = TryToInt64(double(*right) - double(*x));
    const auto h = TryToInt64(double(*bottom) - double(*y));
    if (!w || !h)
        return std::nullopt;
    // The integer subtraction waits until both differences are known to fit, because signed
    // overflow is undefined.
    return Box{*x, *y, *right - *x, *bottom - *y};
}

void RendererBase::PushStyle(const StyleSetRef &style)
{
    // An unset style adds no entry. PopStyle makes the same test, so it must be given the style
    // that was pushed or the stack goes out of step.
    if (style)
        m_aroStyle.push_back(style);
}

void RendererBase::PopStyle(const StyleSetRef &style)
{
    if (style && !m_aroStyle.empty())
        m_aroStyle.pop_back();
}

void RendererBase::EnterGroup(GroupItem &group)
{
    // Offsets add up through nesting: a group at 20 holding one at 10 puts the inner items at an
    // origin of 30.
    m_dGroupX += group.Left();
    m_dGroupY += group.Top();
    PushStyle(group.Style());
}

void RendererBase::LeaveGroup(GroupItem &group)
{
    m_dGroupX -= group.Left();
    m_dGroupY -= group.Top();
    PopStyle(group.Style());
}

void RendererBase::ResetGroupOffset()
{
    // Adding and subtracting doubles can leave a tiny remainder, so zero is set outright. The
    // style stack is not touched.
    m_dGroupX = 0;
    m_dGroupY = 0;
}

::Color RendererBase::ResolveColor(const StyleSetRef &own, const QString &key, quint32 defaultValue) const
{
    const ::Color fallback = ::Color::FromInteger(defaultValue);
    try {
        return ResolveStyle(own, key, Variant(fallback), &m_aroStyle).ColorValue();
    } catch (const TypeMismatchException &) {
    } catch (const OutOfBoundsException &) {
    }
    return fallback;
}

double RendererBase::ResolveDouble(const StyleSetRef &own, const QString &key, double defaultValue) const
{
    try {
        return ResolveStyle(own, key, Variant(defaultValue), &m_aroStyle).DoubleValue();
    } catch (const TypeMismatchException &) {
    }
    return defaultValue;
}

bool RendererBase::ResolveBool(const StyleSetRef &own, const QString &key, bool defaultValue) const
{
    try {
        return ResolveStyle(own, key, Variant(defaultValue), &m_aroStyle).BooleanValue();
    } catch (const TypeMismatchException &) {
    }
    return defaultValue;
}

QString RendererBase::ResolveText(const StyleSetRef &own, const QString &key, const QString &defaultValue) const
{
    try {
        return ResolveStyle(own, key, Variant(defaultValue), &m_aroStyle).StringValue();
    } catch (const TypeMismatchException &) {
    }
    return defaultValue;
}

TextLayout::Font RendererBase::ResolveFont(const StyleSetRef &own) const
{
    return TextLayout::Resolve(own, &m_aroStyle);
}

namespace {

// A refused barcode is drawn on every paint, page and export: its refusal is
// logged once per format and text, with the text cut short (a report file's
// field may hold megabytes), and no more than a few hundred refusals in all.
bool FirstRefusal(qint64 format, const QString &text)
{
    static std::mutex mutex;
    static QSet<QByteArray> told;
    constexpr qsizetype kMostTold = 256;
    // The digest keeps an entry short whatever the length of the text, and the format in front
    // lets the same text count anew for another format. It is built before the lock, which guards
    // just the shared set.
    const QByteArray key = QByteArray::number(format) + ' '
                           + QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    std::lock_guard lock(mutex);
    if (told.size() >= kMostTold || told.contains(key))
        return false;
    told.insert(key);
    return true;
}

QString LoggedText(const QString &text)
{
    constexpr qsizetype kShown = 60;
    if (text.size() <= kShown)
        return text;
    // A text of 61 characters is logged as its first 60 followed by the full length, 61.
    return text.left(kShown) + QStringLiteral("... (%1 characters)").arg(text.size());
}

}  // namespace

std::unique_ptr<::Barcode> RendererBase::EncodeBarcode(const BarcodeItem &item)
{
    const qint64 number = item.BarcodeFormat();
    // The table is asked with the full 64-bit number before it is narrowed to int below, so a
    // large number cannot wrap round to a format that exists.
    if (!BarcodeItem::Formats()->HasKey(Variant(number))) {
        if (FirstRefusal(number, item.Text()))
            SystemLog::Write(QStringLiteral("Barcode format %1 is not offered; \"%2\" drawn as an empty box")
                                 .arg(number)
                                 .arg(LoggedText(item.Text())));
        return nullptr;
    }
    QString error;
    auto code = ::Barcode::Encode(int(number), item.Text(), &error);
    // FirstRefusal runs just for a failed encoding, so good barcodes take no place in its set.
    // Text and error enter through one two-argument arg call, which keeps a "%3" inside the
    // barcode text from being filled with the error.
    if (!code && FirstRefusal(number, item.Text()))
        SystemLog::Write(
            QStringLiteral("Barcode format %1 refused \"%2\": %3").arg(number).arg(LoggedText(item.Text()), error));
    return code;
}

void RendererBase::DrawRefusedBarcode(GraphicsSurface &g, double x, double y, double w, double h)
{
    g.SetForeColor(QColor(0xE0, 0xE0, 0xE0));
    // The fill comes before the frame, which it would otherwise paint over.
    g.FillRect(x, y, w, h);
    g.SetForeColor(QColor(0xA0, 0xA0, 0xA0));
    g.SetPenSize(1);
    g.DrawRect(x, y, w, h);
}

}  // namespace QMR_Zadaru
