/*
 * Holds a barcode as a symbology number and a text inside a box and leaves the drawing to the
 * renderer. The setters report real changes through ItemChanged, while Clone and the copy
 * constructors carry both values over without a report. Render passes the item itself to the
 * renderer, and look-ups by name answer the type here and the geometry through BoxItem. Formats
 * supplies a list to choose from; SetBarcodeFormat does not consult it.
 */
#include "reports/model/BarcodeItem.h"

#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

namespace QMR_Zadaru {

// Each call makes a new style set, so items built this way start out sharing none.
BarcodeItem::BarcodeItem(double left, double top, double width, double height)
    : BarcodeItem(left, top, width, height, std::make_shared<StyleSet>())
{
}

BarcodeItem::BarcodeItem(double left, double top, double width, double height, StyleSetRef style)
    : BoxItem(left, top, width, height, std::move(style))
{
}

// Delegates to the protected copy constructor, which the tag selects, so this way of copying and
// Clone carry over the same members.
BarcodeItem::BarcodeItem(const std::shared_ptr<const BarcodeItem> &other) : BarcodeItem(Source(other), CopyTag())
{
}

BarcodeItem::BarcodeItem(const BarcodeItem &source, CopyTag tag)
    : BoxItem(source, tag), m_iBarcodeFormat(source.m_iBarcodeFormat), m_sText(source.m_sText)
{
}

void BarcodeItem::SetBarcodeFormat(qint64 value)
{
    if (value == m_iBarcodeFormat)
        return;
    m_iBarcodeFormat = value;
    ItemChanged(*this);
}

void BarcodeItem::SetText(const QString &value)
{
    if (value == m_sText)
        return;
    m_sText = value;
    ItemChanged(*this);
}

DictionaryRef BarcodeItem::Formats()
{
    // The rows stand in display order, not by number, so sorting them would reorder the list
    // offered. The numbers serve as dictionary keys and must stay unique.
    static const struct {
        int number;
        const char *name;
    } table[] = {
        {68, "Australia Post Redirection"},
        {66, "Australia Post Reply Paid"},
        {67, "Australia Post Routing"},
        {63, "Australia Post Standard Customer"},
        {92, "Aztec Code"},
        {128, "Aztec Runes"},
        {140, "Channel Code"},
        {18, "Codabar"},
        {1, "Code 11"},
        {23, "Code 16k"},
        {2, "Code 2 of 5 (Standard)"},
        {6, "Code 2 of 5 Data Logic"},
        {4, "Code 2 of 5 IATA"},
        {7, "Code 2 of 5 Industrial"},
        {3, "Code 2 of 5 Interleaved"},
        {129, "Code 32"},
        {8, "Code 39"},
        {9, "Code 39 Extended"},
        {24, "Code 49"},
        {25, "Code 93"},
        {20, "Code 128"},
        {141, "Code One"},
        {93, "DAFT"},
        {71, "Data Matrix"},
        {22, "Deutshe Post Identcode"},
        {21, "Deutshe Post Leitcode"},
        {90, "Dutch Post KIX Code"},
        {13, "EAN"},
        {72, "EAN-14"},
        {49, "FIM"},
        {28, "Flattermarken"},
        {142, "Grid Matrix"},
        {16, "GS1-128"},
        {29, "GS1 DataBar-14"},
        {31, "GS1 DataBar Expanded"},
        {81, "GS1 DataBar Expanded Stacked"},
        {30, "GS1 DataBar Limited"},
        {80, "GS1 DataBar-14 Stacked Omnidirectional"},
        {112, "HIBC Aztec Code"},
        {99, "HIBC Code 39"},
        {98, "HIBC Code 128"},
        {102, "HIBC Data Matrix"},
        {108, "HIBC MicroPDF417"},
        {106, "HIBC PDF417"},
        {104, "HIBC QR Code"},
        {69, "ISBN (EAN-13)"},
        {89, "ITF-14"},
        {76, "Japanese Post"},
        {77, "Korean Post"},
        {57, "Maxicode"},
        {84, "MicroPDF417"},
        {97, "Micro QR Code"},
        {47, "MSI Plessy"},
        {75, "NVE-18"},
        {55, "PDF417"},
        {56, "PDF417 Truncated"},
        {51, "Pharmacode One-Track"},
        {53, "Pharmacode Two-Track"},
        {82, "PLANET"},
        {86, "Plessy Code"},
        {40, "PostNet"},
        {52, "PZN"},
        {58, "QR Code"},
        {70, "Royal Mail 4 State (RM4SCC)"},
        {32, "Telepen Alpha"},
        {87, "Telepen Numeric"},
        {34, "UPC-A"},
        {37, "UPC-E"},
        {85, "USPS OneCode"},
    };
    auto formats = std::make_shared<Dictionary>();
    // The keys go in as 64-bit integers, the type BarcodeFormat returns.
    for (const auto &entry : table)
        formats->SetValue(Variant(qint64(entry.number)), QString::fromLatin1(entry.name));
    return formats;
}

ItemRef BarcodeItem::Clone() const
{
    // make_shared could not reach the protected constructor, hence the plain new, whose result the
    // ItemRef takes over at once.
    return ItemRef(new BarcodeItem(*this, CopyTag()));
}

void BarcodeItem::Render(IRenderer *renderer, const View &view)
{
    // Must come before the call below, which dereferences the pointer.
    if (!renderer)
        throw NilObjectException();
    renderer->Barcode(*this, view);
}

QStringList BarcodeItem::Keys() const
{
    // Built once for all barcode items; each caller gets an implicitly shared copy. The names are
    // the ones LookupProperty answers.
    static const QStringList keys{QStringLiteral("type"), QStringLiteral("left"), QStringLiteral("top"),
                                  QStringLiteral("width"), QStringLiteral("height")};
    return keys;
}

bool BarcodeItem::LookupProperty(const QString &name, Variant &answer) const
{
    // Only the type is settled here: "width", for example, goes on to LookupBox, and a name
    // unknown there too gives false with the answer left as it was.
    if (!Is(name, "type"))
        return LookupBox(name, answer);
    answer = QStringLiteral("barcode");
    return true;
}

}  // namespace QMR_Zadaru
