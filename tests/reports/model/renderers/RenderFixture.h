/*
 * Builds report documents in memory for drawing tests, along with the views to look at them
 * through. Small helpers make style sets, text items and a test picture; ShowcasePage combines
 * these with shapes, groups and barcodes on one page, and ShowcaseDocument puts that page first
 * and adds plainer ones after it. Items are created and set up before they are appended. Nothing
 * is shared between calls, so a test may change what it gets without affecting another.
 */
#pragma once

#include "browser/QtPrinters.h"
#include "reports/model/BarcodeItem.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"
#include "reports/model/View.h"

#include <QImage>
#include <QPainter>

#include <memory>

// Documents the renderer and viewer tests draw.
namespace RenderFixture {

using namespace QMR_Zadaru;

inline View ViewOf(double scale, qint64 left = 0, qint64 top = 0)
{
    View v;
    v.Scale = scale;
    v.ViewLeft = left;
    v.ViewTop = top;
    return v;
}

// Makes a new set on each call, so two items given the same values still hold separate sets.
inline StyleSetRef Style(std::initializer_list<std::pair<const char *, Variant>> values)
{
    auto s = std::make_shared<StyleSet>();
    for (const auto &v : values)
        s->SetValue(QString::fromUtf8(v.first), v.second);
    return s;
}

inline std::shared_ptr<TextItem> Text(const QString &text, double l, double t, double w, double h, StyleSetRef style = nullptr,
                                      bool wrap = true)
{
    // Without a style the shorter constructor is used, so the item keeps whatever that constructor
    // sets up instead of being handed a null style.
    auto item = style ? std::make_shared<TextItem>(text, l, t, w, h, style) : std::make_shared<TextItem>(text, l, t, w, h);
    item->SetWrapLines(wrap);
    return item;
}

// A picture of four coloured quarters, so that stretching and fitting show.
inline QImage Quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage has undefined pixels, so the four rectangles must cover it completely. The
    // right and lower ones take the remainder: a width of 5 splits into 2 and 3, leaving no stray
    // column.
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

inline const char *kWrapped =
    "Time entries are gathered per day and per activity so that every week can be published as one report.";
inline const char *kJustified =
    "Justified lines spread their words over the whole width of the box, all but the last line of the text.";

// One A4 page with every kind: wrapped and justified text, shapes, nested
// groups, pictures, a Code 128 and a QR symbol.
inline PageRef ShowcasePage()
{
    auto page = std::make_shared<Page>(595, 842, Style({{"TextFont", "Liberation Sans"}}));
    page->Append(Text("Weekly report", 40, 30, 300, 30, Style({{"TextSize", 24.0}, {"TextBold", true}})));
    page->Append(Text(kWrapped, 40, 80, 240, 80));
    page->Append(Text(kJustified, 310, 80, 240, 80, Style({{"TextAlign", "justify"}})));
    page->Append(std::make_shared<RectItem>(40, 180, 160, 80,
                                           Style({{"FillColor", ::Color(0x80, 0xC0, 0xF0)}, {"LineWidth", 2.0}})));
    page->Append(std::make_shared<OvalItem>(220, 180, 160, 80, Style({{"FillColor", ::Color(0xF0, 0xC0, 0x40)}})));
    page->Append(std::make_shared<RoundRectItem>(400, 180, 150, 80, 12, 12,
                                                Style({{"LineColor", ::Color(0xC0, 0x20, 0x20)}, {"LineWidth", 3.0}})));
    page->Append(std::make_shared<LineItem>(40, 280, 555, 280, Style({{"LineWidth", 1.0}})));
    auto inner = std::make_shared<GroupItem>(10, 10, ItemList{std::make_shared<RectItem>(0, 0, 100, 40),
                                                              Text("Inner group", 5, 5, 90, 20)},
                                             Style({{"FillColor", ::Color(0xE0, 0xFF, 0xE0)}}));
    // The tags let a test tell the two groups apart, as one lies inside the other.
    inner->Tag = Variant("inner");
    auto outer = std::make_shared<GroupItem>(40, 300, ItemList{std::make_shared<RectItem>(0, 0, 240, 120), inner,
                                                               Text("Outer group", 130, 70, 100, 20)});
    outer->Tag = Variant("outer");
    page->Append(outer);
    // The same 2:1 picture goes twice into a 120 by 120 box. This one gives up its ratio and can
    // fill the square; with the ratio kept, 80 by 40 would fit as 120 by 60.
    auto stretched = std::make_shared<ImageItem>(Quarters(80, 40), 310, 300, 120, 120);
    stretched->SetRetainAspectRatio(false);
    page->Append(stretched);
    page->Append(std::make_shared<ImageItem>(Quarters(80, 40), 440, 300, 120, 120));
    auto code128 = std::make_shared<BarcodeItem>(40, 460, 260, 90);
    code128->SetBarcodeFormat(20);
    code128->SetText("TB-2026-0042");
    page->Append(code128);
    auto qr = std::make_shared<BarcodeItem>(360, 450, 140, 140);
    qr->SetBarcodeFormat(58);
    qr->SetText("https://example.org/week/51");
    page->Append(qr);
    page->Append(Text("Page 1", 40, 790, 515, 20, Style({{"TextAlign", "right"}})));
    return page;
}

inline std::shared_ptr<Document> ShowcaseDocument(int pages = 2)
{
    auto doc = std::make_shared<Document>();
    // Pages after the first have another size, so a document of two or more pages mixes sizes.
    // With 0 pages the loop adds none.
    for (int i = 0; i < pages; ++i)
        doc->AppendPage(i == 0 ? ShowcasePage() : std::make_shared<Page>(612, 792));
    // Page counts from 0, so index 1 exists only from two pages on. Any third or later page stays
    // empty.
    if (pages > 1)
        doc->Page(1)->Append(Text("Second page", 50, 50, 300, 30));
    return doc;
}

}  // namespace RenderFixture
