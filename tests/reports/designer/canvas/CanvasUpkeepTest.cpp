/*
 * Checks the upkeep a design canvas does around editing: replacing lost styles, listing report
 * fields, building the query, following property changes, naming and measuring items, and painting
 * the page. The three suite names are aliases of one fixture class, so each test gets its own
 * fixture with header, body and footer bands and fills it through add, addLine and band. The tests
 * call the canvas directly and read the outcome from the items, the selection event count or the
 * pixels of a recorded image. Call order matters where state carries over: the connection has to
 * be in place before a query is built, and a text height depends on the width measured before it.
 */
#include "CanvasEditsFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/SQLiteDatabase.h"
#include "reports/designer/canvas/PrintSelectionRect.h"
#include "support/TestEnvironment.h"

#include <QFontMetricsF>

#include <cmath>

using namespace DEZ_PrintKit;

namespace {

using CanvasUpkeepTest = CanvasEditsFixture;
using CanvasNamesTest = CanvasEditsFixture;
using CanvasDrawTest = CanvasEditsFixture;

// UpdateStyles looks up each item's style name in the static DictStyles table. A name that is
// found leaves the item alone; a missing or empty one is replaced by DefaultStyle, and that
// style's looks are copied over the item's own.
TEST_F(CanvasUpkeepTest, ItemsWhoseStyleIsGoneTakeTheDefaultStyle)
{
    DictStyles::Store(QStringLiteral("Heading"), style(QStringLiteral("Heading"), QStringLiteral("Courier"), 20));
    // Works on a copy, so the changes below stay out of the object DefaultStyle() returns. The
    // values differ from the built-in ones (Times 9 against Helvetica 11), which shows later which
    // of the two was applied.
    auto table = std::make_shared<PrintStyle>(*DefaultStyle());
    table->TextFont = QStringLiteral("Times");
    table->TextSize = 9;
    table->Bold = true;
    table->TextAlign = QStringLiteral("Right");
    table->CornerWidth = 0;
    table->LineWidth = 3;
    DictStyles::Store(QStringLiteral("DefaultStyle"), table);

    auto kept = add<PrintField>(body, QStringLiteral("F"), 0, 0, 10, 10);
    kept->ZadaruStyle = QStringLiteral("heading");  // letter case ignored
    kept->TextFont = QStringLiteral("Arial");       // its own looks stay
    auto lost = add<PrintText>(body, QStringLiteral("T"), 0, 0, 10, 10);
    lost->ZadaruStyle = QStringLiteral("Removed");
    auto unnamed = add<PrintConstant>(body, QStringLiteral("C"), 0, 0, 10, 10);
    unnamed->ZadaruStyle.clear();
    auto rect = add<PrintRect>(body, QStringLiteral("R"), 0, 0, 10, 10);
    rect->ZadaruStyle = QStringLiteral("Removed");
    rect->CornerWidth = 8;
    auto line = addLine(body, QStringLiteral("L"), 0, 0, 10, 10);
    line->ZadaruStyle = QStringLiteral("Removed");
    line->LineWidth = 5;

    canvas->UpdateStyles();
    EXPECT_EQ(kept->ZadaruStyle, QStringLiteral("heading"));
    EXPECT_EQ(kept->TextFont, QStringLiteral("Arial"));
    // One item had an unknown name and the other an empty name; both must end up the same.
    for (const PrintText *t : {static_cast<PrintText *>(lost.get()), static_cast<PrintText *>(unnamed.get())}) {
        EXPECT_EQ(t->ZadaruStyle, QStringLiteral("DefaultStyle"));
        EXPECT_EQ(t->TextFont, QStringLiteral("Times"));
        EXPECT_EQ(t->TextSize, 9);
        EXPECT_TRUE(t->Bold);
        // The style holds its alignment as a word and the item as a number: "Right" becomes 3.
        EXPECT_EQ(t->Alignment, 3);
    }
    EXPECT_EQ(rect->ZadaruStyle, QStringLiteral("DefaultStyle"));
    EXPECT_EQ(rect->CornerWidth, 0);
    EXPECT_EQ(rect->LineWidth, 3);
    // Lines are passed over: the unknown name stays, and so does the width of 5, although the
    // default style in the table has 3.
    EXPECT_EQ(line->ZadaruStyle, QStringLiteral("Removed"));
    EXPECT_EQ(line->LineWidth, 5);

    // Without a "DefaultStyle" in the table the built-in one is applied and
    // the table is left as it was.
    DictStyles::Remove(QStringLiteral("DefaultStyle"));
    // The first pass renamed this item to DefaultStyle, so it needs an unknown name again to go
    // through the replacement a second time.
    lost->ZadaruStyle = QStringLiteral("Removed");
    canvas->UpdateStyles();
    EXPECT_EQ(lost->TextFont, QStringLiteral("Helvetica"));
    EXPECT_EQ(lost->TextSize, 11);
    EXPECT_EQ(lost->ZadaruStyle, QStringLiteral("DefaultStyle"));
    // The item now names a style that the table does not hold; applying the built-in style must
    // not add it, so only Heading remains.
    EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("DefaultStyle")));
    EXPECT_EQ(DictStyles::Count(), 1);
}

TEST_F(CanvasUpkeepTest, FieldsBandsAndOrderLists)
{
    // Gives the item the same text as its name and its field name; only the field name matters to
    // ReportFields.
    auto f = [&](const PrintBandRef &b, const char *name) {
        add<PrintField>(b, QString::fromLatin1(name), 0, 0, 10, 10)->FieldName = QString::fromLatin1(name);
    };
    EXPECT_TRUE(canvas->ReportFields().isEmpty());
    f(header, "entries.duration");
    add<PrintText>(header, QStringLiteral("T"), 0, 0, 10, 10);
    f(body, "entries.dateTime");
    f(body, "entries.duration");
    f(footer, "ENTRIES.DATETIME");
    f(footer, "activities.name");
    // Fields come in band order, each once, and the first spelling wins. The body's second
    // entries.duration and the footer's ENTRIES.DATETIME are dropped as repeats, and the plain
    // text item adds nothing.
    EXPECT_EQ(canvas->ReportFields(),
              (QStringList{"entries.duration", "entries.dateTime", "activities.name"}));

    EXPECT_EQ(canvas->GetBandByType(QStringLiteral("header")), header);
    EXPECT_EQ(canvas->GetBandByType(QStringLiteral("Break")), nullptr);
    auto second = band(QStringLiteral("Header"), 10);
    // With two headers present, the one earlier in the list is returned.
    EXPECT_EQ(canvas->GetBandByType(QStringLiteral("HEADER")), header);

    struct Case {
        const char *in, *out;
    };
    // The input is cut at commas and each part at single blanks. The first word is quoted whole,
    // dots included; the second counts only if it is "desc" in any letter case and is written as
    // Desc; further words are ignored. Empty parts vanish, so "a,,b," gives two names and no stray
    // comma.
    const Case cases[] = {
        {"entries.dateTime DESC, name", "\"entries.dateTime\" Desc, \"name\""},
        {"a  DESC", "\"a\""},  // two blanks: the second word is empty
        {" a desc ,b Desc extra", "\"a\" Desc, \"b\" Desc"},
        {"two words", "\"two\""},
        {"", ""},
        {"a,,b,", "\"a\", \"b\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesignCanvasWidget::EnquoteOrderBy(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(CanvasUpkeepTest, TheQueryComesFromTheLayoutAndRunsOnTheReportDatabase)
{
    // Without a connection the result is an empty string, not an error.
    EXPECT_EQ(canvas->UpdateSQL(), QString());  // no connection yet

    const QString path = TestEnvironment::NewFolder(QStringLiteral("report")) + QStringLiteral("/time.db");
    {
        // The inner scope ends this connection before the wrapper below is pointed at the same
        // file.
        SQLiteDatabase db;
        db.SetDatabaseFile(path);
        ASSERT_TRUE(db.CreateDatabaseFile());
        ASSERT_TRUE(db.SQLExecute(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY, dateTime TEXT, duration REAL, entry TEXT);"
            "INSERT INTO entries VALUES (1, '2026-12-14 09:00:00', 60, 'a'), (2, '2026-12-15 09:00:00', 30, 'b'),"
            " (3, '2026-12-16 09:00:00', 90, 'c');")));
        db.Close();
    }
    // The wrapper gets its file before LoadSchema, and the canvas gets the wrapper before
    // UpdateSQL is called.
    auto wrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    wrapper->SetSQLiteDatabaseFile(path);
    wrapper->LoadSchema(nullptr, false);
    canvas->oDBWrapper = wrapper;
    for (const char *name : {"entries.dateTime", "entries.duration"})
        add<PrintField>(body, QString::fromLatin1(name), 0, 0, 10, 10)->FieldName = QString::fromLatin1(name);
    body->SetOrderBy(QStringLiteral("entries.duration DESC"));

    const QString sql = canvas->UpdateSQL();
    EXPECT_EQ(sql, wrapper->oDBInfo->UpdateSQL(canvas->Bands));
    ASSERT_TRUE(sql.startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)) << sql.toStdString();
    const auto rows = wrapper->SQLSelect(sql);
    // Stops the test here if the query failed, since the loop below dereferences the rows.
    ASSERT_NE(rows, nullptr) << sql.toStdString();
    QStringList durations;
    for (; !rows->IsEOF(); rows->MoveNext())
        durations << rows->IdxField(2).StringValue();
    // The rows were inserted as 60, 30, 90, so neither insertion nor date order could pass for the
    // descending sort. The column is REAL, yet whole values are expected without decimals.
    EXPECT_EQ(durations, (QStringList{"90", "60", "30"})) << sql.toStdString();
}

// PListChanged is handled only with a value present. Handling adjusts the selected items that
// depend on the named property and starts the timer that later reports the selection.
TEST_F(CanvasUpkeepTest, PropertyNotificationsKeepDependentPropertiesInLine)
{
    auto text = add<PrintText>(body, QStringLiteral("T"), 0, 0, 10, 10);
    text->ZadaruStyle = QStringLiteral("S");
    auto oval = add<PrintOval>(body, QStringLiteral("O"), 0, 0, 10, 10);
    oval->ZadaruStyle = QStringLiteral("S");
    auto rect = add<PrintRect>(body, QStringLiteral("R"), 0, 0, 10, 10);
    rect->ZadaruStyle = QStringLiteral("S");
    auto line = addLine(body, QStringLiteral("L"), 0, 0, 10, 10);
    line->ZadaruStyle = QStringLiteral("S");
    auto field = add<PrintField>(body, QStringLiteral("F"), 0, 0, 10, 10);
    field->FieldName = QStringLiteral("entries.duration");
    field->Aggregate = QStringLiteral("sum");
    text->Selected = oval->Selected = line->Selected = field->Selected = true;
    QTimer *timer = canvas->mTimerSelectionChanged;

    // Refused: another name, a missing value.
    canvas->notificationReceived(QStringLiteral("Other"), Variant(QStringLiteral("FillColor")), Variant(1));
    canvas->notificationReceived(QStringLiteral("PListChanged"), Variant(QStringLiteral("FillColor")), Variant());
    EXPECT_EQ(oval->ZadaruStyle, QStringLiteral("S"));
    EXPECT_FALSE(timer->isActive());

    // Both the notification name and the property name are matched without regard to letter case.
    // A new fill colour detaches the selected oval from its style by clearing the style name; the
    // selected text and line keep theirs.
    canvas->notificationReceived(QStringLiteral("plistchanged"), Variant(QStringLiteral("fillcolor")), Variant(1));
    EXPECT_TRUE(oval->ZadaruStyle.isEmpty());
    EXPECT_EQ(rect->ZadaruStyle, QStringLiteral("S"));  // not selected
    EXPECT_EQ(text->ZadaruStyle, QStringLiteral("S"));
    EXPECT_EQ(line->ZadaruStyle, QStringLiteral("S"));
    EXPECT_TRUE(timer->isActive());

    canvas->notificationReceived(QStringLiteral("PListChanged"), Variant(QStringLiteral("FieldName")), Variant(true));
    EXPECT_EQ(field->Data, QStringLiteral("entries.duration"));
    // Data takes the bare field name, while the alias wraps it in the aggregate: "sum" and
    // "entries.duration" give "sum(entries.duration)".
    EXPECT_EQ(field->Alias, QStringLiteral("sum(entries.duration)"));
    canvas->notificationReceived(QStringLiteral("PListChanged"), Variant(QStringLiteral("Bold")), Variant(true));
    ASSERT_TRUE(TestEnvironment::ProcessEventsUntil([&] { return !timer->isActive(); }));
    // Three notifications were accepted while the timer was pending, and they lead to a single
    // report.
    EXPECT_EQ(selectionEvents, 1);
}

TEST_F(CanvasNamesTest, NamesAreUniqueAcrossBandsIgnoringCase)
{
    auto probe = std::make_shared<PrintText>(canvas.get());  // not in a band yet
    EXPECT_EQ(canvas->GetUniqueName(probe.get(), QStringLiteral("Text")), QStringLiteral("Text1"));
    auto t1 = add<PrintText>(header, QStringLiteral("TEXT1"), 0, 0, 10, 10);
    auto t3 = add<PrintText>(footer, QStringLiteral("Text3"), 0, 0, 10, 10);
    // Gives a band a name that an item could want, to show that band names are left out of the
    // comparison.
    header->SetUIDUnchecked(QStringLiteral("Band1"));
    struct Case {
        const char *base, *name;
    };
    // Trailing digits are cut from the base, but its first character stays, then the lowest free
    // number is appended. "Text3" becomes "Text", 1 is taken by TEXT1, so the result is "Text2".
    // "123" shrinks to "1" and gives "11". Digits inside the base stay, as in "Qty2Box1", and the
    // base keeps its letter case.
    const Case cases[] = {{"Text", "Text2"}, {"Text3", "Text2"}, {"text", "text2"}, {"Qty2Box", "Qty2Box1"},
                          {"A1B2", "A1B1"},  {"123", "11"},       {"7", "71"},       {"", "1"},
                          {"Band", "Band1"}};
    for (const Case &c : cases)
        EXPECT_EQ(canvas->GetUniqueName(probe.get(), QString::fromLatin1(c.base)), QString::fromLatin1(c.name)) << c.base;
    EXPECT_FALSE(canvas->IsUniqueName(probe.get(), QStringLiteral("text1")));
    EXPECT_TRUE(canvas->IsUniqueName(t1.get(), QStringLiteral("text1")));  // its own name
    // An empty name never counts as a clash.
    EXPECT_TRUE(canvas->IsUniqueName(probe.get(), QString()));
    EXPECT_TRUE(canvas->IsUniqueName(probe.get(), QStringLiteral("Band1")));
    EXPECT_FALSE(canvas->IsUniqueName(t1.get(), QStringLiteral("Text3")));  // another band's item
}

TEST_F(CanvasNamesTest, TextMetricsMeasureTheShownTextOnTheScratchSurface)
{
    auto text = add<PrintText>(body, QStringLiteral("T"), 0, 0, 10, 10);
    text->TextFont = QStringLiteral("Liberation Sans");
    text->TextSize = 13;
    text->Bold = true;
    text->Data = QString();
    EXPECT_EQ(canvas->GetStringWidth(text), 0);
    text->Data = QStringLiteral("Total hours this week");
    // The expected sizes come from the same MakeFont call with the same family, so they hold even
    // where the system substitutes another font.
    const QFontMetricsF bold(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 13, true));
    const double width = bold.horizontalAdvance(text->Data);
    ASSERT_NE(width, std::trunc(width));  // a fraction to drop
    EXPECT_EQ(canvas->GetStringWidth(text), int(std::trunc(width)));
    // Height: family and size only, the emphasis as the last measure left it.
    EXPECT_EQ(canvas->GetTextHeight(text), int(std::trunc(bold.lineSpacing())));

    auto constant = add<PrintConstant>(body, QStringLiteral("C"), 0, 0, 10, 10);
    constant->TextFont = QStringLiteral("Liberation Sans");
    constant->TextSize = 13;
    constant->ConstantKey = QStringLiteral("Company");
    constant->Data = QStringLiteral("A much longer value than the key");
    const QFontMetricsF plain(GraphicsSurface::MakeFont(QStringLiteral("Liberation Sans"), 13));
    // A constant is measured by its key, not by its longer data. The plain font also shows that a
    // width measure sets the emphasis from the item instead of keeping the bold left by the text
    // above.
    EXPECT_EQ(canvas->GetStringWidth(constant), int(std::trunc(plain.horizontalAdvance(QStringLiteral("Company")))));
}

TEST_F(CanvasDrawTest, ThePageShowsShownBandsInOrderAndTheRubberBandOnTop)
{
    RecordingSurface empty(612, 792);
    canvas->Bands.clear();
    auto rubber = std::make_shared<PrintSelectionRect>(canvas.get());
    // The negative size stands for a drag up and to the left: from (300, 400) by (-100, -50) the
    // outline covers x 200 to 300 and y 350 to 400, which the pixels below probe.
    rubber->Left = 300;
    rubber->SetTop(400);
    rubber->Width = -100;
    rubber->Height = -50;
    canvas->SelectionRectItem = rubber;
    canvas->Draw(empty);
    EXPECT_EQ(empty.Image().pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(empty.Image().pixelColor(200, 360), QColor(Qt::black));  // its left edge
    EXPECT_EQ(empty.Image().pixelColor(250, 350), QColor(Qt::black));  // its top edge
    EXPECT_EQ(empty.Image().pixelColor(250, 375), QColor(Qt::white));  // no fill
    canvas->SelectionRectItem = nullptr;

    // Out of order, one hidden: the next repaint sorts and stacks them.
    auto b1 = band(QStringLiteral("Footer"), 30);
    auto b2 = band(QStringLiteral("Header"), 40);
    auto b3 = band(QStringLiteral("Body"), 50);
    // Starting values only: drawing replaces the header's 10 with 72 and the footer's 500 with
    // 112.
    b1->SetTop(500);
    b2->SetTop(10);
    b3->SetTop(100);
    b3->Visible = false;
    canvas->ShowInvisibleItems = false;
    RecordingSurface page(612, 792);
    canvas->Draw(page);
    // The hidden band keeps its sorted place in the list but takes no height and no index from the
    // shown ones.
    EXPECT_EQ(canvas->Bands, (std::vector<PrintBandRef>{b2, b3, b1}));
    EXPECT_EQ(b2->Top(), 72);
    EXPECT_EQ(b2->Index, 0);
    // Top leaves out the strips: 72 + 40 = 112. On the page the footer is drawn one strip of 10
    // lower, from 122 to 152, and its own strip runs to 162, so the probe at 157 falls inside it.
    EXPECT_EQ(b1->Top(), 112);  // where the hidden band would have started
    EXPECT_EQ(b1->Index, 1);
    const QColor strip(0xD2, 0xB4, 0x8C);
    EXPECT_EQ(page.Image().pixelColor(300, 112 + 10 + 30 + 5), strip);  // the footer's strip
    EXPECT_EQ(page.Image().pixelColor(300, 112 + 5), strip);            // the header's strip

    canvas->ShowInvisibleItems = true;
    canvas->Draw(page);
    EXPECT_EQ(b3->Index, 1);
    EXPECT_EQ(b1->Index, 2);
    // Once shown, the body takes 112 and its height of 50 moves the footer to 162.
    EXPECT_EQ(b1->Top(), 162);
}

}  // namespace
