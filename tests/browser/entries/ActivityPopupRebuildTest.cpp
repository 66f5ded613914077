/*
 * Drives the entry browser and the screenshot browser side by side over one database and checks
 * that both treat the same entry alike. Each test calls SetUpWeek, which stores two entries and
 * two pictures, then changes the activity list, the database or a field and compares what the
 * windows show with the stored row. Stored rows read as activity id, text and hours joined by
 * bars. Changes made straight in the database reach the windows after RereadWeek for the one and a
 * step away and back for the other.
 */
#include "EntryBrowserFixture.h"
#include "browser/shared/DurationText.h"
#include "core/data/modDuzuzaririr.h"

#include <QDir>
#include <QFocusEvent>
#include <QImage>

namespace {

// Both windows open over the same week while the activities change under
// them, as they do when the user edits them in Preferences.
class ActivityPopupRebuildTest : public EntryBrowserFixture {
protected:
    // Time of the earlier picture, which is also the dateTime of its entry; the two must agree for
    // the screenshot browser to show that entry. The string is static because it is returned by
    // reference.
    static const QString &Capture()
    {
        static const QString key = QStringLiteral("2021-10-15 09:30:27");
        return key;
    }

    // A capture at 09:30:27 and one at 09:40:00 of 2021-10-15, and entries:
    // one under the first capture (Meetings), one a day earlier (Coding).
    void SetUpWeek()
    {
        // The folder carries the date and the file names the time, so 2021/10/15 with 9-30-27
        // becomes 2021-10-15 09:30:27. Pictures and entries are in place before either window
        // opens.
        const QString folder = E().ScreenshotFolder() + QStringLiteral("/2021/10/15");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char *name : {"9-30-27_disp-1_pos0x0.jpg", "9-40-00_disp-1_pos0x0.jpg"}) {
            QImage picture(160, 90, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 40));
            ASSERT_TRUE(picture.save(folder + QLatin1Char('/') + QLatin1String(name), "JPEG", 80));
        }
        AddEntry(Capture(), 102, QStringLiteral("Standup"), 0.25);
        AddEntry(QStringLiteral("2021-10-14 10:00:00"), 101, QStringLiteral("Plan"), 2);
        E().WeekStart = 2;
        tbEntryBrowser &window = OpenWeek(QStringLiteral("2021-10-11 - 2021-10-17"));
        ASSERT_EQ(window.Rows.size(), 2);
        tbBrowser &browser = tbBrowser::Instance();
        // GoPrev returns false once there is no earlier picture, so the loop ends on the 09:30:27
        // one. The 09:40:00 picture stays ahead of it, which lets the tests reload an entry with
        // GoNext and then GoPrev.
        while (browser.GoPrev()) {
        }
        ASSERT_EQ(browser.ImageDateTime->SQLDateTime(), Capture());
    }

    // Rows run by time: 0 is the Coding entry of the 14th, 1 the Meetings entry of the 15th. The
    // entry browser must be open already, as its pointer is not checked here.
    static tbEntryBrowserRow &Row(int index) { return *tbEntryBrowser::Existing()->Rows.at(index); }

    // Sends the focus loss straight to the field, so the test does not depend on which window
    // holds the keyboard. Events queued by the handler are then run before the caller looks at the
    // database.
    static void LeaveField(QLineEdit *field)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
        QApplication::processEvents();
    }
};

TEST_F(ActivityPopupRebuildTest, APopUpKeepsItsActivityWhenOneIsAddedFirstOrRemoved)
{
    SetUpWeek();
    tbBrowser &browser = *tbBrowser::Existing();
    ASSERT_EQ(Row(0).popActivity->currentText(), QStringLiteral("Coding"));
    ASSERT_EQ(Row(1).popActivity->currentText(), QStringLiteral("Meetings"));
    ASSERT_EQ(browser.popActivity->currentText(), QStringLiteral("Meetings"));
    const qsizetype mark = LogMark();

    // An activity that sorts first: every pop-up still shows its activity.
    E().SetActivities(
        QStringLiteral(R"([{"id":104,"name":"Admin"},{"id":101,"name":"Coding"},{"id":102,"name":"Meetings"}])"));
    EXPECT_EQ(Row(0).popActivity->currentText(), QStringLiteral("Coding"));
    EXPECT_EQ(Row(1).popActivity->currentText(), QStringLiteral("Meetings"));
    EXPECT_EQ(browser.popActivity->currentText(), QStringLiteral("Meetings"));
    // Refilling a pop-up moves its current index; that must not pass for a pick by the user and
    // write the entry again.
    EXPECT_TRUE(LogSince(mark).filter(QStringLiteral("INSERT INTO entries")).isEmpty());

    // Edits afterwards keep the activity, in both windows.
    Row(0).txtEntry->setText(QStringLiteral("Plan, more"));
    LeaveField(Row(0).txtEntry);
    EXPECT_EQ(Stored(QStringLiteral("2021-10-14 10:00:00")), QStringLiteral("101|Plan, more|2"));
    browser.txtEntry->setText(QStringLiteral("Standup, short"));
    browser.txtEntry_LostFocus();
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, short|0.25"));

    // Meetings goes: its rows show it removed and keep it.
    E().SetActivities(QStringLiteral(R"([{"id":104,"name":"Admin"},{"id":101,"name":"Coding"}])"));
    EXPECT_EQ(Row(0).popActivity->currentText(), QStringLiteral("Coding"));
    EXPECT_EQ(browser.popActivity->currentText(), modDuzuzaririr::RemovedActivityRow());
    // The row's label stands in for the lost name, while the id behind it is still 102, so later
    // saves can write it back unchanged.
    EXPECT_EQ(modDuzuzaririr::ShownActivity(browser.popActivity), 102);
    EXPECT_EQ(Items(browser.popActivity),
              (QStringList{"Admin", "Coding", modDuzuzaririr::RemovedActivityRow(), "Manage Activities..."}));
    // The entry browser's row shows the same.
    EXPECT_EQ(Row(1).popActivity->currentText(), modDuzuzaririr::RemovedActivityRow());

    // Stepping away and back, pressing View, editing the text: never rewritten.
    browser.GoNext();
    browser.GoPrev();
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, short|0.25"));
    EXPECT_EQ(browser.popActivity->currentText(), modDuzuzaririr::RemovedActivityRow());
    Row(1).txtEntry->setText(QStringLiteral("Standup, shorter"));
    LeaveField(Row(1).txtEntry);
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, shorter|0.25"));
    browser.txtEntry->setText(QStringLiteral("Standup, shortest"));
    browser.txtEntry_LostFocus();
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, shortest|0.25"));

    // Only the user's pick changes it; the removed row then goes.
    const int admin = browser.popActivity->findText(QStringLiteral("Admin"));
    browser.popActivity->setCurrentIndex(admin);
    // The handler is called directly, standing for the pick itself. The entry then moves from 102
    // to 104 with its text and hours kept.
    browser.popActivity_Change();
    EXPECT_EQ(Stored(Capture()), QStringLiteral("104|Standup, shortest|0.25"));
    browser.GoNext();
    browser.GoPrev();
    EXPECT_EQ(browser.popActivity->findText(modDuzuzaririr::RemovedActivityRow()), -1);
    EXPECT_EQ(browser.popActivity->currentText(), QStringLiteral("Admin"));
}

TEST_F(ActivityPopupRebuildTest, AFirstStartOffersManageActivitiesAndTakesNewOnesWhileOpen)
{
    // Emptied before the windows open, so they start without a list while the stored entries still
    // carry ids 101 and 102.
    E().SetActivities(QString());
    SetUpWeek();
    tbBrowser &browser = *tbBrowser::Existing();
    // No activities yet: the entry's own stays, as removed, with the way to add some.
    EXPECT_EQ(Items(browser.popActivity),
              (QStringList{modDuzuzaririr::RemovedActivityRow(), QStringLiteral("Manage Activities...")}));
    EXPECT_EQ(Items(Row(0).popActivity).last(), QStringLiteral("Manage Activities..."));
    E().SetActivities(QStringLiteral(R"([{"id":101,"name":"Coding"},{"id":102,"name":"Meetings"}])"));
    EXPECT_EQ(browser.popActivity->currentText(), QStringLiteral("Meetings"));
    EXPECT_EQ(Items(browser.popActivity), (QStringList{"Coding", "Meetings", "Manage Activities..."}));
    EXPECT_EQ(Row(0).popActivity->currentText(), QStringLiteral("Coding"));

    // Closed and opened again, the window still follows the setting.
    browser.close();
    // Deferred deletions are not run by a plain processEvents call here, so they are flushed by
    // name. After this the old reference is dead, and Instance has to build a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(tbBrowser::Existing(), nullptr);
    tbBrowser &again = tbBrowser::Instance();
    E().SetActivities(QStringLiteral(R"([{"id":101,"name":"Coding"},{"id":102,"name":"Meetings"},{"id":105,"name":"Travel"}])"));
    EXPECT_EQ(Items(again.popActivity), (QStringList{"Coding", "Meetings", "Travel", "Manage Activities..."}));
}

// The same typed text gives the same stored hours in either window, or the
// same refusal; an untouched duration is never rewritten.
TEST_F(ActivityPopupRebuildTest, BothWindowsReadADurationTheSameWay)
{
    // A bare number counts as hours, so 45 is too long while 90m gives 90 / 60 = 1.5. A colon, a
    // comma and an h lead to the same 1.5.
    const struct {
        const char *typed;
        const char *stored;  // hours stored afterwards; the old 0.25 when refused
        DurationText::Refusal why;
    } cases[] = {
        {"1:30", "1.5", DurationText::Refusal::None},  {"1.5", "1.5", DurationText::Refusal::None},
        {"1,5", "1.5", DurationText::Refusal::None},   {"90m", "1.5", DurationText::Refusal::None},
        {"1h30", "1.5", DurationText::Refusal::None},  {"45", "0.25", DurationText::Refusal::TooLong},
        {"-2", "0.25", DurationText::Refusal::Negative}, {"25", "0.25", DurationText::Refusal::TooLong},
        {"abc", "0.25", DurationText::Refusal::NotADuration},
    };
    SetUpWeek();
    tbBrowser &browser = *tbBrowser::Existing();
    for (const auto &c : cases) {
        for (const bool inEntryBrowser : {true, false}) {
            SCOPED_TRACE(std::string(c.typed) + (inEntryBrowser ? " in the entry browser" : " in the screenshot browser"));
            // Puts the hours back behind the windows' backs, so no case starts from the result of
            // the one before; both windows must then reload to show 0.25 again.
            ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("UPDATE entries SET duration = 0.25 WHERE dateTime = ?"),
                                               {Capture()}));
            tbEntryBrowser::Existing()->RereadWeek();
            browser.GoNext();
            browser.GoPrev();
            // Recorded dialogs add up over the cases, so each one compares with the count just
            // before its edit.
            const int before = Dialogs.Count();
            if (inEntryBrowser) {
                Row(1).txtDuration->setText(QString::fromLatin1(c.typed));
                LeaveField(Row(1).txtDuration);
            } else {
                browser.txtDuration->setText(QString::fromLatin1(c.typed));
                browser.txtDuration_LostFocus();
                QApplication::processEvents();
            }
            EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup|") + QLatin1String(c.stored));
            if (c.why == DurationText::Refusal::None) {
                EXPECT_EQ(Dialogs.Count(), before);
            } else {
                // Stops here if no dialog came, since Last would then have nothing of this case to
                // show.
                ASSERT_EQ(Dialogs.Count(), before + 1);
                EXPECT_EQ(Dialogs.Last().message, DurationText::RefusalMessage(c.why));
            }
        }
    }
}

TEST_F(ActivityPopupRebuildTest, ADurationBeyondWhatTheFieldsTakeIsKeptWhenOnlyTheTextChanges)
{
    // 130 hours is written by SQL because typing it would be refused as too long, as 25 already
    // is.
    SetUpWeek();
    ASSERT_TRUE(E().TimeDB->SQLExecute(QStringLiteral("UPDATE entries SET duration = 130 WHERE dateTime = ?"),
                                       {Capture()}));
    tbEntryBrowser::Existing()->RereadWeek();
    tbBrowser &browser = *tbBrowser::Existing();
    browser.GoNext();
    browser.GoPrev();
    EXPECT_EQ(browser.txtDuration->text(), QStringLiteral("130:00"));
    EXPECT_EQ(Row(1).txtDuration->text(), QStringLiteral("130"));

    browser.txtEntry->setText(QStringLiteral("Standup, in the browser"));
    browser.txtEntry_LostFocus();
    // Leaves the duration untouched at 130:00. Reading that text again as new input would raise a
    // refusal, so an unchanged field has to be passed over.
    browser.txtDuration_LostFocus();
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, in the browser|130"));
    // Brings the text just saved by the other window into the row before it is edited here.
    tbEntryBrowser::Existing()->RereadWeek();
    Row(1).txtEntry->setText(QStringLiteral("Standup, in the week"));
    LeaveField(Row(1).txtEntry);
    LeaveField(Row(1).txtDuration);
    EXPECT_EQ(Stored(Capture()), QStringLiteral("102|Standup, in the week|130"));
    // Neither window complained about a value the user never typed.
    EXPECT_EQ(Dialogs.Count(), 0);
}

}  // namespace
