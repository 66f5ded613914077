/*
 * Keeps one page layout, measured in points, and a pair of resolutions, and turns them into sheet
 * sizes and offsets in printer dots. The same state goes out as JSON text through SetupString and
 * comes back through SetSetupString; DesignerCC stores that text, Base64-encoded, in a report's
 * "Setup" entry. Text read back is checked in full before it replaces anything, since a report
 * file may hold whatever someone put there. TakeFrom and ApplyTo exchange the layout with a
 * QPrinter.
 */
#include "reports/designer/controller/PrinterSetup.h"

#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"

#include <QPageSize>
#include <QPrinter>

#include <cmath>

namespace {

// Resolutions beyond this are no printer's; a set-up text asking for more is
// not ours.
constexpr int kMaxResolution = 9600;
// The largest sheet edge accepted from a set-up text, in points (5 metres).
constexpr double kMaxSheetPoints = 14173.0;

// A point is 1/72 inch: a Letter width of 612 points at 300 dots per inch gives 612 * 300 / 72 =
// 2550.
int dots(double points, int resolution)
{
    return static_cast<int>(std::lround(points * resolution / 72.0));
}

bool plausibleResolution(qint64 value) { return value > 0 && value <= kMaxResolution; }

// Zero passes because a margin may be zero; sheet edges get a stricter check of their own in
// SetSetupString.
bool plausibleLength(double value) { return std::isfinite(value) && value >= 0 && value <= kMaxSheetPoints; }

}  // namespace

PrinterSetup::PrinterSetup()
    : m_layout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point)
{
}

int PrinterSetup::PageWidth() const
{
    // The full rectangle follows the orientation, so landscape Letter measures 792 points here,
    // not 612.
    return dots(m_layout.fullRectPoints().width(), m_horizontalResolution);
}

int PrinterSetup::PageHeight() const
{
    // The sheet's both edges are in dots of the horizontal resolution: that
    // is how the designer converts them back to points.
    return dots(m_layout.fullRectPoints().height(), m_horizontalResolution);
}

int PrinterSetup::PageLeft() const
{
    // Negative because positions count from the printable area's corner, and the sheet's edge lies
    // before it: an 18 point margin at 300 dots per inch gives -75.
    return -dots(m_layout.margins(QPageLayout::Point).left(), m_horizontalResolution);
}

int PrinterSetup::PageTop() const
{
    return -dots(m_layout.margins(QPageLayout::Point).top(), m_verticalResolution);
}

void PrinterSetup::SetResolution(int horizontal, int vertical)
{
    // Both values are checked before either is stored, so a throw leaves the old pair in place.
    if (!plausibleResolution(horizontal) || !plausibleResolution(vertical))
        throw RuntimeException(QStringLiteral("A printer resolution must lie between 1 and %1 dots per inch.")
                                   .arg(kMaxResolution));
    m_horizontalResolution = horizontal;
    m_verticalResolution = vertical;
}

void PrinterSetup::SetPageLayout(const QPageLayout &layout)
{
    // An invalid layout is dropped without a word and the previous one stays.
    if (layout.isValid())
        m_layout = layout;
}

QByteArray PrinterSetup::SetupString() const
{
    // This size ignores the orientation: landscape Letter is still written as 612 by 792, with
    // "landscape" true. Writing the turned size would make SetSetupString turn the sheet twice.
    const QSizeF sheet = m_layout.pageSize().size(QPageSize::Point);
    const QMarginsF margins = m_layout.margins(QPageLayout::Point);
    auto json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("version"), Variant(qint64(1)));
    json->SetValue(QStringLiteral("sheetWidth"), Variant(sheet.width()));
    json->SetValue(QStringLiteral("sheetHeight"), Variant(sheet.height()));
    json->SetValue(QStringLiteral("landscape"), Variant(m_layout.orientation() == QPageLayout::Landscape));
    auto marginList = JSONItem::NewArray();
    // The reader takes the margins by position, so this order must match the one there.
    for (double side : {margins.left(), margins.top(), margins.right(), margins.bottom()})
        marginList->Append(Variant(side));
    json->SetValue(QStringLiteral("margins"), Variant(marginList));
    json->SetValue(QStringLiteral("horizontalResolution"), Variant(qint64(m_horizontalResolution)));
    json->SetValue(QStringLiteral("verticalResolution"), Variant(qint64(m_verticalResolution)));
    json->SetValue(QStringLiteral("maxHorizontalResolution"), Variant(qint64(MaxHorizontalResolution)));
    json->SetValue(QStringLiteral("maxVerticalResolution"), Variant(qint64(MaxVerticalResolution)));
    return json->ToString().toUtf8();
}

// Returns false for text it refuses and then leaves every field as it was. LoadReportPrinterSetup
// ignores the result, so its fresh set-up simply keeps the defaults.
bool PrinterSetup::SetSetupString(const QByteArray &text)
{
    JSONItemRef json;
    try {
        json = JSONItem::Parse(QString::fromUtf8(text));
    } catch (const RuntimeException &) {
        return false;
    }
    // A missing version reads as 0 and is refused like any version other than 1.
    if (!json || json->IsArray() || json->LookupInteger(QStringLiteral("version"), 0) != 1)
        return false;
    try {
        const double width = json->LookupDouble(QStringLiteral("sheetWidth"), 0);
        const double height = json->LookupDouble(QStringLiteral("sheetHeight"), 0);
        const qint64 horizontal = json->LookupInteger(QStringLiteral("horizontalResolution"), 0);
        const qint64 vertical = json->LookupInteger(QStringLiteral("verticalResolution"), 0);
        const qint64 maxHorizontal = json->LookupInteger(QStringLiteral("maxHorizontalResolution"), 0);
        const qint64 maxVertical = json->LookupInteger(QStringLiteral("maxVerticalResolution"), 0);
        const JSONItemRef marginList = json->Child(QStringLiteral("margins"));
        // A missing sheet edge or resolution reads as 0 and fails here, while a maximum resolution
        // of 0 is accepted.
        if (!plausibleLength(width) || !plausibleLength(height) || width < 1 || height < 1
            || !plausibleResolution(horizontal) || !plausibleResolution(vertical) || maxHorizontal < 0
            || maxHorizontal > kMaxResolution || maxVertical < 0 || maxVertical > kMaxResolution || !marginList
            || !marginList->IsArray() || marginList->Count() != 4)
            return false;
        double sides[4];
        for (int i = 0; i < 4; ++i) {
            sides[i] = marginList->ValueAt(i).DoubleValue();
            if (!plausibleLength(sides[i]))
                return false;
        }
        const bool landscape = json->LookupBoolean(QStringLiteral("landscape"), false);
        QPageLayout layout(QPageSize(QSizeF(width, height), QPageSize::Point),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        // In standard mode setMargins rejects margins outside the layout's limits; full page mode
        // takes them as given. Switching back afterwards makes the paint rectangle leave the
        // margins out again.
        layout.setMode(QPageLayout::FullPageMode);
        layout.setMargins(QMarginsF(sides[0], sides[1], sides[2], sides[3]));
        layout.setMode(QPageLayout::StandardMode);
        if (!layout.isValid())
            return false;
        m_layout = layout;
        m_horizontalResolution = static_cast<int>(horizontal);
        m_verticalResolution = static_cast<int>(vertical);
        MaxHorizontalResolution = static_cast<int>(maxHorizontal);
        MaxVerticalResolution = static_cast<int>(maxVertical);
        return true;
    } catch (const RuntimeException &) {
        return false;
    }
}

void PrinterSetup::ApplyTo(QPrinter &printer) const
{
    // Only the layout is handed over; the printer keeps its own resolution.
    printer.setPageLayout(m_layout);
}

void PrinterSetup::TakeFrom(const QPrinter &printer)
{
    SetPageLayout(printer.pageLayout());
    const int resolution = printer.resolution();
    // QPrinter reports a single resolution, which serves both directions; an implausible one
    // leaves the old pair, even though the layout may already have been taken.
    if (plausibleResolution(resolution))
        m_horizontalResolution = m_verticalResolution = resolution;
}
