// libFuzzer target: the input is a whole report file. The designer opens it
// as a user's file (over a small database: the file's own connection is
// replaced, so an input never names a file to open), saves it, opens what it
// saved and saves again (both texts must agree); its bands are written and
// read back on their own too. The input as it stands and the designer's saved
// text are then run over the database and the pages are exported as CSV, HTML
// and PDF. Whatever the input, every step must end in a result, a refusal
// with a message, or one of the platform's exceptions: no crash, no hang, no
// sanitizer report.

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/designer/controller/DefinitionReader.h"
#include "reports/designer/controller/DesignerCC.h"
#include "reports/designer/controller/SaveInfo.h"
#include "reports/engine/CSVRenderer.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/Document.h"
#include "reports/model/Page.h"
#include "reports/model/PreferencesModule.h"
#include "reports/model/View.h"
#include "reports/model/renderers/HTMLRenderer.h"
#include "reports/model/renderers/QMR_ZadaruDynaPDF.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

using namespace DEZ_PrintKit;

namespace {

QTemporaryDir *g_home = nullptr;
QString g_database;
DesignerCC *g_designer = nullptr;

// Inputs past this size only slow the search down; size bounds have tests
// of their own.
constexpr size_t kMaxInput = 256 * 1024;

[[noreturn]] void fail(const char *why, const QString &first = QString(), const QString &second = QString())
{
    std::fprintf(stderr, "%s\n--- first:\n%s\n--- second:\n%s\n", why, qPrintable(first), qPrintable(second));
    std::abort();
}

void resetStyles()
{
    DictStyles::Reset();
    DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
}

// Opens the definition in the designer, saves it, opens the saved text and
// saves again. Returns the saved text, or "" when the designer refused the
// input.
QString designerRound(const QString &text)
{
    // Parsed again: the steps before may have changed the tree they read.
    const JSONItemRef definition = JSONItem::Parse(text);
    auto connection = JSONItem::NewObject();
    connection->SetValue(QStringLiteral("db"), QStringLiteral("SQLite"));
    connection->SetValue(QStringLiteral("dbFile"), QString::fromLatin1(SaveInfo::Of(g_database).toUtf8().toBase64()));
    definition->SetValue(QStringLiteral("Connection"), connection);
    const QString input = definition->ToString();

    resetStyles();
    if (!g_designer->OpenReportText(input))
        return QString();
    // A report the designer opened, it must save, and what it saved, it must
    // open and save again to the same text.
    QString first;
    try {
        first = g_designer->SaveReportToText();
        resetStyles();  // a fresh session: the second opening knows only the file
        if (!g_designer->OpenReportText(first))
            fail("the designer's own text does not open", first);
        QString second = g_designer->SaveReportToText();
        if (second != first && !DefinitionReader::Array(definition, QStringLiteral("Bands"))) {
            // A file without bands opens without any, and its save writes an
            // empty list, which opens with the hidden report header and
            // footer: from there on the text must hold.
            first = second;
            resetStyles();
            if (!g_designer->OpenReportText(first))
                fail("the designer's own text does not open", first);
            second = g_designer->SaveReportToText();
        }
        if (second != first)
            fail("saved again, the report changed", first, second);
    } catch (const RuntimeException &error) {
        fail("an opened report does not save", first, error.Message());
    }
    return first;
}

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
    // In memory where there is such a folder: exports are flushed to the disk
    // before they replace the old file.
    static QTemporaryDir home(QDir(QStringLiteral("/dev/shm")).exists()
                                  ? QStringLiteral("/dev/shm/report_file_fuzzer-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/report_file_fuzzer-XXXXXX"));
    g_home = &home;
    PreferencesModule::SetApplicationDataFolder(home.path());
    resetStyles();
    // The data layer's notices would be queued as boxes for an event loop
    // that never runs here.
    DID_UdadezodEro::ReportDataNotifier::SetHandler([](const QString &, const QString &, const QString &) {});
    static QWidget window;
    window.resize(1000, 700);
    g_designer = new DesignerCC(&window);
    // The application's own tables, a few rows.
    g_database = QDir(home.path()).filePath(QStringLiteral("time.db"));
    SQLiteDatabase db;
    db.SetDatabaseFile(g_database);
    if (!db.CreateDatabaseFile()
        || !db.SQLExecute(QStringLiteral("CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, publish INTEGER, "
                                         "mappings TEXT, tag INTEGER, meta TEXT)"))
        || !db.SQLExecute(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration NUMERIC, "
                                         "activityId INTEGER REFERENCES activities(id), entry TEXT, tag INTEGER, meta TEXT)"))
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
    if (size > kMaxInput)
        return 0;
    // Any box a step asks for is answered, never shown; one recorder per
    // input, so that the records do not pile up.
    DialogRecorder dialogs;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    JSONItemRef definition;
    try {
        definition = JSONItem::Parse(text);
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
    QString saved;
    try {
        saved = designerRound(text);
    } catch (const RuntimeException &) {
    }
    if (!saved.isEmpty())
        run(JSONItem::Parse(saved));
    return 0;
}
