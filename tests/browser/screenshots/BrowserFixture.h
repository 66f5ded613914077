#pragma once

#include "browser/screenshots/tbBrowser.h"
#include "core/engine/Engine.h"
#include "core/EngineTestHelper.h"
#include "platform/RecordSet.h"
#include "platform/SQLiteDatabase.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

// A real engine on a folder of its own (real "time.db"), a capture tree with
// real JPEG files, and the browser window built over them.
class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestHelper::Start();
        App().Engine->SetActivities(
            QStringLiteral(R"([{"id":101,"name":"Coding"},{"id":102,"name":"Meetings"},{"id":103,"name":"Mail"}])"));
    }

    void TearDown() override
    {
        if (tbBrowser *browser = tbBrowser::Existing()) {
            browser->close();
            delete browser;
        }
        EngineTestHelper::Stop();
    }

    static QString Store() { return App().Engine->ScreenshotFolder(); }

    // Writes one capture moment: one JPEG per display, in display order.
    // displays: (width, height, x, y) per display, shaded by display number.
    static void WriteCapture(int year, int month, int day, int h, int m, int s,
                             const QVector<QRect> &displays = {QRect(0, 0, 160, 90)})
    {
        const QString folder = QStringLiteral("%1/%2/%3/%4").arg(Store()).arg(year).arg(month).arg(day);
        QDir().mkpath(folder);
        for (int d = 0; d < displays.size(); ++d) {
            QImage picture(displays[d].size(), QImage::Format_RGB32);
            picture.fill(d == 0 ? QColor(200, 40, 40) : QColor(40, 40, 200));
            const QString name = QStringLiteral("%1-%2-%3_disp-%4_pos%5x%6.jpg")
                                     .arg(h)
                                     .arg(m)
                                     .arg(s, 2, 10, QLatin1Char('0'))
                                     .arg(d + 1)
                                     .arg(displays[d].x())
                                     .arg(displays[d].y());
            ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + name, "JPEG", 80));
        }
    }

    // Captures every `step` seconds from h:m:00, `count` of them, two displays.
    static void WriteDay(int year, int month, int day, int h, int m, int count, int step)
    {
        for (int i = 0; i < count; ++i) {
            const int t = h * 3600 + m * 60 + i * step;
            WriteCapture(year, month, day, t / 3600, (t / 60) % 60, t % 60,
                         {QRect(0, 0, 160, 90), QRect(160, 20, 120, 80)});
        }
    }

    // The window as the user opens it: on the day's latest capture.
    static tbBrowser &OpenAsIs() { return tbBrowser::Instance(); }
    // The tests of editing and stepping work from the day's first capture.
    static tbBrowser &Open()
    {
        tbBrowser &browser = tbBrowser::Instance();
        while (browser.GoPrevVeryFast()) {
        }
        return browser;
    }

    // The stored entry of a moment: "activity|entry|duration", or "" for none.
    static QString StoredEntry(const QString &dateTime)
    {
        auto rows = App().Engine->TimeDB->SQLSelect(
            QStringLiteral("SELECT activityId, entry, duration FROM entries WHERE dateTime = ?"), {dateTime});
        if (!rows || rows->RecordCount() == 0)
            return QString();
        rows->MoveFirst();
        return QStringLiteral("%1|%2|%3")
            .arg(rows->ColumnAt(0).Int64Value())
            .arg(rows->ColumnAt(1).StringValue())
            .arg(rows->ColumnAt(2).DoubleValue());
    }

    static qint64 EntryCount()
    {
        auto rows = App().Engine->TimeDB->SQLSelect(QStringLiteral("SELECT COUNT(*) FROM entries"));
        if (!rows || rows->RecordCount() == 0)
            return -1;
        rows->MoveFirst();
        return rows->ColumnAt(0).Int64Value();
    }

    static QStringList LogSince(qsizetype from)
    {
        const QStringList log = App().Engine->AppLog();
        QStringList out;
        for (qsizetype i = from; i < log.size(); ++i)
            out << log[i].section(QStringLiteral("] "), 1);
        return out;
    }

    static QString CurrentTime(tbBrowser &b)
    {
        return b.ImageDateTime ? b.ImageDateTime->SQLDateTime() : QString();
    }
};
