/*
 * Drives the InputBox dialog through its static ShowDialog functions and checks results, layout,
 * modality and threading. A test first installs a responder, which is called while the dialog is
 * up, copies its state into a Seen and presses a button; the ShowDialog call then returns the
 * text. One dialog instance serves the calls, so its width and height carry over from one to the
 * next. Two tests go without a responder: one answers the real modal loop from a timer, the other
 * lets a DialogRecorder answer.
 */
#include "core/windows/InputBox.h"

#include "core/helpers/modVisualBasic.h"
#include "platform/DialogRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <QFontMetrics>

#include <thread>

namespace {

class InputBoxTest : public ::testing::Test {
protected:
    // The dialog sizes its prompt by measured text, and TextHeight gives -1 without this picture.
    void SetUp() override { modVisualBasic::SetTempPic(QImage(1024, 1024, QImage::Format_ARGB32)); }
    void TearDown() override
    {
        // The responder is static and may hold pointers to locals of the finished test, so it must
        // not survive into the next one.
        InputBox::SetResponder(nullptr);
        modVisualBasic::SetTempPic(QImage());
    }

    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // What the responder saw of the dialog while it was up.
    struct Seen {
        QString title, fontFamily;
        // The defaults are values that an open dialog would not report in these tests. popCurrent
        // starts at -2 because -1 already means that no row is selected.
        int fontPixelSize = 0;
        QRect geometry, prompt, field, ok, cancel, valueLabel, popList, listLabel;
        bool listShown = false, valueLabelShown = false, fieldHasFocus = false;
        int valueLabelHint = 0;
        QString selected, okText;
        int popRows = -1, popCurrent = -2;
        QWidget *parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
    };

    // Takes copies while the dialog is open. Visibility, focus and parent are different once the
    // call has returned, so reading them afterwards would test the closed dialog.
    static Seen Look(InputBox &box)
    {
        Seen s;
        s.title = box.windowTitle();
        // QFont::family gives the name that was asked for, not the font the system substitutes, so
        // "Helvetica" can be expected where it isn't installed.
        s.fontFamily = box.txtValue()->font().family();
        s.fontPixelSize = box.txtValue()->font().pixelSize();
        // The dialog's own rectangle is in screen coordinates, while those of the controls below
        // are relative to the dialog.
        s.geometry = box.geometry();
        s.prompt = box.lblPrompt()->geometry();
        s.field = box.txtValue()->geometry();
        s.ok = box.cmdOK()->geometry();
        s.cancel = box.cmdCancel()->geometry();
        s.valueLabel = box.lblValueLabel()->geometry();
        // The width the label text asks for, kept to check that the label was widened when a third
        // of the dialog is too narrow.
        s.valueLabelHint = box.lblValueLabel()->sizeHint().width();
        s.popList = box.popList()->geometry();
        s.listLabel = box.lblListLabel()->geometry();
        s.listShown = box.popList()->isVisible() && box.lblListLabel()->isVisible();
        s.valueLabelShown = box.lblValueLabel()->isVisible();
        s.fieldHasFocus = QApplication::focusWidget() == box.txtValue();
        s.selected = box.txtValue()->selectedText();
        s.okText = box.cmdOK()->text();
        s.popRows = box.popList()->count();
        s.popCurrent = box.popList()->currentIndex();
        s.parent = box.parentWidget();
        s.modality = box.windowModality();
        return s;
    }

    // Answers with OK (or Cancel) after typing `text` and picking `row`.
    static void Answer(bool ok, const QString &text = QString(), int row = -1, Seen *seen = nullptr)
    {
        // Captures by value, because the responder runs after Answer has returned. Only the
        // pointer seen is copied, so the Seen it points to must live until the ShowDialog call is
        // over.
        InputBox::SetResponder([=](InputBox &box) {
            // Looks before typing, since setText would drop the default text and its selection.
            if (seen)
                *seen = Look(box);
            box.txtValue()->setText(text);
            // With row -1 the list is left alone, which tests a dialog where nobody picked a row.
            if (row >= 0)
                box.popList()->setCurrentIndex(row);
            (ok ? box.cmdOK() : box.cmdCancel())->click();
        });
    }
};

const QStringList kTypes{QStringLiteral("Freshbooks"), QStringLiteral("Harvest"), QStringLiteral("Toggl")};

}  // namespace

TEST_F(InputBoxTest, ResultsOfEachWayOfClosing)
{
    // With a list and a label for it the result is the row, a pipe and the typed text. The row
    // part is empty when none is picked, giving "|name". Without the label the list doesn't count
    // and the text comes back alone. The text is not escaped, so "a|b" with row 1 gives
    // "Harvest|a|b" and only the first pipe separates.
    const struct {
        const char *name;
        bool ok;
        QString typed;
        int row;
        std::optional<QStringList> list;
        QString listLabel;
        QString expected;
    } cases[] = {
        {"CancelAfterTyping", false, QStringLiteral("typed"), -1, std::nullopt, QString(), QString()},
        {"CancelWithList", false, QStringLiteral("typed"), 1, kTypes, QStringLiteral("Type:"), QString()},
        {"OkEmpty", true, QString(), -1, std::nullopt, QString(), QString()},
        {"OkNotTrimmed", true, QStringLiteral("  spaced "), -1, std::nullopt, QString(), QStringLiteral("  spaced ")},
        {"ListNoRowPicked", true, QStringLiteral("name"), -1, kTypes, QStringLiteral("Type:"), QStringLiteral("|name")},
        {"ListRowAndPipe", true, QStringLiteral("a|b"), 1, kTypes, QStringLiteral("Type:"), QStringLiteral("Harvest|a|b")},
        {"ListWithoutLabel", true, QStringLiteral("name"), -1, kTypes, QString(), QStringLiteral("name")},
        {"EmptyListShown", true, QStringLiteral("x"), -1, QStringList(), QStringLiteral("Type:"), QStringLiteral("|x")},
    };
    // The default text never shows up in a result, because Answer overwrites it in each row, with
    // empty text too.
    for (const auto &c : cases) {
        Answer(c.ok, c.typed, c.row);
        const QString result = InputBox::ShowDialog8(QStringLiteral("Prompt"), QStringLiteral("Title"), QStringLiteral("default"),
                                                     nullptr, QStringLiteral("Create"), c.list, c.listLabel, QString());
        EXPECT_EQ(result, c.expected) << c.name;
    }
}

TEST_F(InputBoxTest, EscapeCancelsAndReturnPressesOk)
{
    InputBox::SetResponder([](InputBox &box) {
        box.txtValue()->setText(QStringLiteral("typed"));
        // The key goes to the text field, where a user's focus would be, so the field has to let
        // the dialog act on it.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box.txtValue(), &esc);
    });
    EXPECT_EQ(InputBox::ShowDialog2(QStringLiteral("p"), nullptr), QString());
    // Cancel and OK on an empty field both return empty text. Canceled is what tells them apart.
    EXPECT_TRUE(InputBox::Instance().Canceled());

    InputBox::SetResponder([](InputBox &box) {
        box.txtValue()->setText(QStringLiteral("typed"));
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box.txtValue(), &ret);
    });
    // The same instance was cancelled just before, so this also shows that the flag is reset for a
    // new run.
    EXPECT_EQ(InputBox::ShowDialog2(QStringLiteral("p"), nullptr), QStringLiteral("typed"));
    EXPECT_FALSE(InputBox::Instance().Canceled());
}

TEST_F(InputBoxTest, OpensWithTheDefaultTextSelectedInTheFocusedField)
{
    // Stays valid through the ShowDialog5 call, in which the responder fills it.
    Seen seen;
    Answer(true, QString(), -1, &seen);
    InputBox::ShowDialog5(QStringLiteral("Enter a new value:"), QString(), QStringLiteral("current value"), nullptr,
                          QStringLiteral("Change"));
    EXPECT_TRUE(seen.fieldHasFocus);
    EXPECT_EQ(seen.selected, QStringLiteral("current value"));
    EXPECT_EQ(seen.okText, QStringLiteral("Change"));
}

TEST_F(InputBoxTest, TitleFontAndSizeFallbacks)
{
    // Sizes are held between 7 and 72: 0 becomes 7 and 100 becomes 72. An unknown family falls
    // back to Helvetica, and so does a known one with a leading blank, as names aren't trimmed.
    // Titles get two blanks in front, and an empty title is replaced by the package info.
    const struct {
        QString title, font;
        qint64 size;
        QString expectedTitle, expectedFamily;
        int expectedPixels;
    } cases[] = {
        {QString(), QString(), 12, QStringLiteral("  ") + InputBox::PackageInfo(), QStringLiteral("Helvetica"), 12},
        {QStringLiteral("Bundle named 'X'"), QStringLiteral("No Such Font"), 0, QStringLiteral("  Bundle named 'X'"),
         QStringLiteral("Helvetica"), 7},
        {QStringLiteral("T"), QStringLiteral("DejaVu Serif"), 100, QStringLiteral("  T"), QStringLiteral("DejaVu Serif"), 72},
        {QStringLiteral("T"), QStringLiteral(" DejaVu Serif"), 20, QStringLiteral("  T"), QStringLiteral("Helvetica"), 20},
    };
    // With empty package info the first row would compare against two blanks and prove little.
    ASSERT_FALSE(InputBox::PackageInfo().isEmpty());
    for (const auto &c : cases) {
        Seen seen;
        Answer(true, QString(), -1, &seen);
        InputBox::ShowDialog(QStringLiteral("p"), c.title, QString(), 0, 0, c.font, c.size, nullptr, QStringLiteral("OK"),
                             std::nullopt, QString(), QString());
        EXPECT_EQ(seen.title, c.expectedTitle);
        EXPECT_EQ(seen.fontFamily, c.expectedFamily);
        EXPECT_EQ(seen.fontPixelSize, c.expectedPixels);
    }
}

TEST_F(InputBoxTest, PlacementWithoutParent)
{
    const QRect avail = Available();
    // The designed size of the dialog, which a short prompt and no parent leave unchanged.
    const int w = 388, h = 158;
    // Each axis is decided alone. Zero or less centres the dialog, so {-5, 30} is centred across
    // but keeps 30 as its top. A value beyond the available size is pulled back to 50 pixels
    // before the edge, while one exactly equal to it is kept.
    const struct {
        qint64 x, y;
        QPoint expected;
    } cases[] = {
        {0, 0, QPoint((avail.width() - w) / 2, (avail.height() - h) / 2)},
        {-5, 30, QPoint((avail.width() - w) / 2, 30)},
        {40, -1, QPoint(40, (avail.height() - h) / 2)},
        {avail.width() + 1, avail.height() + 500, QPoint(avail.width() - 50, avail.height() - 50)},
        {avail.width(), avail.height(), QPoint(avail.width(), avail.height())},
    };
    for (const auto &c : cases) {
        Seen seen;
        Answer(true, QString(), -1, &seen);
        InputBox::ShowDialog6(QStringLiteral("p"), QStringLiteral("t"), QString(), c.x, c.y, nullptr);
        EXPECT_EQ(seen.geometry.topLeft(), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(seen.geometry.size(), QSize(w, h));
        EXPECT_EQ(seen.parent, nullptr);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    }
}

TEST_F(InputBoxTest, WidthFollowsTheParentAndLabelsSplitIt)
{
    // The dialog takes two thirds of the parent's width, so 600 gives 400. Three gaps of 20 come
    // off and a third of the rest is the label: (400 - 60) / 3 = 113. The control starts at 20 +
    // 113 + 20 = 153 and is twice as wide as the label, 226. The rows must stay in this order,
    // since the last one expects the width left by the row before it.
    const struct {
        int parentWidth;  // 0: no parent
        int dialogWidth, labelWidth, controlLeft, controlWidth;
    } cases[] = {
        {0, 388, 109, 149, 218},
        {600, 400, 113, 153, 226},
        {1000, 666, 202, 242, 404},
        {0, 666, 202, 242, 404},  // without a parent the last width stays
    };
    for (const auto &c : cases) {
        QWidget parent;
        // Without a parent width the widget still gets a size, but it isn't passed to the dialog.
        parent.resize(c.parentWidth > 0 ? c.parentWidth : 300, 500);
        parent.show();
        Seen withList, withValueLabel, plain;
        Answer(true, QString(), -1, &withList);
        InputBox::ShowDialog8(QStringLiteral("p"), QString(), QString(), c.parentWidth > 0 ? &parent : nullptr,
                              QStringLiteral("Create"), kTypes, QStringLiteral("Destination Type:"),
                              QStringLiteral("Destination Name:"));
        EXPECT_EQ(withList.geometry.width(), c.dialogWidth);
        EXPECT_EQ(withList.listLabel, QRect(20, 58, c.labelWidth, 20));
        EXPECT_EQ(withList.popList, QRect(c.controlLeft, 58, c.controlWidth, 20));
        // A third of the width, or more where "Destination Name:" needs it; the
        // field then starts later and ends where it would have.
        EXPECT_EQ(withList.valueLabel.topLeft(), QPoint(20, 90));
        EXPECT_EQ(withList.valueLabel.height(), 20);
        EXPECT_GE(withList.valueLabel.width(), c.labelWidth);
        EXPECT_GE(withList.valueLabel.width(), withList.valueLabelHint);
        // The margin of 20, the label and a gap of 20.
        EXPECT_EQ(withList.field.left(), 40 + withList.valueLabel.width());
        // The right edge doesn't move when the label grows. At width 388 it stays at 149 + 218 =
        // 367 and the field loses what the label gains.
        EXPECT_EQ(withList.field.left() + withList.field.width(), c.controlLeft + c.controlWidth);
        EXPECT_TRUE(withList.listShown);
        EXPECT_TRUE(withList.valueLabelShown);
        EXPECT_EQ(withList.popRows, 3);
        EXPECT_EQ(withList.popCurrent, -1);
        EXPECT_EQ(withList.prompt.width(), c.dialogWidth - 40);
        // QRect::right is left + width - 1, hence the extra 1 beside the margin of 20.
        EXPECT_EQ(withList.ok.right(), c.dialogWidth - 20 - 1);
        if (c.parentWidth > 0) {
            EXPECT_EQ(withList.parent, &parent);
            EXPECT_EQ(withList.modality, Qt::WindowModal);
        }

        // Runs after the dialog with list and labels, so it shows that both are hidden again and
        // that the field gets the full width back.
        Answer(true, QString(), -1, &plain);
        InputBox::ShowDialog5(QStringLiteral("p"), QString(), QString(), c.parentWidth > 0 ? &parent : nullptr,
                              QStringLiteral("OK"));
        EXPECT_FALSE(plain.listShown);
        EXPECT_FALSE(plain.valueLabelShown);
        EXPECT_EQ(plain.field, QRect(20, withList.field.top(), c.dialogWidth - 40, 22));
        EXPECT_EQ(InputBox::Instance().parentWidget(), nullptr) << "the parent may close before the next use";
    }
}

// "Destination Name:" and "Destination Type:" whole at the default font and
// at one and a half times its size (as at QT_FONT_DPI=144), with the field
// beside the label and inside the dialog.
TEST_F(InputBoxTest, LabelsAreWholeAtTheDefaultFontAndALargerOne)
{
    // The application font is shared by every widget in the process, so it is put back at the end.
    const QFont standard = QApplication::font();
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        QFont font = standard;
        // A QFont is sized in pixels or in points, and pixelSize is -1 for the latter. Scaling the
        // unit in use keeps the factor exact.
        if (font.pixelSize() > 0)
            font.setPixelSize(int(font.pixelSize() * scale));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(font);
        Seen seen;
        Answer(true, QString(), -1, &seen);
        InputBox::ShowDialog8(QStringLiteral("p"), QString(), QString(), nullptr, QStringLiteral("Create"), kTypes,
                              QStringLiteral("Destination Type:"), QStringLiteral("Destination Name:"));
        // Measured with the scaled font itself, so the limits grow along with the labels.
        const QFontMetrics metrics(font);
        for (const auto &[label, text] : {std::pair{seen.valueLabel, QStringLiteral("Destination Name:")},
                                          std::pair{seen.listLabel, QStringLiteral("Destination Type:")}}) {
            EXPECT_GE(label.width(), metrics.horizontalAdvance(text)) << text.toStdString();
            EXPECT_GE(label.height(), metrics.height()) << text.toStdString();
        }
        // A wider label must push the control aside, not run beneath it.
        EXPECT_GT(seen.field.left(), seen.valueLabel.right());
        EXPECT_GT(seen.popList.left(), seen.listLabel.right());
        EXPECT_LE(seen.field.right(), seen.geometry.width() - 20);
        // However wide the label gets, the field keeps room to type.
        EXPECT_GE(seen.field.width(), 120);
    }
    QApplication::setFont(standard);
}

TEST_F(InputBoxTest, ALongPromptGrowsTheDialogForGood)
{
    const QString longPrompt = QStringLiteral("This prompt is long enough to need several lines at the width of the dialog. ").repeated(6);
    // 348 is the prompt's width, 388 less a margin of 20 on each side. The prompt is designed 57
    // high, so only a greater height makes the dialog grow.
    const qint64 h = modVisualBasic::TextHeight(longPrompt, 348, InputBox::GetDefaultFont(), 12);
    ASSERT_GT(h, 57);

    Seen grown, later;
    Answer(true, QString(), -1, &grown);
    InputBox::ShowDialog2(longPrompt, nullptr);
    // The growth is exactly what the prompt needs beyond 57. A measured height of 87 would give
    // 188, with the field and buttons 30 lower.
    EXPECT_EQ(grown.geometry.height(), h + 158 - 57);
    EXPECT_EQ(grown.prompt, QRect(20, 20, 348, static_cast<int>(h)));
    const int moved = static_cast<int>(h) - 57;
    EXPECT_EQ(grown.field.top(), 89 + moved);
    // OK ends at 299 + 69 = 368, 20 short of the dialog's edge, and Cancel ends 12 before OK
    // starts.
    EXPECT_EQ(grown.ok, QRect(299, 123 + moved, 69, 21));
    EXPECT_EQ(grown.cancel, QRect(218, 123 + moved, 69, 21));

    Answer(true, QString(), -1, &later);
    // A short prompt doesn't shrink the dialog again, so the height and the buttons stay where the
    // long one put them.
    InputBox::ShowDialog8(QStringLiteral("Short"), QString(), QString(), nullptr, QStringLiteral("OK"), kTypes,
                          QStringLiteral("List:"), QString());
    EXPECT_EQ(later.geometry.height(), grown.geometry.height());
    EXPECT_EQ(later.ok, grown.ok);
    EXPECT_EQ(later.popList.top(), 58) << "controls anchored to the top keep their designed tops";
}

TEST_F(InputBoxTest, AskedFromAWorkerThreadRunsOnTheMainThread)
{
    QThread *mainThread = QThread::currentThread();
    QThread *answeredOn = nullptr;
    // Captures by reference, which works because the locals outlive the wait and the join below.
    InputBox::SetResponder([&](InputBox &box) {
        answeredOn = QThread::currentThread();
        box.txtValue()->setText(QStringLiteral("from worker"));
        box.cmdOK()->click();
    });
    // Set after result is written, so the main thread can poll it without touching the string
    // early.
    std::atomic<bool> done{false};
    QString result;
    std::thread worker([&] {
        result = InputBox::ShowDialog5(QStringLiteral("Bundle asks"), QStringLiteral("Bundle named 'b'"), QString(),
                                       nullptr, QStringLiteral("OK"));
        done = true;
    });
    // Bounded by time: with nothing queued yet a turn returns at once.
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return done.load(); }, 60000))
        << "the worker's dialog was never answered";
    // The join comes after the events were processed. Joining first would block the main thread,
    // on which the dialog has to run. Once joined, result can be read without a lock.
    worker.join();
    EXPECT_EQ(result, QStringLiteral("from worker"));
    EXPECT_EQ(answeredOn, mainThread);
}

TEST_F(InputBoxTest, TheRealModalRunEndsWhenAButtonIsPressed)
{
    // No responder: the dialog runs its own modal loop, which the timer
    // answers from inside it.
    QTimer::singleShot(0, [] {
        // The timer runs inside ShowDialog2 and reaches the open dialog through the shared
        // instance.
        InputBox &box = InputBox::Instance();
        box.txtValue()->setText(QStringLiteral("modal answer"));
        box.cmdOK()->click();
    });
    EXPECT_EQ(InputBox::ShowDialog2(QStringLiteral("p"), nullptr), QStringLiteral("modal answer"));
    // The dialog is hidden, not destroyed, and remains available for the next call.
    EXPECT_FALSE(InputBox::Instance().isVisible());
}

TEST_F(InputBoxTest, TheDialogRecorderAnswersForOtherWindowsTests)
{
    DialogRecorder recorder;
    // The queued text is returned as it stands. The row and pipe are part of it and are not put
    // together from the list.
    recorder.PushTextAnswer(QStringLiteral("Harvest|Work"));
    const QString result = InputBox::ShowDialog8(QStringLiteral("Create a destination"), QString(), QStringLiteral("dflt"),
                                                 nullptr, QStringLiteral("Create"), kTypes,
                                                 QStringLiteral("Destination Type:"), QStringLiteral("Destination Name:"));
    EXPECT_EQ(result, QStringLiteral("Harvest|Work"));
    ASSERT_EQ(recorder.Count(), 1);
    // The default text is recorded as the explanation, and the buttons as the OK caption followed
    // by Cancel.
    const DialogRecord r = recorder.Last();
    EXPECT_EQ(r.kind, QStringLiteral("InputBox"));
    EXPECT_EQ(r.title, QStringLiteral("  ") + InputBox::PackageInfo());
    EXPECT_EQ(r.message, QStringLiteral("Create a destination"));
    EXPECT_EQ(r.explanation, QStringLiteral("dflt"));
    EXPECT_EQ(r.buttons, (QStringList{QStringLiteral("Create"), QStringLiteral("Cancel")}));
    // With a recorder answering, no window is left open.
    EXPECT_FALSE(InputBox::Instance().isVisible());
}
