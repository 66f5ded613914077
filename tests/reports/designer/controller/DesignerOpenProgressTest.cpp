#include "DesignerFixture.h"

#include "reports/designer/controller/ReportLoadProgress.h"
#include "reports/designer/controller/SaveInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// `bands` Body bands of `items` text items each, every item with its uid,
// over the test's database.
QByteArray LargeReport(const QString &dbPath, int bands, int items)
{
    const QByteArray dbFile = SaveInfo::Of(dbPath).toUtf8().toBase64();
    QByteArray bandList;
    int uid = 0;
    for (int b = 0; b < bands; ++b) {
        QByteArray itemList;
        for (int i = 0; i < items; ++i)
            itemList += QByteArray(i ? "," : "") + R"({"type": "text", "uid": "T)" + QByteArray::number(++uid)
                        + R"(", "data": "x", "position": [)" + QByteArray::number(i * 20) + R"(, 0, 18, 10]})";
        bandList += QByteArray(b ? "," : "") + R"({"type": "Body", "height": 12, "Items": [)" + itemList + "]}";
    }
    return R"({"Connection": {"db": "SQLite", "dbFile": ")" + dbFile + R"("}, "Bands": [)" + bandList + "]}";
}

// The Cancel button of the opening's dialog, pressed as a user would.
void PressCancel(QProgressDialog &dialog)
{
    auto *cancel = dialog.findChild<QPushButton *>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
}

class DesignerOpenProgressTest : public DesignerFixture {
protected:
    void TearDown() override
    {
        ReportLoadProgress::Watcher = nullptr;
        DesignerFixture::TearDown();
    }

    // The report the designer holds before the large one is opened: a
    // saved file with one edit on top.
    void OpenFirstReport()
    {
        first = folder + QStringLiteral("/First.zadaru_report");
        const QByteArray dbFile = SaveInfo::Of(dbPath).toUtf8().toBase64();
        ASSERT_TRUE(WriteFile(first, R"({"Connection": {"db": "SQLite", "dbFile": ")" + dbFile + R"("},
            "PageLayout": {"PageWidth": 500, "PageHeight": 700, "PageLeftMargin": 20, "PageRightMargin": 20,
                           "PageTopMargin": 30, "PageBottomMargin": 30},
            "Bands": [{"type": "Header", "height": 30,
                       "Items": [{"type": "text", "uid": "Title", "data": "Hours", "position": [0, 0, 200, 20]}]},
                      {"type": "Body", "height": 20}]})"));
        // A small file opens without a dialog.
        int calls = 0;
        ReportLoadProgress::Watcher = [&](QProgressDialog &) { ++calls; };
        ASSERT_TRUE(designer->OpenReport(QFileInfo(first)));
        ReportLoadProgress::Watcher = nullptr;
        EXPECT_EQ(calls, 0);
        Canvas().UndoAdd(QStringLiteral("Edit"));
        bandsBefore = BandTypes();
        undoBefore = designer->UndoCount();
        titleBefore = titles.last();
        ASSERT_EQ(designer->ReportName(), QStringLiteral("First.zadaru_report"));
    }

    void ExpectFirstReportIntact()
    {
        EXPECT_EQ(BandTypes(), bandsBefore);
        EXPECT_EQ(designer->UndoCount(), undoBefore);
        EXPECT_EQ(designer->ReportName(), QStringLiteral("First.zadaru_report"));
        EXPECT_EQ(titles.last(), titleBefore);
        EXPECT_EQ(Canvas().GetWidth(), 500);
        ASSERT_TRUE(designer->oDBWrapper);
        EXPECT_EQ(Canvas().oDBWrapper, designer->oDBWrapper);
        // Saved again, the file is the first report.
        designer->SaveReport();
        EXPECT_TRUE(ReadFile(first).contains(QStringLiteral("\"Title\"")));
        EXPECT_FALSE(ReadFile(first).contains(QStringLiteral("\"T1\"")));
        // The save is where the next case starts.
        undoBefore = designer->UndoCount();
        titleBefore = titles.last();
    }

    QString first;
    QStringList bandsBefore;
    int undoBefore = 0;
    QString titleBefore;
};

}  // namespace

// A file at the loader's bounds of bands opens with a progress dialog whose
// steps are its bands; Cancel, pressed while the text is parsed or while the
// bands are built, stops the opening and leaves the report the designer had,
// its history, file, title and connection, with no box.
TEST_F(DesignerOpenProgressTest, ALargeReportOpensWithProgressAndACancelKeepsThePreviousReport)
{
    ASSERT_NO_FATAL_FAILURE(OpenFirstReport());
    const QString large = folder + QStringLiteral("/Large.zadaru_report");
    constexpr int kBands = 10000;
    ASSERT_TRUE(WriteFile(large, LargeReport(dbPath, kBands, 2)));

    const struct {
        const char *name;
        bool whileParsing;
    } cases[] = {{"while the text is parsed", true}, {"half way through the bands", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        QString label;
        ReportLoadProgress::Watcher = [&](QProgressDialog &dialog) {
            ++calls;
            label = dialog.labelText();
            const bool parsing = dialog.maximum() == 0;
            if (c.whileParsing ? parsing : (!parsing && dialog.value() == kBands / 2))
                PressCancel(dialog);
        };
        DialogRecorder recorder;
        EXPECT_FALSE(designer->OpenReport(QFileInfo(large)));
        EXPECT_TRUE(designer->KeptPreviousReport());
        EXPECT_EQ(recorder.Count(), 0);
        EXPECT_EQ(label, QStringLiteral("Opening Large.zadaru_report…"));
        EXPECT_EQ(calls, c.whileParsing ? 1 : 1 + kBands / 2);
        ExpectFirstReportIntact();
    }

    // Not cancelled, the whole report opens, a step a band.
    int last = -1, maximum = -1;
    ReportLoadProgress::Watcher = [&](QProgressDialog &dialog) {
        last = dialog.value();
        maximum = dialog.maximum();
    };
    DialogRecorder recorder;
    ASSERT_TRUE(designer->OpenReport(QFileInfo(large)));
    EXPECT_FALSE(designer->KeptPreviousReport());
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(maximum, kBands);
    EXPECT_EQ(last, kBands);
    EXPECT_EQ(designer->ReportName(), QStringLiteral("Large.zadaru_report"));
    EXPECT_EQ(designer->Bands().size(), size_t(kBands + 2));  // with the hidden report header and footer
    // The dialog is gone with the opening.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog *>(widget) && widget->isVisible());
}

// A large file's bands stand in the order of the file, kinds and tops as
// saved, though the canvas is drawn while the opening shows its progress.
TEST_F(DesignerOpenProgressTest, ALargeReportsBandsKeepTheFilesOrderWhenTheCanvasDrawsMeanwhile)
{
    QByteArray items;
    for (int i = 0; i < 6000; ++i)
        items += QByteArray(i ? "," : "") + R"({"type": "text", "uid": "T)" + QByteArray::number(i)
            + R"(", "data": "x", "position": [0, 0, 18, 10]})";
    const QByteArray dbFile = SaveInfo::Of(dbPath).toUtf8().toBase64();
    const QString large = folder + QStringLiteral("/Ordered.zadaru_report");
    ASSERT_TRUE(WriteFile(large,
        R"({"Connection": {"db": "SQLite", "dbFile": ")" + dbFile + R"("},
        "PageLayout": {"PageWidth": 612, "PageHeight": 792, "PageLeftMargin": 36, "PageRightMargin": 36,
                       "PageTopMargin": 36, "PageBottomMargin": 36},
        "Bands": [{"type": "ReportHeader", "index": 0, "top": 0, "height": 30},
                  {"type": "Header", "index": 1, "top": 30, "height": 24},
                  {"type": "Break", "index": 2, "top": 54, "height": 20, "groupBy": "entries.activityId"},
                  {"type": "Body", "index": 3, "top": 74, "height": 22, "Items": [)"
            + items + R"(]},
                  {"type": "Footer", "index": 4, "top": 96, "height": 20},
                  {"type": "ReportFooter", "index": 5, "top": 116, "height": 20}]})"));
    ASSERT_GE(QFileInfo(large).size(), 256 * 1024) << "small files open without progress";
    int drawn = 0;
    ReportLoadProgress::Watcher = [&](QProgressDialog &dialog) {
        if (dialog.maximum() == 0)
            return;
        Canvas().repaint();
        ++drawn;
    };
    DialogRecorder recorder;
    ASSERT_TRUE(designer->OpenReport(QFileInfo(large)));
    EXPECT_EQ(recorder.Count(), 0);
    EXPECT_EQ(drawn, 6);
    EXPECT_EQ(
        BandTypes(), QStringList({ "ReportHeader", "Header", "Break", "Body", "Footer", "ReportFooter" }));
}

// A box that the opening of a large file raises (its text does not read, a
// field it shows is gone from the database) is the user's to answer: it
// takes the input, the progress dialog does not come up over it, and its OK
// ends the opening. Else the application waits for a click that can never
// reach the box.
TEST_F(DesignerOpenProgressTest, ABoxRaisedWhileALargeReportOpensTakesTheUsersClick)
{
    Connect();
    const QByteArray large = LargeReport(dbPath, 2000, 2);
    QByteArray goneField = large;
    goneField.replace(R"({"type": "text", "uid": "T1", "data": "x")",
        R"({"type": "field", "uid": "T1", "FieldName": "entries.gone", "data": "entries.gone")");
    ASSERT_NE(goneField, large);
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = { { "a large file cut short", large.left(large.size() - 20) },
        { "a large file whose field is gone", goneField } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/Large.zadaru_report");
        ASSERT_TRUE(WriteFile(path, c.text));
        QPointer<QMessageBox> box;
        bool raised = false;
        bool tookTheInput = false;
        bool answered = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (box)
                return;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<QMessageBox *>(widget); shown && shown->isVisible())
                    box = shown;
            if (!box)
                return;
            poll.stop();
            raised = true;
            // Past the moment the progress dialog shows, had it been going to.
            QTimer::singleShot(ReportLoadProgress::ShowAfterMs * 2, box, [&] {
                tookTheInput = QApplication::activeModalWidget() == box.data();
                QAbstractButton *ok = box->buttons().value(0);
                ASSERT_TRUE(ok);
                const QPointF at = QRectF(ok->rect()).center();
                for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
                    QMouseEvent click(type, at, ok->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(ok, &click);
                }
                answered = !box->isVisible();
                // Unanswered, the box is put away past the user's input (its
                // event loop ends with it), so that the test goes on.
                if (box->isVisible())
                    box->hide();
            });
        });
        poll.start();
        (void)designer->OpenReport(QFileInfo(path));
        poll.stop();
        ASSERT_TRUE(raised) << "no box was raised";
        EXPECT_TRUE(tookTheInput) << "another window took the input from the box";
        EXPECT_TRUE(answered) << "the click on OK did not reach the box";
        for (QWidget *widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QProgressDialog *>(widget) && widget->isVisible());
    }
}
