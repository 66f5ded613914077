#pragma once

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "reports/definition/DesignCanvas.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/StyleTableFixture.h"
#include "reports/definition/bands/PrintBand.h"
#include "support/TestEnvironment.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A fresh designer folder, an empty style table, recorded dialogs and a design
// canvas of a letter page with 36-point margins.
class ItemFixture : public StyleTableFixture {
protected:
    static JSONItemRef json(const QString &text) { return JSONItem::Parse(text); }

    // A band built from JSON (no canvas, no details unless given).
    static DEZ_PrintKit::PrintBandRef bandFrom(const QString &text, DEZ_PrintKit::DesignCanvas *canvas = nullptr,
                                               const DictionaryRef &details = nullptr)
    {
        return DEZ_PrintKit::PrintBand::FromJSON(JSONItem::Parse(text), canvas, details);
    }

    // Stores a text style under `name` in the shared table.
    static DEZ_PrintKit::PrintStyleRef storeStyle(const QString &name, const std::function<void(DEZ_PrintKit::PrintStyle &)> &set = {})
    {
        auto s = std::make_shared<DEZ_PrintKit::PrintStyle>();
        s->Name = name;
        s->Type = QStringLiteral("Text");
        if (set)
            set(*s);
        DEZ_PrintKit::DictStyles::Store(name, s);
        return s;
    }

    // Runs `work` on a thread of its own while this (main) thread keeps its
    // event loop turning, as a report run does; exceptions come back here.
    static void onWorker(const std::function<void()> &work)
    {
        std::atomic<bool> done{false};
        std::exception_ptr error;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        });
        const bool finished = TestEnvironment::ProcessEventsUntil([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
        if (error)
            std::rethrow_exception(error);
    }

    // Writes the whole tree as the designer saves report files.
    static QString reportText(const JSONItemRef &item)
    {
        JSONWriteOptions options;
        options.doublePattern = QStringLiteral("-0.0##############");
        return item->ToString(options);
    }

    DEZ_PrintKit::DesignCanvas canvas;
};
