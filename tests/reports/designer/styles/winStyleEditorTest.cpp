// The style editor on the X server over a fixture table: opening, the list,
// Add, Edit with rename, Save, Cancel, Delete, the fields and samples, and
// the keys that must not close or press anything.

#include "reports/designer/DesignerWindows.h"
#include "reports/definition/StyleTableFixture.h"

#include "platform/DialogRecorder.h"
#include "platform/JSONItem.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/designer/styles/ColorCanvas.h"
#include "reports/designer/styles/ShapeCanvas.h"
#include "reports/designer/styles/winStyleEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

using namespace DesignerWindows;
using namespace DEZ_PrintKit;

// Fills the style table with three known styles and gives the tests helpers to open the editor,
// read its list, select rows and type. Results are checked twice where it matters: in the widgets
// and in DictStyles, whose shared records the editor changes in place on Save.
class winStyleEditorTest : public StyleTableFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so the styles below are stored into the table it has prepared.
        // TearDown runs in the reverse order.
        StyleTableFixture::SetUp();
        // The fixture library: a default, a text style, a shape style, in
        // an order the list sorts.
        DictStyles::Store(QStringLiteral("Title"), titleStyle());
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
        auto box = std::make_shared<PrintStyle>();
        box->Name = QStringLiteral("Box");
        box->Type = QStringLiteral("Shape");
        box->LineWidth = 1;
        box->CornerWidth = 0.5;
        box->CornerHeight = 0;
        box->LineColor = Color(0, 0, 200);
        box->FillColor = Color(255, 230, 150);
        DictStyles::Store(QStringLiteral("Box"), box);
    }
    void TearDown() override
    {
        // The picker is static and may hold a lambda that refers to local variables of a finished
        // test, so it has to be cleared before another test can click a swatch.
        ColorCanvas::SetPicker(nullptr);
        StyleTableFixture::TearDown();
    }

    // Several tests trace these values: size 24 returns as the pixel size of the sample, and the
    // fill 230, 240, 255 as the colour in the middle of the shape.
    static PrintStyleRef titleStyle()
    {
        auto title = std::make_shared<PrintStyle>();
        title->Name = QStringLiteral("Title");
        title->Type = QStringLiteral("Text");
        title->TextFont = QStringLiteral("DejaVu Serif");
        title->TextSize = 24;
        title->Bold = true;
        title->TextAlign = QStringLiteral("Center");
        title->TextColor = Color(180, 0, 0);
        title->FillColor = Color(230, 240, 255);
        return title;
    }

    std::unique_ptr<winStyleEditor> open()
    {
        auto w = std::make_unique<winStyleEditor>();
        w->show();
        // EXPECT instead of ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(WaitForExposed(w.get()));
        return w;
    }
    // Joins name and type with a bar, so one list comparison checks the order, the captions and
    // the kinds. The names are those displayed, in which an ampersand is doubled.
    static QStringList rows(const winStyleEditor &w)
    {
        QStringList out;
        for (int i = 0; i < w.lst->topLevelItemCount(); ++i)
            out << w.lst->topLevelItem(i)->text(0) + QLatin1Char('|') + w.lst->topLevelItem(i)->text(1);
        return out;
    }
    // Drops the old selection first, so exactly the matching rows end up selected. Names without a
    // row are ignored, which leaves nothing selected if none fits.
    static void select(winStyleEditor &w, const QStringList &names)
    {
        w.lst->clearSelection();
        for (int i = 0; i < w.lst->topLevelItemCount(); ++i) {
            if (names.contains(w.lst->topLevelItem(i)->text(0)))
                w.lst->topLevelItem(i)->setSelected(true);
        }
    }
    // Sends one key press per character, so the input passes the field's key filter, which setText
    // would bypass. The key code is unknown on purpose: the filter has to judge by the text.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        for (QChar c : text)
            Press(field, Qt::Key_unknown, QString(c));
    }
};

TEST_F(winStyleEditorTest, OpensAt759By505ShowingDefaultStyleReadOnly)
{
    auto w = open();
    Screenshot(w.get(), QStringLiteral("winStyleEditor-open"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Style Editor"));
    EXPECT_EQ(w->size(), QSize(759, 505));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which the fixed
    // coordinates below depend on.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(w->lst->headerItem()->text(0), QStringLiteral("Styles"));
    EXPECT_EQ(w->lst->headerItem()->text(1), QStringLiteral("Type"));
    EXPECT_EQ(rows(*w), (QStringList{"Box|Shape", "DefaultStyle|Text", "Title|Text"}));
    ASSERT_EQ(w->lst->selectedItems().size(), 1);
    // The row is chosen by name, not by place: "Box" sorts before it and is not selected.
    EXPECT_EQ(w->lst->selectedItems().first()->text(0), QStringLiteral("DefaultStyle"));

    // View mode: the style shown, nothing editable, only Done to press.
    EXPECT_TRUE(w->cvsControls->isVisible());
    EXPECT_EQ(w->tfName->text(), QStringLiteral("DefaultStyle"));
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("11"));
    EXPECT_TRUE(w->rbText->isChecked());
    // Page 0 holds the text fields and page 1 the shape fields. The page follows the type of the
    // loaded style.
    EXPECT_EQ(w->PagePanel1->currentIndex(), 0);
    for (QWidget *f : std::initializer_list<QWidget *>{w->tfName, w->tfSize, w->pmFonts, w->pmAlignment, w->cbBold,
                                                       w->rbText, w->RbShape, w->cvTextColor, w->tfLineWidth})
        EXPECT_FALSE(f->isEnabled());
    EXPECT_FALSE(w->btnSave->isVisible());
    EXPECT_FALSE(w->btnCancel->isVisible());
    EXPECT_TRUE(w->btnDone->isEnabled());
    EXPECT_TRUE(w->segEdit->isEnabled());
    EXPECT_TRUE(w->segDelete->isEnabled());
    // In a dialog, Return presses an auto-default button even when the focus is in a text field.
    // With the property off, Return in the name field cannot save or close.
    EXPECT_FALSE(w->btnSave->autoDefault() || w->btnCancel->autoDefault() || w->btnDone->autoDefault()
                 || w->segAdd->autoDefault() || w->btnDone->isDefault());
    // Geometry in window coordinates, as laid out.
    EXPECT_EQ(w->lst->geometry(), QRect(28, 20, 272, 431));
    EXPECT_EQ(w->btnDone->geometry(), QRect(670, 474, 80, 20));
    // The fields sit in nested containers, so their own geometry is relative to a parent. mapTo
    // brings them into window coordinates.
    EXPECT_EQ(w->tfName->mapTo(w.get(), QPoint(0, 0)), QPoint(384, 54));
    EXPECT_EQ(w->taSample->mapTo(w.get(), QPoint(0, 0)), QPoint(398, 285));
    EXPECT_EQ(w->tfCornerHeight->mapTo(w.get(), QPoint(0, 0)), QPoint(645, 245));
    // "Name:" and the Shape page's labels look disabled, the Text page's do not.
    EXPECT_FALSE(w->lblLabel.value(0)->isEnabled());
    EXPECT_FALSE(w->lblLabel.value(22)->isEnabled());
    EXPECT_TRUE(w->lblLabel.value(12)->isEnabled());
    // The labels are looked up by number, and the numbers have gaps: 22 is in use although there
    // are only 11 labels.
    EXPECT_EQ(w->lblLabel.size(), 11);
}

TEST_F(winStyleEditorTest, LoadStyleShowsNumbersInTheirPatternsWithTheDecimalsNeeded)
{
    auto w = open();
    select(*w, {QStringLiteral("Box")});
    // "Box" sets no text size, so this is the value a new PrintStyle starts with. Add shows the
    // same 12.
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("12"));
    EXPECT_EQ(w->tfLineWidth->text(), QStringLiteral("1.0"));
    EXPECT_EQ(w->tfCornerWidth->text(), QStringLiteral(".5"));
    EXPECT_EQ(w->tfCornerHeight->text(), QStringLiteral(".0"));
    EXPECT_TRUE(w->RbShape->isChecked());
    EXPECT_FALSE(w->rbText->isChecked());
    EXPECT_EQ(w->PagePanel1->currentIndex(), 1);
    Screenshot(w.get(), QStringLiteral("winStyleEditor-shape"));

    struct Case {
        double value;
        const char *text;
    };
    // The zero before the point is dropped and at least one decimal is kept: 0.5 gives ".5", 1
    // gives "1.0" and 0 gives ".0". Further decimals appear when the value needs them, as in
    // 12.25.
    for (const Case &c : {Case{1, "1.0"}, Case{0.5, ".5"}, Case{0, ".0"}, Case{0.33, ".33"}, Case{12.25, "12.25"},
                          Case{-0.5, "-.5"}, Case{123.4, "123.4"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(winStyleEditor::ShapeNumberText(c.value), QString::fromLatin1(c.text));
        // Reading the text back must give exactly the same number, or opening and saving a style
        // would slowly change it.
        EXPECT_EQ(Val(winStyleEditor::ShapeNumberText(c.value)), c.value);
    }
}

TEST_F(winStyleEditorTest, AnUntouchedSaveStoresWhatItLoaded)
{
    // A font the platform lacks, justified text, a width the "##.0" pattern
    // would round, a transparent white fill.
    auto odd = std::make_shared<PrintStyle>();
    odd->Name = QStringLiteral("Odd");
    odd->Type = QStringLiteral("Text");
    odd->TextFont = QStringLiteral("No Such Font Family");
    odd->TextAlign = QStringLiteral("Justify");
    odd->LineWidth = 0.33;
    odd->CornerWidth = 2.75;
    odd->FillColor = Color(255, 255, 255, 255);
    odd->TextColor = Color(10, 20, 30, 40);
    odd->Italic = true;
    odd->TextSize = 1000;
    DictStyles::Store(QStringLiteral("Odd"), odd);
    // A copy by value, because the table holds the same shared record as "odd" and a save writes
    // into it. Comparing the record with itself would prove nothing.
    const PrintStyle before = *odd;

    for (const PrintStyleRef &style : {odd, DictStyles::Shared(QStringLiteral("Box")),
                                       DictStyles::Shared(QStringLiteral("Title"))}) {
        SCOPED_TRACE(style->Name.toStdString());
        const PrintStyle loaded = *style;
        auto w = open();
        select(*w, {style->Name});
        w->segEdit->click();
        ASSERT_TRUE(w->IsEditing());
        w->btnSave->click();
        EXPECT_FALSE(w->IsEditing());
        // The save must keep the very same record under its name, not put an equal copy in its
        // place, since others may hold a reference to it.
        EXPECT_TRUE(DictStyles::IsEntry(loaded.Name, style));
        EXPECT_TRUE(style->CompareAllButName(&loaded));
        EXPECT_EQ(style->Name, loaded.Name);
    }
    // Checked again after the two later rounds, so saving other styles must not have touched this
    // one either.
    EXPECT_TRUE(odd->CompareAllButName(&before));
}

TEST_F(winStyleEditorTest, AddSavesANewStyleOfTheKindShownAndRefusesABlankName)
{
    // Records the message boxes of the editor, so the test can count them and read their text
    // instead of waiting for a user.
    DialogRecorder dialogs;
    auto w = open();
    w->segAdd->click();
    ASSERT_TRUE(w->IsEditing());
    EXPECT_TRUE(w->tfName->text().isEmpty());
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("12"));
    EXPECT_FALSE(w->rbText->isChecked() || w->RbShape->isChecked());
    // While a style is being edited the list and Done are disabled, so the record under edit
    // cannot be swapped by selecting another row. Save or Cancel ends this state.
    EXPECT_FALSE(w->lst->isEnabled());
    EXPECT_FALSE(w->btnDone->isEnabled());
    EXPECT_TRUE(w->btnSave->isVisible());

    // A blank name: told, still editing, nothing stored.
    w->tfName->setText(QStringLiteral("   "));
    w->btnSave->click();
    EXPECT_TRUE(w->IsEditing());
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("Please enter a name for the style."));
    EXPECT_EQ(DictStyles::Count(), 3);

    // Neither kind chosen, the Text page shown (DefaultStyle was): "Text".
    w->tfName->clear();
    // The ampersand is typed as a normal character. The table stores the name with one, and only
    // the list caption doubles it.
    type(w->tfName, QStringLiteral("Note & Co"));
    w->cbUnderline->click();
    w->tfSize->setText(QStringLiteral("10.9"));
    w->btnSave->click();
    EXPECT_FALSE(w->IsEditing());
    const PrintStyleRef note = DictStyles::Shared(QStringLiteral("Note & Co"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->Type, QStringLiteral("Text"));
    EXPECT_TRUE(note->Underline);
    // The size is cut to a whole number, not rounded: 10.9 becomes 10.
    EXPECT_EQ(note->TextSize, 10);
    // White with a fourth component of 0, unlike the transparent white above, where that component
    // is 255.
    EXPECT_EQ(note->FillColor, Color(255, 255, 255, 0));
    EXPECT_EQ(rows(*w), (QStringList{"Box|Shape", "DefaultStyle|Text", "Note && Co|Text", "Title|Text"}));
    // After a save the fields are cleared.
    EXPECT_TRUE(w->tfName->text().isEmpty());
    // An index of -1 means that no font is chosen, so the cleared form does not pass on the font
    // of the style just saved.
    EXPECT_EQ(w->pmFonts->currentIndex(), -1);

    // A shape: its own page's fill is stored.
    w->segAdd->click();
    w->RbShape->click();
    EXPECT_EQ(w->PagePanel1->currentIndex(), 1);
    w->tfName->setText(QStringLiteral("Frame"));
    // Both pages have a fill swatch, and they get different colours here to show which one is
    // stored. The kind of the style decides, so the text page's 9, 9, 9 must not arrive.
    w->cvFillColorShape->cColor = Color(1, 2, 3);
    w->cvFillColorText->cColor = Color(9, 9, 9);
    w->btnSave->click();
    const PrintStyleRef frame = DictStyles::Shared(QStringLiteral("Frame"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Type, QStringLiteral("Shape"));
    EXPECT_EQ(frame->FillColor, Color(1, 2, 3));
}

TEST_F(winStyleEditorTest, EditWithRenameMovesTheSameRecordAndSavingOverAnotherReplacesIt)
{
    auto w = open();
    // Held across the rename, so the test can tell a moved record from a new one with the same
    // contents.
    const PrintStyleRef title = DictStyles::Shared(QStringLiteral("Title"));
    select(*w, {QStringLiteral("Title")});
    w->segEdit->click();
    w->tfName->setText(QStringLiteral("Heading"));
    w->cbItalic->click();
    w->btnSave->click();
    // A rename has to remove the old key as well as add the new one. Otherwise the table would
    // list one record under two names.
    EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("Title")));
    EXPECT_TRUE(DictStyles::IsEntry(QStringLiteral("Heading"), title));
    EXPECT_TRUE(title->Italic);
    EXPECT_EQ(title->Name, QStringLiteral("Heading"));

    // Renamed onto "Box": one entry of that name, holding the saved style.
    select(*w, {QStringLiteral("Heading")});
    w->segEdit->click();
    w->tfName->setText(QStringLiteral("BOX"));
    w->btnSave->click();
    // Names match without regard to case, so "BOX" hits the existing "Box". That entry keeps its
    // spelling and its place in the order, but now holds the renamed record, and "Heading" is
    // gone.
    EXPECT_EQ(DictStyles::Keys(), (QStringList{"DefaultStyle", "Box"}));
    EXPECT_TRUE(DictStyles::IsEntry(QStringLiteral("box"), title));
}

TEST_F(winStyleEditorTest, CancelLeavesTheTableAsItWas)
{
    auto w = open();
    const PrintStyleRef title = DictStyles::Shared(QStringLiteral("Title"));
    // The table shares the record behind "title", so only a separate copy can show that the edits
    // stayed in the widgets.
    const PrintStyle before = *title;
    select(*w, {QStringLiteral("Title")});
    w->segEdit->click();
    w->tfName->setText(QStringLiteral("Changed"));
    w->cbBold->click();
    w->tfSize->setText(QStringLiteral("99"));
    w->btnCancel->click();
    EXPECT_FALSE(w->IsEditing());
    EXPECT_TRUE(title->CompareAllButName(&before));
    EXPECT_EQ(title->Name, before.Name);
    // The keys come back in the order in which SetUp stored them, so Cancel has neither removed
    // nor re-added an entry.
    EXPECT_EQ(DictStyles::Keys(), (QStringList{"Title", "DefaultStyle", "Box"}));
    EXPECT_TRUE(w->lst->selectedItems().isEmpty());
    // Cancel does not return to the style viewed before: with no row selected, the fields are
    // hidden.
    EXPECT_FALSE(w->cvsControls->isVisible());
}

TEST_F(winStyleEditorTest, DeleteAsksOnceForAllSelectedRowsAndObeysTheAnswer)
{
    DialogRecorder dialogs;
    auto w = open();
    select(*w, {QStringLiteral("Box"), QStringLiteral("Title")});
    // Two rows: no fields, Edit off, Delete on.
    EXPECT_FALSE(w->cvsControls->isVisible());
    EXPECT_FALSE(w->segEdit->isEnabled());
    EXPECT_TRUE(w->segDelete->isEnabled());
    Screenshot(w.get(), QStringLiteral("winStyleEditor-two-selected"));

    // The answer has to be queued before the click, because the question is asked during the
    // click. The numbers are not places in the button list: Cancel is second there, yet its answer
    // is 2.
    dialogs.PushAnswer(2);  // Cancel
    w->segDelete->click();
    ASSERT_EQ(dialogs.Count(), 1);
    EXPECT_EQ(dialogs.Last().message, QStringLiteral("Are you sure you want to delete this style?"));
    EXPECT_EQ(dialogs.Last().buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_EQ(DictStyles::Count(), 3);
    // Refusing also clears the selection, which turns Edit and Delete off. The rows must be
    // selected again before the second attempt.
    EXPECT_TRUE(w->lst->selectedItems().isEmpty());
    EXPECT_FALSE(w->segEdit->isEnabled());
    EXPECT_FALSE(w->segDelete->isEnabled());

    select(*w, {QStringLiteral("Box"), QStringLiteral("Title")});
    dialogs.PushAnswer(0);  // Delete
    w->segDelete->click();
    // Two clicks and two questions in total: the second one covered both selected rows.
    EXPECT_EQ(dialogs.Count(), 2);
    EXPECT_EQ(DictStyles::Keys(), QStringList{"DefaultStyle"});
    EXPECT_EQ(rows(*w), QStringList{"DefaultStyle|Text"});
}

TEST_F(winStyleEditorTest, ATableWithoutDefaultStyleOpensWithNoRowSelected)
{
    // Removed before the window is created, since the first selection is made while it opens. Add
    // needs no row and stays enabled.
    DictStyles::Remove(QStringLiteral("DefaultStyle"));
    auto w = open();
    EXPECT_TRUE(w->lst->selectedItems().isEmpty());
    EXPECT_FALSE(w->segEdit->isEnabled());
    EXPECT_FALSE(w->segDelete->isEnabled());
    EXPECT_TRUE(w->segAdd->isEnabled());
}

// The first round is in view mode, the second in the middle of an Add. Escape must leave the
// window open in both, whereas close() must work in both.
TEST_F(winStyleEditorTest, ReturnAndEscapePressNothingAndTheCloseButtonWorksInBothModes)
{
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        auto w = open();
        if (editing) {
            w->segAdd->click();
            w->tfName->setText(QStringLiteral("Pending"));
            // Return and keypad Enter are separate key codes, so both are tried. Neither may reach
            // Save, or "Pending" would appear in the table.
            Press(w->tfName, Qt::Key_Return);
            Press(w->tfName, Qt::Key_Enter);
            EXPECT_TRUE(w->IsEditing());
            EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("Pending")));
        }
        Press(w.get(), Qt::Key_Escape);
        Press(w->lst, Qt::Key_Escape);
        // Lets queued events run first, so that a close which is merely postponed would be
        // noticed.
        Settle();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->close());
        Settle();
        EXPECT_FALSE(w->isVisible());
        // Closing in the middle of an edit drops the unsaved style and stores nothing.
        EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("Pending")));
    }
    // Display returns once the window closes.
    winStyleEditor w;
    // Display blocks until the window closes, so the click is queued beforehand and runs inside
    // its event loop. Passing the window as context cancels the timer if the window is destroyed
    // first.
    QTimer::singleShot(0, &w, [&] { w.btnDone->click(); });
    w.Display();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(winStyleEditorTest, NumberFieldsTakeDigitsAndPointsAndStillEdit)
{
    auto w = open();
    // The number fields accept input only while editing, and they are on the shape page, so both
    // clicks are needed first.
    w->segAdd->click();
    w->RbShape->click();
    for (QLineEdit *f : {w->tfLineWidth, w->tfCornerWidth, w->tfCornerHeight}) {
        SCOPED_TRACE(f->geometry().x());
        f->clear();
        // Of these characters only the 7 and the two points pass. These fields do not limit the
        // number of points, unlike the size field below.
        type(f, QStringLiteral("7a-, .."));
        EXPECT_EQ(f->text(), QStringLiteral("7.."));
        Press(f, Qt::Key_Backspace);
        EXPECT_EQ(f->text(), QStringLiteral("7."));
        // Moves the caret between the 7 and the point, so Delete has something to its right to
        // remove. The filter must let such keys through although they carry no digit.
        Press(f, Qt::Key_Left);
        Press(f, Qt::Key_Delete);
        EXPECT_EQ(f->text(), QStringLiteral("7"));
    }
    // Tab leaves the field.
    w->tfLineWidth->setFocus();
    Settle();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(w->tfLineWidth, &tab);
    Settle();
    EXPECT_FALSE(w->tfLineWidth->hasFocus());

    // The size: three characters, digits and one point; text set by code
    // stays as set.
    w->RbShape->setChecked(false);
    w->rbText->click();
    w->tfSize->clear();
    // The minus is refused, "1.2" fills the three places, and the second point, the 3 and the 4 no
    // longer fit.
    type(w->tfSize, QStringLiteral("-1.2.34"));
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("1.2"));
    // The limit of three applies to typed keys. A maximum length set on the field itself would
    // shorten this text too, and a stored size of 1000 could not be shown or saved unchanged.
    w->tfSize->setText(QStringLiteral("1000"));
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("1000"));
}

TEST_F(winStyleEditorTest, SwatchesPickColoursAndTheSamplesFollowTheFields)
{
    int picks = 0;
    bool confirm = true;
    // Takes the place of the colour dialog. The colour is passed by reference and changed only on
    // confirmation, and both flags are captured by reference so the test can switch the answer
    // between clicks.
    ColorCanvas::SetPicker([&](Color &c, const QString &prompt, QWidget *) {
        ++picks;
        EXPECT_EQ(prompt, QStringLiteral("Select a Color"));
        if (confirm)
            c = Color(0, 128, 0);
        return confirm;
    });
    auto w = open();
    select(*w, {QStringLiteral("Title")});
    w->segEdit->click();
    const QPoint centre(16, 16);
    // Sends a press without a release: the swatch already reacts to the press.
    auto click = [&](ColorCanvas *swatch) {
        QMouseEvent press(QEvent::MouseButtonPress, centre, swatch->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(swatch, &press);
    };
    click(w->cvFillColorText);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(w->cvFillColorText->cColor, Color(0, 128, 0));
    // Both fill swatches are loaded from the one fill of the style, but a pick changes just the
    // one clicked. The shape page keeps the fill of "Title".
    EXPECT_EQ(w->cvFillColorShape->cColor, Color(230, 240, 255));
    // The base colour of the palette is what a text field paints behind its text, so the sample
    // shows the picked fill.
    EXPECT_EQ(w->taSample->palette().color(QPalette::Base), QColor(0, 128, 0));
    EXPECT_FALSE(w->cvFillColorText->LastClickResult());

    confirm = false;
    click(w->cvTextColor);
    EXPECT_EQ(w->cvTextColor->cColor, Color(180, 0, 0));

    // The text sample follows the alignment row, Justify included.
    for (const char *value : {"Left", "Center", "Right", "Justify"}) {
        // The row is found by its item data, which holds the value stored in a style, so the test
        // does not depend on the visible caption.
        w->pmAlignment->setCurrentIndex(w->pmAlignment->findData(QString::fromLatin1(value)));
        const Qt::Alignment shown = w->taSample->document()->defaultTextOption().alignment();
        const Qt::Alignment expected = QString::fromLatin1(value) == QLatin1String("Left")     ? Qt::AlignLeft
                                       : QString::fromLatin1(value) == QLatin1String("Right")  ? Qt::AlignRight
                                       : QString::fromLatin1(value) == QLatin1String("Center") ? Qt::AlignHCenter
                                                                                              : Qt::AlignJustify;
        // The mask removes the vertical part of the alignment, which may be set as well and would
        // spoil the comparison.
        EXPECT_EQ(shown & Qt::AlignHorizontal_Mask, expected) << value;
    }
    EXPECT_TRUE(w->taSample->document()->defaultFont().bold());
    EXPECT_EQ(w->taSample->document()->defaultFont().pixelSize(), 24);
    Screenshot(w.get(), QStringLiteral("winStyleEditor-text-edit"));

    // The shape sample: line colour, width and corners from the fields, drawn
    // centred on white; a hostile width is clamped, not handed to the pen.
    w->RbShape->click();
    w->cvLineColor->cColor = Color(0, 0, 200);
    w->tfCornerWidth->setText(QStringLiteral("20"));
    w->tfCornerHeight->setText(QStringLiteral("20"));
    w->tfLineWidth->setText(QStringLiteral("4"));
    ASSERT_TRUE(w->cvShapeSample->oSample);
    EXPECT_EQ(w->cvShapeSample->oSample->Width, 96);
    EXPECT_EQ(w->cvShapeSample->oSample->BorderWidth, 4);
    EXPECT_EQ(w->cvShapeSample->oSample->CornerWidth, 20);
    Screenshot(w.get(), QStringLiteral("winStyleEditor-shape-edit"));
    const QImage sample = w->cvShapeSample->grab().toImage();
    // The corner pixel lies outside the rounded outline and shows the white ground. The middle
    // shows the shape page's fill, and row 3 is still inside the 4 pixel line along the top edge.
    EXPECT_EQ(QColor(sample.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(sample.pixel(50, 50)), QColor(230, 240, 255));
    EXPECT_EQ(QColor(sample.pixel(50, 3)), QColor(0, 0, 200));
    w->tfLineWidth->setText(QStringLiteral("1e300"));
    const QImage hostile = w->cvShapeSample->grab().toImage();
    // Reaching this point means that painting finished with the huge width, and the canvas has
    // kept its size.
    EXPECT_EQ(hostile.size(), QSize(100, 100));
}

}  // namespace

TEST_F(winStyleEditorTest, AHostileStyleFromAFileIsShownWithoutHarm)
{
    // Built from JSON, as a loaded style would be, with the numbers given as strings. The
    // placeholder %1 is filled with a font name of 100000 letters.
    const PrintStyleRef hostile = std::make_shared<PrintStyle>(JSONItem::Parse(QStringLiteral(
        R"({"Name":"Hostile","Type":"Shape","TextSize":"999999999999","LineWidth":"1e300",)"
        R"("CornerWidth":"1e300","CornerHeight":"NaN","TextFont":"%1"})")
                                                                                   .arg(QString(100000, QLatin1Char('F')))));
    DictStyles::Store(QStringLiteral("Hostile"), hostile);
    auto w = open();
    select(*w, {QStringLiteral("Hostile")});
    // The field shows the number in full, although it exceeds a 32-bit integer. Limits apply where
    // the samples are drawn, not to what the fields display.
    EXPECT_EQ(w->tfSize->text(), QStringLiteral("999999999999"));
    EXPECT_EQ(Val(w->tfLineWidth->text()), 1e300);
    ASSERT_TRUE(w->cvShapeSample->oSample);
    // The text sample caps its font at 1000 pixels, however large the stored size is.
    EXPECT_EQ(w->taSample->document()->defaultFont().pixelSize(), 1000);
    Screenshot(w.get(), QStringLiteral("winStyleEditor-hostile"));
    EXPECT_EQ(w->cvShapeSample->grab().toImage().size(), QSize(100, 100));
    // Neither the long font name nor the sizes may stretch the sample beyond its place in the
    // fixed layout.
    EXPECT_EQ(w->taSample->grab().size(), QSize(283, 102));
}
