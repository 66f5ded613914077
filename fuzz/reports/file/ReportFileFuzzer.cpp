// libFuzzer target: the input is a whole report file. It is read as the
// engine reads one (bands, layout, styles, conditions), its bands are written
// and read back (both texts must agree), it is run over a small database and
// the pages are exported as CSV, HTML and PDF. Whatever the input, every step
// must end in a result or one of the platform's exceptions: no crash, no
// hang, no sanitizer report.

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/engine/CSVRenderer.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/Document.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/View.h"
#include "reports/model/renderers/HTMLRenderer.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace DEZ_PrintKit;

namespace {

QTemporaryDir *g_home = nullptr;
QString g_database;

// Written and read back, a band must write the same text again.
void saveAndReopen(const JSONItemRef &bands)
{
    if (!bands || !bands->IsArray())
        return;
    for (int i = 0; i < bands->Count() && i < 50; ++i) {
        PrintBandRef band;
        try {
            band = PrintBand::FromJSON(bands->ChildAt(i), nullptr, nullptr);
        } catch (const RuntimeException &) {
            continue;
        }
        const QString written = band->SerializeJSON()->ToString();
        PrintBandRef reopened;
        try {
            reopened = PrintBand::FromJSON(JSONItem::Parse(written), nullptr, nullptr);
        } catch (const RuntimeException &) {
            // What the program wrote, it must read.
            std::abort();
        }
        if (reopened->SerializeJSON()->ToString() != written)
            std::abort();
    }
}

void exportPages(const ReportQMR::PageArray &pages)
{
    auto document = std::make_shared<QMR_Zadaru::Document>();
    for (size_t i = 0; i < pages.size() && i < 20; ++i)
        document->AppendPage(pages[i]);
    if (document->PageCount() == 0)
        return;
    QMR_Zadaru::View view;
    view.Scale = 1.0;
    const QDir out(g_home->path());
    try {
        CSVRenderer csv(out.filePath(QStringLiteral("run.csv")));
        document->Render(&csv, view);
    } catch (const RuntimeException &) {
    }
    try {
        QMR_ZadaruDynaPDF::Renderer pdf{QString()};
        document->Render(&pdf, view);
    } catch (const RuntimeException &) {
    }
    try {
        const QMR_Zadaru::PageRef page = document->Page(0);
        QMR_Zadaru::View pageView = view;
        QMR_Zadaru::HTMLRenderer html(out.filePath(QStringLiteral("page_1.html")));
        page->Render(&html, pageView);
    } catch (const RuntimeException &) {
    }
}

void run(const JSONItemRef &definition)
{
    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(g_database);
    if (!wrapper->Connect())
        std::abort();
    wrapper->LoadSchema(nullptr, false);
    try {
        ReportQMR engine(wrapper, definition);
        engine.PrepareRun();
        const ReportQMR::PageArrayRef pages = engine.CreateReport(engine.oDBWrapper, nullptr);
        if (pages)
            exportPages(*pages);
    } catch (const RuntimeException &) {
    }
    wrapper->Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QTemporaryDir home;
    g_home = &home;
    PreferencesModule::SetApplicationDataFolder(home.path());
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
    // Any box a step asks for is answered, never shown.
    static DialogRecorder dialogs;
    // The application's own tables, a few rows.
    g_database = QDir(home.path()).filePath(QStringLiteral("time.db"));
    SQLiteDatabase db;
    db.SetDatabaseFile(g_database);
    if (!db.CreateDatabaseFile()
        || !db.SQLExecute(QStringLiteral("CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, "
                                         "mappings TEXT, tag INTEGER, meta TEXT)"))
        || !db.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, "
                                         "activityId INTEGER, entry TEXT, tag INTEGER, meta TEXT)"))
        || !db.SQLExecute(QStringLiteral("INSERT INTO activities (id, name) VALUES (1, 'Admin'), (2, 'Build')"))
        || !db.SQLExecute(QStringLiteral("INSERT INTO entries (dateTime, duration, activityId, entry) VALUES "
                                         "('2026-01-05 09:00:00', 1.5, 1, 'mail'), ('2026-01-05 10:00:00', 2, 2, 'code'), "
                                         "('2026-01-06 09:00:00', 3, 1, 'plan')")))
        std::abort();
    db.Close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    JSONItemRef definition;
    try {
        definition = JSONItem::Parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const RuntimeException &) {
        return 0;
    }
    if (!definition || !definition->IsObject())
        return 0;
    try {
        saveAndReopen(definition->Child(QStringLiteral("Bands")));
    } catch (const RuntimeException &) {
    }
    run(definition);
    return 0;
}
