/*
 * Gives the entry browser tests a started engine, direct access to its database, and shortcuts for
 * driving the window. Tests put rows straight into the entries table, open a week by its label,
 * act on the widgets, then compare the table, the application log and the recorded message boxes
 * with what they expect. Log and message lists grow during a test, so a test notes the count first
 * and looks only at what came after.
 */
#pragma once

#include "browser/screenshots/tbBrowser.h"
#include "browser/entries/tbEntryBrowser.h"
#include "browser/entries/tbEntryBrowserPublish.h"
#include "browser/entries/tbEntryBrowserRow.h"
#include "core/services/CoreServices.h"
#include "core/engine/Engine.h"
#include "core/EngineTestHelper.h"
#include "core/windows/tbLog.h"
#include "platform/DialogRecorder.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

// A real engine on a folder of its own (a real "time.db" with its
// migrations), two activities, and the entry browser opened over it. Every
// message box is answered by the recorder.
class EntryBrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoreServices::Instance().ResetToStandIns();
        Engine &engine = EngineTestHelper::Start();
        engine.SetActivities(QStringLiteral(R"([{"id":101,"name":"Coding"},{"id":102,"name":"Meetings"}])"));
        ASSERT_TRUE(engine.SetActivityName(101, QStringLiteral("Coding"), true, QStringLiteral("{}"), 0, QString()));
        ASSERT_TRUE(engine.SetActivityName(102, QStringLiteral("Meetings"), true, QStringLiteral("{}"), 0, QString()));
        // This static outlives a window, so a destination chosen in an earlier test would
        // otherwise carry over.
        tbEntryBrowserPublish::lastIndex = -1;
    }

    void TearDown() override
    {
        // The windows go before the engine stops. Asking for the existing one gives null where a
        // test opened none or has already deleted it.
        if (tbEntryBrowser *window = tbEntryBrowser::Existing())
            delete window;
        if (tbBrowser *browser = tbBrowser::Existing())
            delete browser;
        if (tbLog *log = tbLog::Existing())
            log->close();
        QApplication::processEvents();
        EngineTestHelper::Stop();
    }

    static Engine &E() { return *App().Engine; }

    // Writes past the window, so a week already on display gets no row for the entry. A failed
    // assertion leaves only this helper, and the test goes on.
    static void AddEntry(const QString &dateTime, qint64 activity, const QString &text, double duration)
    {
        ASSERT_TRUE(E().TimeDB->SQLExecute(
            QStringLiteral("INSERT INTO entries (dateTime, activityId, entry, duration) VALUES (?, ?, ?, ?)"),
            {dateTime, activity, text, duration}))
            << E().TimeDB->ErrorMessage().toStdString();
    }

    // "activity|entry|duration" of the entry stored under the key, "" for none.
    static QString Stored(const QString &dateTime)
    {
        auto rows = E().TimeDB->SQLSelect(
            QStringLiteral("SELECT activityId, entry, duration FROM entries WHERE dateTime = ?"), {dateTime});
        if (!rows || rows->RecordCount() == 0)
            return QString();
        rows->MoveFirst();
        // The double prints in its short form: 101, "Parser" and 1.25 give "101|Parser|1.25",
        // while a duration of 1.0 ends in "|1".
        return QStringLiteral("%1|%2|%3")
            .arg(rows->ColumnAt(0).Int64Value())
            .arg(rows->ColumnAt(1).StringValue())
            .arg(rows->ColumnAt(2).DoubleValue());
    }

    static QStringList Keys()
    {
        QStringList keys;
        // Zero-padded keys with the year first sort as text in time order.
        auto rows = E().TimeDB->SQLSelect(QStringLiteral("SELECT dateTime FROM entries ORDER BY dateTime"));
        for (rows->MoveFirst(); !rows->IsEOF(); rows->MoveNext())
            keys << rows->ColumnAt(0).StringValue();
        return keys;
    }

    static QStringList Items(const QComboBox *popup)
    {
        QStringList items;
        for (int i = 0; i < popup->count(); ++i)
            items << popup->itemText(i);
        return items;
    }

    static qsizetype LogMark() { return E().AppLogCount(); }
    // The application log's messages from a mark on, without their time stamp.
    static QStringList LogSince(qsizetype mark)
    {
        const QStringList log = E().AppLog();
        QStringList out;
        // Cuts at the first "] " only, so a later tag stays, as in "[Script] week 2024-12-30 to
        // 2025-01-05".
        for (qsizetype i = mark; i < log.size(); ++i)
            out << log[i].section(QStringLiteral("] "), 1);
        return out;
    }

    static tbEntryBrowser &Open() { return tbEntryBrowser::Instance(); }

    // Opens the window and chooses the week whose label is given.
    static tbEntryBrowser &OpenWeek(const QString &label)
    {
        tbEntryBrowser &window = Open();
        ChooseWeek(window, label);
        return window;
    }

    static void ChooseWeek(tbEntryBrowser &window, const QString &label)
    {
        const int index = window.popWeek->findText(label);
        ASSERT_GE(index, 0) << label.toStdString() << " in " << Items(window.popWeek).join(',').toStdString();
        // Qt signals a change only if the index differs, so choosing the week already current
        // triggers nothing.
        window.popWeek->setCurrentIndex(index);
    }

    // Covers the whole test so far; callers skip the earlier ones with mid().
    static QStringList Messages(const DialogRecorder &dialogs)
    {
        QStringList out;
        for (const DialogRecord &record : dialogs.Records())
            out << record.message;
        return out;
    }

    // Built with the fixture, so it is in place before SetUp and lasts beyond TearDown.
    DialogRecorder Dialogs;
};
