#pragma once

#include "RunFixture.h"

#include "platform/Clock.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/Document.h"
#include "reports/model/Page.h"
#include "reports/model/TextItem.h"

#include <QRegularExpression>

#include <memory>

// A time database of three activities with fourteen entries each and a
// grouped report over it that needs several pages: a page header with the
// run's date and "Page k of n", a group header repeated on each page, the
// entries, and a sum per group. The run's moment comes from a fake clock.
class GroupedRunFixture : public RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        clock = std::make_unique<FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(10, 15, 0)));
        clock->Install();
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("DELETE FROM entries")));
        QStringList rows;
        for (int activity = 1; activity <= 3; ++activity)
            for (int i = 1; i <= kPerActivity; ++i)
                rows << QStringLiteral("('2026-02-%1 %2:00:00', %3, %4, 'e%4-%5')")
                            .arg(i, 2, 10, QLatin1Char('0'))
                            .arg(8 + activity, 2, 10, QLatin1Char('0'))
                            .arg(0.25 * (i % 5) + activity * 1.5)
                            .arg(activity)
                            .arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_NO_FATAL_FAILURE(execute(QStringLiteral("INSERT INTO entries (dateTime, duration, activityId, entry) VALUES ")
                                        + rows.join(QStringLiteral(", "))));
    }
    void TearDown() override { clock.reset(); }

    static constexpr int kPerActivity = 14;

    // `count` more entries, a minute apart from `from`, over the three
    // activities in turn, named `prefix` and a number from 1001.
    void AddEntries(int count, const QString &from, const QString &prefix)
    {
        ASSERT_NO_FATAL_FAILURE(execute(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO entries (dateTime, duration, activityId, entry) "
                           "SELECT datetime('%2', '+' || i || ' minutes'), 0.25 * (i % 7), 1 + i % 3, "
                           "'%3' || (1000 + i) FROM n")
                .arg(count)
                .arg(from, prefix)));
    }

    static QString Definition()
    {
        return QStringLiteral(R"J({"Styles": [],
          "PageLayout": {"PageWidth": 400, "PageHeight": 300, "PageLeftMargin": 20, "PageRightMargin": 20,
                         "PageTopMargin": 20, "PageBottomMargin": 20},
          "Bands": [
            {"type": "Header", "index": 0, "top": 0, "height": 20,
             "Items": [{"type": "text", "uid": "When", "data": "Printed: //", "Format": "SQL_Date",
                        "position": [0, 0, 170, 14]},
                       {"type": "text", "uid": "P", "data": "Page #### of %%%%", "position": [200, 0, 150, 14]}]},
            {"type": "Break", "index": 1, "top": 25, "height": 18, "groupBy": "entries.activityId",
             "repeatEachPage": true,
             "Items": [{"type": "text", "uid": "AL", "data": "Activity", "position": [0, 0, 60, 14]},
                       {"type": "field", "uid": "A", "FieldName": "entries.activityId", "Alias": "entries.activityId",
                        "position": [70, 0, 40, 14]}]},
            {"type": "Body", "index": 2, "top": 50, "height": 16,
             "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
                        "position": [20, 0, 120, 14]},
                       {"type": "field", "uid": "D", "FieldName": "entries.duration", "Alias": "entries.duration",
                        "Format": "#,##0.00", "position": [150, 0, 80, 14]}]},
            {"type": "Trailing", "index": 3, "top": 75, "height": 18, "groupBy": "entries.activityId",
             "Items": [{"type": "text", "uid": "TL", "data": "Total", "position": [0, 0, 60, 14]},
                       {"type": "field", "uid": "S", "FieldName": "entries.duration", "Alias": "sum(entries.duration)",
                        "Aggregate": "sum", "Format": "#,##0.00", "position": [150, 0, 80, 14]}]}]})J");
    }

    // What the report must show, read from the database itself: per group
    // its header, its entries with their minutes, its sum; one list of cells
    // per row.
    QList<QStringList> ExpectedRows() const
    {
        QList<QStringList> rows;
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        EXPECT_TRUE(db.Connect());
        for (int activity = 1; activity <= 3; ++activity) {
            rows << QStringList{QStringLiteral("Activity"), QString::number(activity)};
            auto entries = db.SQLSelect(
                QStringLiteral("SELECT entry, duration FROM entries WHERE activityId = %1 ORDER BY id").arg(activity));
            EXPECT_TRUE(entries);
            double sum = 0;
            while (entries && !entries->IsEOF()) {
                const double minutes = entries->IdxField(2).DoubleValue();
                sum += minutes;
                rows << QStringList{entries->IdxField(1).StringValue(), QString::number(minutes, 'f', 2)};
                entries->MoveNext();
            }
            rows << QStringList{QStringLiteral("Total"), QString::number(sum, 'f', 2)};
        }
        return rows;
    }

    // Group headers repeated on later pages stand again in the output; without
    // them the rows are the database's, in order.
    static QList<QStringList> WithoutRepeats(const QList<QStringList> &rows, int *repeats)
    {
        QList<QStringList> kept;
        QStringList openGroup;
        *repeats = 0;
        for (const QStringList &row : rows) {
            if (row.value(0) == QLatin1String("Activity")) {
                if (row == openGroup) {
                    ++*repeats;
                    continue;
                }
                openGroup = row;
            } else if (row.value(0) == QLatin1String("Total")) {
                openGroup.clear();
            }
            kept << row;
        }
        return kept;
    }

    static QString RunDate() { return QStringLiteral("2026-03-04"); }

    static std::shared_ptr<QMR_Zadaru::Document> DocumentOf(const ReportQMR::PageArray &pages)
    {
        auto document = std::make_shared<QMR_Zadaru::Document>();
        for (const auto &page : pages)
            document->AppendPage(page);
        return document;
    }

    // The cells of every data row of the pages, in page order (page headers
    // and footers left out).
    static QList<QStringList> RowTexts(const ReportQMR::PageArray &pages)
    {
        QList<QStringList> rows;
        for (const auto &page : pages) {
            for (const auto &item : page->Items()) {
                const auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
                if (!row || row->IsHeaderFooter())
                    continue;
                QStringList cells;
                for (const auto &child : row->Items())
                    if (const auto text = std::dynamic_pointer_cast<QMR_Zadaru::TextItem>(child))
                        cells << text->Text();
                rows << cells;
            }
        }
        return rows;
    }

    std::unique_ptr<FakeClock> clock;
};
