/*
 * Turns a render pass into a list of strings that a test can compare with the expected order of
 * calls. The renderer's overrides draw nothing: they pass an operation name to note or notePage,
 * which build the entry and hand it to record, the one place that changes the renderer's state.
 * Make gives items the tags that show up in those entries, and Counted wraps an item kind to tally
 * its change announcements.
 */
#pragma once

// Helpers for the document model's tests: a renderer that writes down every
// call, and item kinds that count their change announcements.

#include "reports/model/BarcodeItem.h"
#include "reports/model/Document.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IPage.h"
#include "reports/model/IRenderer.h"
#include "reports/model/ImageItem.h"
#include "reports/model/LineItem.h"
#include "reports/model/OvalItem.h"
#include "reports/model/RectItem.h"
#include "reports/model/RoundRectItem.h"
#include "reports/model/TextItem.h"
#include "reports/model/View.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

namespace ModelTest {

// Each call as "Operation" or "Operation:name", the name taken from the
// element's Tag when it is a text (so a test can tell its items apart).
class RecordingRenderer : public QMR_Zadaru::IRenderer {
public:
    QStringList calls;
    // Not owned: it holds the address of the caller's view, so compare it freely but follow it
    // only while that view is alive.
    const QMR_Zadaru::View *lastView = nullptr;
    // Called with each entry before it is recorded; may throw.
    std::function<void(const QString &)> beforeCall;

    void Barcode(QMR_Zadaru::BarcodeItem &item, const QMR_Zadaru::View &view) override { note("Barcode", &item, view); }
    void BeginDocument(QMR_Zadaru::Document &, const QMR_Zadaru::View &view) override
    {
        note("BeginDocument", nullptr, view);
    }
    void BeginGroup(QMR_Zadaru::GroupItem &group, const QMR_Zadaru::View &view) override
    {
        note("BeginGroup", &group, view);
    }
    void BeginPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view) override { notePage("BeginPage", page, view); }
    void EndDocument(QMR_Zadaru::Document &, const QMR_Zadaru::View &view) override
    {
        note("EndDocument", nullptr, view);
    }
    void EndGroup(QMR_Zadaru::GroupItem &group, const QMR_Zadaru::View &view) override
    {
        note("EndGroup", &group, view);
    }
    void EndPage(QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view) override { notePage("EndPage", page, view); }
    void Image(QMR_Zadaru::ImageItem &item, const QMR_Zadaru::View &view) override { note("Image", &item, view); }
    void Line(QMR_Zadaru::LineItem &item, const QMR_Zadaru::View &view) override { note("Line", &item, view); }
    void Oval(QMR_Zadaru::OvalItem &item, const QMR_Zadaru::View &view) override { note("Oval", &item, view); }
    void PlainText(QMR_Zadaru::TextItem &item, const QMR_Zadaru::View &view) override
    {
        note("PlainText", &item, view);
    }
    void Rect(QMR_Zadaru::RectItem &item, const QMR_Zadaru::View &view) override { note("Rect", &item, view); }
    void RoundRect(QMR_Zadaru::RoundRectItem &item, const QMR_Zadaru::View &view) override
    {
        note("RoundRect", &item, view);
    }

private:
    // The document calls pass a null item, and a tag that is not text is left out; both give the
    // bare operation name. A rectangle tagged "a" gives "Rect:a".
    void note(const char *op, QMR_Zadaru::Item *item, const QMR_Zadaru::View &view)
    {
        QString entry = QString::fromLatin1(op);
        if (item && item->Tag.IsText())
            entry += QLatin1Char(':') + item->Tag.StringValue();
        record(entry, view);
    }
    // Pages are told apart by width instead of a tag: one 595 wide gives "BeginPage:595".
    void notePage(const char *op, QMR_Zadaru::IPage &page, const QMR_Zadaru::View &view)
    {
        record(QString::fromLatin1(op) + QLatin1Char(':') + QString::number(page.Width()), view);
    }
    void record(const QString &entry, const QMR_Zadaru::View &view)
    {
        // The hook runs first, so if it throws, the entry is not added and lastView keeps its
        // earlier value. An empty std::function would itself throw when called, hence the test.
        if (beforeCall)
            beforeCall(entry);
        calls.append(entry);
        lastView = &view;
    }
};

// An item kind whose change announcements are counted.
template <class Kind>
class Counted : public Kind {
public:
    using Kind::Kind;
    int changes = 0;

protected:
    // Does not pass the call on to Kind, so the base handling is skipped. An announcement about
    // another item fails the test but is still counted.
    void ItemChanged(QMR_Zadaru::Item &item) override
    {
        EXPECT_EQ(&item, static_cast<QMR_Zadaru::Item *>(this));
        ++changes;
    }
};

template <class T, class... Args>
std::shared_ptr<T> Make(const char *name, Args &&...args)
{
    auto item = std::make_shared<T>(std::forward<Args>(args)...);
    item->Tag = QString::fromLatin1(name);
    return item;
}

}  // namespace ModelTest
