/*
 * Gives each test a workspace whose canvas reads from its own SQLite file, written with one
 * connection and then opened and read into a schema by the wrapper. The helpers work on two sides:
 * addBand and addItem change the canvas's model directly, while expand, select and the row readers
 * go through the tree by caption. Nothing here loads the tree, so a test calls LoadObjectList
 * before it looks for rows. The inspector is absent until showWithInspector is called.
 */
#pragma once

#include "../DesignerWindows.h"
#include "reports/model/PreferencesFixture.h"

#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/inspector/DEZ_PropertyListCC.h"
#include "reports/designer/workspace/ccDEZ_Scroller.h"

#include <QTreeWidgetItem>

#include <memory>

// A workspace on the X server over a real SQLite database shaped like the
// time database (entries and activities, a view, and a table that bears a
// folder's caption), with a property inspector and counters of what the
// workspace tells its host.
class WorkspaceFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        PreferencesModule::ReadPrefs();
        const QString path = TestEnvironment::NewFolder(QStringLiteral("ws")) + QStringLiteral("/time.db");
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // which copes with a workspace that was never made.
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration INTEGER, activityId INTEGER, "
            "entry TEXT);"
            "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT);"
            "CREATE TABLE Tables (x TEXT);"
            "CREATE VIEW long_entries AS SELECT id, duration FROM entries WHERE duration > 60;")));
        // The creating connection ends here; the wrapper opens the same file with a connection of
        // its own.
        db.Close();
        wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(path);
        ASSERT_TRUE(wrapper->Connect());
        wrapper->LoadSchema(nullptr, false);

        ws = std::make_unique<ccDEZ_Scroller>();
        ws->resize(800, 500);
        canvas = ws->Designer();
        canvas->Reset(612, 792, 36, 36, 36, 36);
        // The tree finds its database through this canvas field, so a test can swap or clear it
        // and load the tree again.
        canvas->oDBWrapper = wrapper;
        QObject::connect(ws.get(), &ccDEZ_Scroller::PerformUpdateToolbar, [this] { ++toolbarUpdates; });
        QObject::connect(ws.get(), &ccDEZ_Scroller::UndoChanged, [this] { ++undoChanges; });
    }
    void TearDown() override
    {
        // The workspace points to the inspector without owning it, so it goes first. The canvas
        // pointer dangles from here on.
        ws.reset();
        inspector.reset();
        PreferencesFixture::TearDown();
    }

    // The type also serves as UID, so two bands of one type share both. With a lowest bottom edge
    // of 60, the next band is placed at 70.
    DEZ_PrintKit::PrintBandRef addBand(const QString &type)
    {
        auto band = std::make_shared<DEZ_PrintKit::PrintBand>(canvas);
        band->BandType = type;
        band->SetUIDUnchecked(type);
        band->Height = 60;
        // Stacked below the bands already there, so that the canvas keeps
        // them in the order they were added.
        double top = 0;
        for (const auto &other : canvas->aroBands)
            top = std::max(top, other->Bottom() + 10);
        band->SetTop(top);
        canvas->aroBands.push_back(band);
        canvas->AdjustBands();
        return band;
    }
    template <class T>
    std::shared_ptr<T> addItem(const DEZ_PrintKit::PrintBandRef &band, const QString &uid)
    {
        // Band and item are linked both ways, by SetBand and AppendItem. Data stays unset; a test
        // that needs it fills it in afterwards.
        auto item = std::make_shared<T>(canvas);
        item->SetUIDUnchecked(uid);
        item->SetBand(band);
        band->AppendItem(item);
        return item;
    }
    void showWithInspector()
    {
        inspector = std::make_unique<DEZ_PropertyListCC>();
        inspector->resize(228, 500);
        ws->oPropertyList = inspector.get();
        ws->show();
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(DesignerWindows::WaitForExposed(ws.get()));
    }

    // The tree's rows from the top: their texts.
    QStringList rowTexts() const
    {
        QStringList texts;
        for (const QTreeWidgetItem *row : ws->lbSchema()->AllRows())
            texts << row->text(0);
        return texts;
    }
    // Gives the first exact match or -1. Row numbers shift whenever a folder opens or closes, so
    // look them up afresh instead of keeping them.
    int rowOf(const QString &text) const { return int(rowTexts().indexOf(text)); }
    void expand(const QString &text) { ws->lbSchema()->SetExpanded(rowOf(text), true); }
    void select(const QStringList &texts)
    {
        ws->lbSchema()->clearSelection();
        // Rows are added one at a time in the order given, and that order matters when items and
        // bands are mixed.
        for (const QString &text : texts)
            ws->lbSchema()->SetSelected(rowOf(text), true);
    }
    QStringList selectedRowTexts() const
    {
        QStringList texts;
        for (const QTreeWidgetItem *row : ws->lbSchema()->AllRows())
            if (row->isSelected())
                texts << row->text(0);
        return texts;
    }
    QStringList canvasSelection() const
    {
        QStringList uids;
        for (const auto &item : canvas->SelectedItems())
            uids << item->UID();
        return uids;
    }

    DID_UdadezodEro::DBWrapperRef wrapper;
    std::unique_ptr<ccDEZ_Scroller> ws;
    std::unique_ptr<DEZ_PropertyListCC> inspector;
    DEZ_PrintKit::DesignCanvasWidget *canvas = nullptr;
    // Counts from SetUp on; a test sets it to 0 just before the step it measures.
    int toolbarUpdates = 0;
    int undoChanges = 0;
};
