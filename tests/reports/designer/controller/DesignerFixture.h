/*
 * Gives a test a live designer in a shown window, over a two-table SQLite file written anew in a
 * folder of its own. The designer starts without a database; a test that wants one calls
 * Connect(), which may be repeated. Signals, data notices and suggested file names collect in the
 * lists and counters at the end of the class, so a test acts on the designer and then reads them.
 * Dialogs that would block are answered by callbacks set up before the action that opens them.
 */
#pragma once

#include "../DesignerWindows.h"
#include "support/TestEnvironment.h"

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/SQLiteDatabase.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/data/DID_UdadezodEro/ReportDataNotifier.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/controller/DesignerCC.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// A designer in a window of its own on the X server, over a small time
// database in a real SQLite file.
class DesignerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The style dictionary is static and outlives a test, so it is emptied and given its
        // default before the designer is built.
        DEZ_PrintKit::DictStyles::Reset();
        DEZ_PrintKit::DictStyles::Store(QStringLiteral("DefaultStyle"), DEZ_PrintKit::DefaultStyle());
        // The data layer's own notices (keys into missing tables, joins it
        // cannot find) would otherwise open boxes after the test.
        DID_UdadezodEro::ReportDataNotifier::SetHandler(
            [this](const QString &message, const QString &explanation, const QString &) {
                notices << message + QStringLiteral(" | ") + explanation;
            });
        folder = TestEnvironment::NewFolder(QStringLiteral("designer"));
        dbPath = folder + QStringLiteral("/time.db");
        MakeTimeDatabase(dbPath);

        window = std::make_unique<QWidget>();
        window->resize(1200, 680);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the designer as its child, so the plain pointer is good only until the
        // window is reset.
        designer = new DesignerCC(window.get());
        layout->addWidget(designer);
        // Connected after construction, so whatever the constructor emits is not counted.
        QObject::connect(designer, &DesignerCC::TitleChange, [this](const QString &t) { titles << t; });
        QObject::connect(designer, &DesignerCC::UndoChanged, [this] { ++undoChanges; });
        QObject::connect(designer, &DesignerCC::PerformUpdateToolbar, [this] { ++toolbarUpdates; });
        QObject::connect(designer, &DesignerCC::WindowSuggestion, [this](const QRect &r) { suggestions << r; });
        window->show();
        ASSERT_TRUE(DesignerWindows::WaitForExposed(window.get()));
    }

    void TearDown() override
    {
        // The window goes first, taking the designer with it while styles and notice handler are
        // still in place. The handler captures this fixture and must be removed before the fixture
        // dies.
        window.reset();
        DID_UdadezodEro::ReportDataNotifier::SetHandler(nullptr);
        DEZ_PrintKit::DictStyles::Reset();
    }

    static void MakeTimeDatabase(const QString &path)
    {
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE activities (id INTEGER PRIMARY KEY, name TEXT, region TEXT);"
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration INTEGER, "
            "activityId INTEGER REFERENCES activities(id), entry TEXT, amount REAL);"
            "INSERT INTO activities VALUES (1, 'Design', 'North'), (2, 'Build', 'South');"
            "INSERT INTO entries VALUES (1, '2026-01-05 09:00:00', 30, 1, 'sketch', 1.5),"
            " (2, '2026-01-05 10:00:00', 45, 2, 'walls', 2.25);")));
        // Closed here, as the designer reaches the file through a wrapper of its own.
        db.Close();
    }

    // A new wrapper each time, so a second Connect() hands over another object for the same file.
    DID_UdadezodEro::DBWrapperRef TimeWrapper() const
    {
        auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
        wrapper->SetSQLiteDatabaseFile(dbPath);
        return wrapper;
    }

    void Connect() { designer->NewConnection(TimeWrapper()); }

    DEZ_PrintKit::DesignCanvasWidget &Canvas() const { return *designer->GetDesigner(); }

    // The band of a kind (the first one), or nullptr.
    DEZ_PrintKit::PrintBandRef Band(const QString &type) const
    {
        for (const auto &band : designer->Bands())
            if (band->BandType == type)
                return band;
        return nullptr;
    }

    QStringList BandTypes() const
    {
        QStringList types;
        for (const auto &band : designer->Bands())
            types << band->BandType;
        return types;
    }

    // Saving answers with this path (nothing answers "" for a cancelled dialog).
    void AnswerSaveWith(const QString &path)
    {
        // The callback stays set after this returns, so it holds its own copy of the path.
        designer->AskSaveFileName = [this, path](const QString &suggested) {
            suggestedNames << suggested;
            return path;
        };
    }

    static QString ReadFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        // A file that cannot be opened reads as a null string, which compares equal to an empty
        // one.
        return QString::fromUtf8(file.readAll());
    }

    static bool WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A short write fails as well as a file that does not open.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Runs `steps` on the next modal window that opens (a real editor).
    static void WhenModalOpens(std::function<void(QWidget *)> steps)
    {
        // Call this before the action that opens the dialog: that action blocks, and the timer
        // then fires from the dialog's own event loop.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, steps] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            // Stopped before the steps run, since they may process events and a further tick would
            // run them twice. Deletion is deferred because the timer is still emitting.
            poll->stop();
            poll->deleteLater();
            DesignerWindows::WaitForExposed(modal);
            steps(modal);
            // A dialog the steps left open is rejected, so that the blocked call can return.
            if (modal->isVisible())
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
        });
        poll->start();
    }

    QString folder;
    QString dbPath;
    std::unique_ptr<QWidget> window;
    DesignerCC *designer = nullptr;
    QStringList titles;
    QStringList notices;
    QStringList suggestedNames;
    QList<QRect> suggestions;
    int undoChanges = 0;
    int toolbarUpdates = 0;
};
