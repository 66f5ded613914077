// What a run looks up once (styles by name, the locale's number separators,
// date formatters, column positions) belongs to that run: a change made
// between runs, or a table or record set put in place of another, shows.

#include "RunFixture.h"

#include "platform/DateFormatLocale.h"
#include "platform/ScopeGuard.h"
#include "platform/SQLiteDatabase.h"
#include "platform/Text.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintStyle.h"
#include "reports/definition/items/PrintField.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/model/ItemConstants.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace QMR_Zadaru;

namespace {

class RunCacheTest : public RunFixture {
protected:
    // Items name their style through the designer's style table, which holds
    // the open report's styles.
    void SetUp() override
    {
        RunFixture::SetUp();
        DEZ_PrintKit::DictStyles::Store(QStringLiteral("Plain"),
                                        std::make_shared<DEZ_PrintKit::PrintStyle>(Json(R"({"Name": "Plain"})")));
    }
    void TearDown() override
    {
        DEZ_PrintKit::DictStyles::Remove(QStringLiteral("Plain"));
        DateFormatLocale::SetCurrentLocale(QString());
    }

    // The body texts of the first body row, by the design item's id, with
    // their text size.
    struct Shown {
        QString text;
        double size = 0;
    };
    static std::map<QString, Shown> firstBody(const ReportQMR::PageArray &pages)
    {
        std::map<QString, Shown> shown;
        for (const auto &page : pages)
            for (const auto &item : page->Items()) {
                auto row = std::dynamic_pointer_cast<GroupItemPF>(item);
                if (!row || row->GroupType != QLatin1String("Body"))
                    continue;
                for (const auto &child : row->Items())
                    if (auto text = std::dynamic_pointer_cast<TextItem>(child))
                        shown[text->Tag.StringValue()] = {text->Text(), text->Style()->TextSize()};
                return shown;
            }
        return shown;
    }

    static std::shared_ptr<DEZ_PrintKit::PrintField> field(const QString &alias, const QString &format = QString())
    {
        auto f = std::make_shared<DEZ_PrintKit::PrintField>(nullptr);
        f->FieldName = alias;
        f->Alias = alias;
        f->Format = format;
        f->Width = 100;
        f->Height = 14;
        return f;
    }
    static QString textOf(const ItemList &items)
    {
        auto text = items.empty() ? nullptr : std::dynamic_pointer_cast<TextItem>(items.back());
        return text ? text->Text() : QStringLiteral("<no text>");
    }
    static double sizeOf(const ItemList &items)
    {
        auto text = items.empty() ? nullptr : std::dynamic_pointer_cast<TextItem>(items.back());
        return text ? text->Style()->TextSize() : -1;
    }
};

const char *kReport = R"J({"Styles": [{"Name": "Plain", "TextSize": 9}],
  "PageLayout": {"PageWidth": 400, "PageHeight": 400, "PageLeftMargin": 10, "PageRightMargin": 10,
                 "PageTopMargin": 10, "PageBottomMargin": 10},
  "Bands": [{"type": "Body", "index": 0, "top": 0, "height": 15,
    "Items": [{"type": "field", "uid": "E", "FieldName": "entries.entry", "Alias": "entries.entry",
               "style": "Plain", "position": [0, 0, 100, 14]},
              {"type": "field", "uid": "D", "FieldName": "entries.duration", "Alias": "entries.duration",
               "Format": "#,##0.00", "position": [100, 0, 80, 14]},
              {"type": "field", "uid": "W", "FieldName": "entries.dateTime", "Alias": "entries.dateTime",
               "Format": "D_ShortNone", "position": [180, 0, 80, 14]}]}]})J";

// As the preview runs a report: a new engine on the designer's definition for
// each run. The second run follows an edit of the style, the number pattern
// and the first field's column, and a change of locale.
TEST_F(RunCacheTest, ASecondRunSeesTheChangedStylesPatternsColumnsAndLocale)
{
    JSONItemRef definition = Json(QString::fromUtf8(kReport));
    auto wrapper = designerWrapper();
    const Date first = *Date::FromSQLText(QStringLiteral("2026-01-05 09:00:00"));

    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    ReportQMR::PageArrayRef pages;
    {
        ReportQMR engine(wrapper, definition);
        run(engine, &pages);
    }
    ASSERT_TRUE(pages && !pages->empty());
    auto shown = firstBody(*pages);
    EXPECT_EQ(shown["E"].text, QStringLiteral("mail"));
    EXPECT_EQ(shown["E"].size, 9);
    EXPECT_EQ(shown["D"].text, QStringLiteral("1.50"));
    EXPECT_EQ(shown["W"].text, DateFormatLocale(QStringLiteral("en_US")).Format(first, DateFormatLocale::kShort,
                                                                                 DateFormatLocale::kNone));
    EXPECT_EQ(shown["W"].text, QStringLiteral("1/5/26"));

    definition->Child(QStringLiteral("Styles"))->ChildAt(0)->SetValue(QStringLiteral("TextSize"), 14);
    JSONItemRef items = definition->Child(QStringLiteral("Bands"))->ChildAt(0)->Child(QStringLiteral("Items"));
    items->ChildAt(0)->SetValue(QStringLiteral("FieldName"), QStringLiteral("entries.activityId"));
    items->ChildAt(0)->SetValue(QStringLiteral("Alias"), QStringLiteral("entries.activityId"));
    items->ChildAt(1)->SetValue(QStringLiteral("Format"), QStringLiteral("0.0"));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("de_DE"));
    {
        ReportQMR engine(wrapper, definition);
        run(engine, &pages);
    }
    ASSERT_TRUE(pages && !pages->empty());
    shown = firstBody(*pages);
    EXPECT_EQ(shown["E"].text, QStringLiteral("1"));
    EXPECT_EQ(shown["E"].size, 14);
    EXPECT_EQ(shown["D"].text, QStringLiteral("1,5"));
    EXPECT_EQ(shown["W"].text, DateFormatLocale(QStringLiteral("de_DE")).Format(first, DateFormatLocale::kShort,
                                                                                 DateFormatLocale::kNone));
    // The run before formatted the same day in another locale.
    EXPECT_EQ(shown["W"].text, QStringLiteral("05.01.26"));
}

// Within one engine: a style table built again, or one put in place of the
// run's, is read afresh; unknown names keep falling back to the default of
// the table in use.
TEST_F(RunCacheTest, StylesFollowTheTableInUse)
{
    EngineProbe engine(nullptr, Json("{}"));
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    auto named = field(QStringLiteral("t.a"));
    named->ZadaruStyle = QStringLiteral("A");
    auto unknown = field(QStringLiteral("t.a"));
    unknown->ZadaruStyle = QStringLiteral("nowhere");
    auto other = field(QStringLiteral("t.a"));
    other->ZadaruStyle = QStringLiteral("B");
    auto plain = field(QStringLiteral("t.a"));
    plain->ZadaruStyle = QString();  // no style: the default
    auto sameName = field(QStringLiteral("t.a"));
    sameName->ZadaruStyle = QString::fromLatin1("A");  // the same name, another string
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("t.a"), QStringLiteral("x"));

    engine.SetupZadaruStyles(Json(R"([{"Name": "A", "TextSize": 9}, {"Name": "B", "TextSize": 11},
                                      {"Name": "DefaultStyle", "TextSize": 5}])"));
    EXPECT_EQ(sizeOf(engine.CreateItems(named, band, row)), 9);
    EXPECT_EQ(sizeOf(engine.CreateItems(unknown, band, row)), 5);
    EXPECT_EQ(sizeOf(engine.CreateItems(named, band, row)), 9);
    // Row after row, items of several styles in turn.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sizeOf(engine.CreateItems(named, band, row)), 9);
        EXPECT_EQ(sizeOf(engine.CreateItems(other, band, row)), 11);
        EXPECT_EQ(sizeOf(engine.CreateItems(plain, band, row)), 5);
        EXPECT_EQ(sizeOf(engine.CreateItems(sameName, band, row)), 9);
        EXPECT_EQ(sizeOf(engine.CreateItems(other, band, row)), 11);
    }

    engine.SetupZadaruStyles(Json(R"([{"Name": "A", "TextSize": 15}, {"Name": "DefaultStyle", "TextSize": 6}])"));
    EXPECT_EQ(sizeOf(engine.CreateItems(named, band, row)), 15);
    EXPECT_EQ(sizeOf(engine.CreateItems(unknown, band, row)), 6);
    EXPECT_EQ(sizeOf(engine.CreateItems(plain, band, row)), 6);
    EXPECT_EQ(sizeOf(engine.CreateItems(other, band, row)), 11);  // the table keeps B
    EXPECT_EQ(sizeOf(engine.CreateItems(sameName, band, row)), 15);

    auto table = std::make_shared<Dictionary>();
    for (auto [name, size] : {std::pair{"A", 20}, std::pair{"DefaultStyle", 7}}) {
        auto set = std::make_shared<StyleSet>();
        set->SetTextSize(size);
        table->SetValue(QString::fromLatin1(name), Variant(std::static_pointer_cast<Object>(set)));
    }
    engine.dictZadaruStyles = table;
    EXPECT_EQ(sizeOf(engine.CreateItems(named, band, row)), 20);
    EXPECT_EQ(sizeOf(engine.CreateItems(unknown, band, row)), 7);
    // A table that stopped being a style table still fails, however often the
    // name was resolved before.
    engine.dictZadaruStyles = std::make_shared<Dictionary>();
    engine.dictZadaruStyles->SetValue(QStringLiteral("DefaultStyle"), QStringLiteral("not a style"));
    EXPECT_THROW(engine.CreateItems(named, band, row), IllegalCastException);
}

// Row after row, each design text's item is made as on the first row and is
// the row's own: a change to one row's item shows on no other row, each
// design item keeps its own place, size, style, growth and format however
// alike their fields, and a style set changed between rows shows on the next
// row's items as on items made afresh (a fill brings a background).
TEST_F(RunCacheTest, EachRowsTextsAreItsOwnAndFollowTheirDesignAndStyle)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json(R"([{"Name": "A", "TextSize": 9}, {"Name": "DefaultStyle", "TextSize": 5}])"));
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    auto narrow = field(QStringLiteral("t.a"));
    narrow->ZadaruStyle = QStringLiteral("A");
    narrow->Width = 40;
    auto wide = field(QStringLiteral("t.a"), QStringLiteral("0.00"));
    wide->Left = 50;
    wide->Width = 120;
    wide->SetTop(3);
    auto grows = field(QStringLiteral("t.a"));
    grows->CanGrow = true;
    grows->Height = 20;
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("t.a"), 2.5);

    const struct {
        std::shared_ptr<DEZ_PrintKit::PrintField> design;
        double left, top, width, size;
        bool grows;
        const char *text;
    } cases[] = {
        {narrow, 0, 0, 40, 9, false, "2.5"},
        {wide, 50, 3, 120, 5, false, "2.50"},
        {grows, 0, 0, 100, 5, true, "2.5"},
    };
    std::vector<std::shared_ptr<TextItem>> made;
    for (int pass = 0; pass < 3; ++pass)
        for (const auto &c : cases) {
            const ItemList items = engine.CreateItems(c.design, band, row);
            ASSERT_EQ(items.size(), 1u);
            auto text = std::dynamic_pointer_cast<TextItem>(items.back());
            ASSERT_TRUE(text);
            SCOPED_TRACE(testing::Message() << c.text << " width " << c.width << " pass " << pass);
            EXPECT_EQ(text->Text(), QString::fromLatin1(c.text));
            EXPECT_EQ(text->Left(), c.left);
            EXPECT_EQ(text->Top(), c.top);
            EXPECT_EQ(text->Width(), c.width);
            EXPECT_EQ(text->Height(), c.grows ? 20 : 14);
            EXPECT_EQ(text->Style()->TextSize(), c.size);
            EXPECT_EQ(text->AutoAdjustHeight(), c.grows);
            EXPECT_EQ(text->WrapLines(), c.grows);
            EXPECT_FALSE(text->Metadata);
            for (const auto &earlier : made)
                EXPECT_NE(earlier.get(), text.get());
            made.push_back(text);
            // What a row does to its own items.
            text->SetText(QStringLiteral("changed"));
            text->SetLeft(99);
            text->SetHeight(77);
            text->AddMetadata({Pair{QStringLiteral("mark"), Variant(true)}});
            text->SetAutoAdjustHeight(!c.grows);
            text->SetWrapLines(!c.grows);
        }

    // The style set of "A" takes a fill between rows.
    const auto styleA = engine.dictZadaruStyles->Value(QStringLiteral("A")).ObjectAs<StyleSet>();
    ASSERT_TRUE(styleA);
    styleA->SetFillColor(Color(200, 0, 0));
    ItemList filled = engine.CreateItems(narrow, band, row);
    ASSERT_EQ(filled.size(), 2u);
    auto background = std::dynamic_pointer_cast<RectItem>(filled.front());
    ASSERT_TRUE(background);
    EXPECT_EQ(background->Style()->FillColor(), Color(200, 0, 0));
    EXPECT_EQ(std::dynamic_pointer_cast<TextItem>(filled.back())->oBackgroundRect, background);
    EXPECT_EQ(engine.CreateItems(narrow, band, row).size(), 2u);
    // The others did not change.
    EXPECT_EQ(engine.CreateItems(wide, band, row).size(), 1u);
    styleA->SetFillColor(Color::FromInteger(0xFFFFFFFF));
    filled = engine.CreateItems(narrow, band, row);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(textOf(filled), QStringLiteral("2.5"));
}

// Rows of record sets made by one engine from the same design fields (plain,
// number, date, and the check box and duplicate-blanking fields made the
// long way): each row's texts are its own record's, whichever of two record
// sets of other column orders the rows before it came from, and a style
// changed in place between rows shows on the next row's texts (a fill given
// brings a background, a fill taken away takes it).
TEST_F(RunCacheTest, RowsOfRecordSetsShowTheirOwnRecordsInTheirStyleNow)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());
    const RecordSetRef sets[] = {
        db.SQLSelect(QStringLiteral(R"(SELECT entry AS "entries.entry", duration AS "entries.duration",
                                       dateTime AS "entries.dateTime" FROM entries ORDER BY id)")),
        db.SQLSelect(QStringLiteral(R"(SELECT dateTime AS "entries.dateTime", id AS "entries.id",
                                       entry AS "entries.entry", duration AS "entries.duration"
                                       FROM entries ORDER BY id DESC)"))};
    ASSERT_TRUE(sets[0] && sets[1]);
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json(R"([{"Name": "A", "TextSize": 9}, {"Name": "DefaultStyle", "TextSize": 5}])"));
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    auto plain = field(QStringLiteral("entries.entry"));
    plain->ZadaruStyle = QStringLiteral("A");
    auto amount = field(QStringLiteral("entries.duration"), QStringLiteral("#,##0.00"));
    auto day = field(QStringLiteral("entries.dateTime"), QStringLiteral("D_ShortNone"));
    auto check = field(QStringLiteral("entries.duration"));
    check->Type = DEZ_PrintKit::PrintField::Checkbox;
    check->CheckTrue = QStringLiteral("yes");
    check->CheckFalse = QStringLiteral("no");
    auto blanked = field(QStringLiteral("entries.entry"));
    blanked->SuppressDuplicates = true;
    const auto styleA = engine.dictZadaruStyles->Value(QStringLiteral("A")).ObjectAs<StyleSet>();
    ASSERT_TRUE(styleA);
    const NumberSeparators separators = DateFormatLocale::CurrentSeparators();
    DateFormatLocale formatter(QStringLiteral("en_US"));

    // Five rows of each, in turns; the style grows before the fifth row, has
    // a fill from the fifth to the seventh.
    const int order[] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0};
    for (size_t at = 0; at < std::size(order); ++at) {
        const RecordSetRef &records = sets[order[at]];
        ASSERT_FALSE(records->IsEOF()) << at;
        if (at == 4) {
            styleA->SetTextSize(11);
            styleA->SetFillColor(Color(200, 0, 0));
        }
        if (at == 7)
            styleA->SetFillColor(Color::FromInteger(0xFFFFFFFF));
        const QString entry = records->Field(QStringLiteral("entries.entry")).StringValue();
        const double duration = records->Field(QStringLiteral("entries.duration")).DoubleValue();
        const QString when = records->Field(QStringLiteral("entries.dateTime")).StringValue();
        SCOPED_TRACE(testing::Message() << "row " << at << " of record set " << order[at] << ": "
                                        << entry.toStdString());
        for (int ask = 0; ask < 2; ++ask) {
            const ItemList texts = engine.CreateItems(plain, band, records);
            EXPECT_EQ(textOf(texts), entry);
            EXPECT_EQ(sizeOf(texts), at >= 4 ? 11 : 9);
            EXPECT_EQ(texts.size(), at >= 4 && at < 7 ? 2u : 1u);
            EXPECT_EQ(textOf(engine.CreateItems(amount, band, records)),
                      Format(duration, QStringLiteral("#,##0.00"), separators));
            EXPECT_EQ(textOf(engine.CreateItems(day, band, records)),
                      formatter.Format(*Date::FromSQLText(when), DateFormatLocale::Style::kShort,
                                       DateFormatLocale::Style::kNone));
            EXPECT_EQ(textOf(engine.CreateItems(check, band, records)),
                      duration != 0 ? QStringLiteral("yes") : QStringLiteral("no"));
            EXPECT_EQ(textOf(engine.CreateItems(blanked, band, records)), entry);
        }
        records->MoveNext();
    }
}

// Each text of a row of a record set carries its own design item's id as
// its tag and its own design's format as its "DateFormat" mark (none
// without a format), row after row, a hidden one and a duplicate-blanking
// one among them; a design item given another format, id or field name between rows
// is shown, tagged, marked and named as it now is.
TEST_F(RunCacheTest, RowsOfARecordSetTagAndMarkEachTextAsItsOwnDesign)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());
    const RecordSetRef records = db.SQLSelect(QStringLiteral(R"(SELECT entry AS "entries.entry",
        duration AS "entries.duration", dateTime AS "entries.dateTime" FROM entries ORDER BY id)"));
    ASSERT_TRUE(records);
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json(R"([{"Name": "DefaultStyle", "TextSize": 9}])"));
    engine.dPageWidthPt = 400;
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    band->Height = 15;
    struct Design {
        std::shared_ptr<DEZ_PrintKit::PrintField> field;
        QString uid;
        QString format;
        QString fieldName;
    };
    std::vector<Design> designs;
    auto add = [&](const char *uid, const char *alias, const char *format) {
        auto f = field(QString::fromLatin1(alias), QString::fromLatin1(format));
        f->SetUIDUnchecked(QString::fromLatin1(uid));
        band->AppendItem(f);
        designs.push_back({f, f->UID(), f->Format, f->FieldName});
        return f;
    };
    add("plain", "entries.entry", "");
    add("amount", "entries.duration", "#,##0.00");
    add("day", "entries.dateTime", "D_ShortNone");
    add("hours", "entries.duration", "0.0");
    add("plainToo", "entries.duration", "");
    add("hidden", "entries.dateTime", "D_LongNone")->Visible = false;
    add("blanked", "entries.entry", "#")->SuppressDuplicates = true;
    add("time", "entries.dateTime", "TS_ShortMedium");
    add("plainStill", "entries.duration", "");

    for (int at = 0; !records->IsEOF(); ++at, records->MoveNext()) {
        SCOPED_TRACE(testing::Message() << "row " << at);
        if (at == 3) {
            designs[1].field->Format = designs[1].format = QStringLiteral("0.000");
            designs[3].field->Format = designs[3].format = QString();
            designs[4].field->Format = designs[4].format = QStringLiteral("D_LongNone");
            designs[2].field->SetUIDUnchecked(designs[2].uid = QStringLiteral("dayAgain"));
            designs[0].field->FieldName = designs[0].fieldName = QStringLiteral("entries.shownEntry");
            designs[8].field->FieldName = designs[8].fieldName = QStringLiteral("entries.shownDuration");
        }
        const GroupItemPFRef row = engine.CreateRow(records, band, at % 2 == 0);
        ASSERT_TRUE(row);
        size_t seen = 0;
        for (const ItemRef &child : row->Items()) {
            if (!std::dynamic_pointer_cast<TextItem>(child))
                continue;
            ASSERT_LT(seen, designs.size());
            const Design &design = designs[seen++];
            EXPECT_EQ(child->Tag.StringValue(), design.uid);
            EXPECT_EQ(child->FieldName.toStdString(), design.fieldName.toStdString()) << design.uid.toStdString();
            // The rows after a design's first carry its tag, field name and
            // mark kept for the process, uncounted (a field blanking its
            // duplicates is made afresh on every row).
            if ((at == 1 || at == 2) && design.uid != QLatin1String("blanked")) {
                EXPECT_TRUE(ItemConstants::Uncounted(child->Tag.StringValue())) << design.uid.toStdString();
                EXPECT_TRUE(ItemConstants::Uncounted(child->FieldName)) << design.uid.toStdString();
                if (!design.format.isEmpty()) {
                    EXPECT_EQ(child->Metadata.use_count(), 0) << design.uid.toStdString();
                }
            }
            auto marks = std::dynamic_pointer_cast<MetadataArray>(child->Metadata);
            if (design.format.isEmpty()) {
                EXPECT_FALSE(marks && marks->HasKey(QStringLiteral("DateFormat"))) << design.uid.toStdString();
                continue;
            }
            ASSERT_TRUE(marks) << design.uid.toStdString();
            EXPECT_EQ(marks->Lookup(QStringLiteral("DateFormat"), QString()).StringValue(), design.format)
                << design.uid.toStdString();
        }
        EXPECT_EQ(seen, designs.size());
        const double duration = records->Field(QStringLiteral("entries.duration")).DoubleValue();
        const QStringList shown = [&] {
            QStringList out;
            for (const ItemRef &child : row->Items())
                if (auto text = std::dynamic_pointer_cast<TextItem>(child))
                    out.append(text->Text());
            return out;
        }();
        ASSERT_EQ(shown.size(), qsizetype(designs.size()));
        const NumberSeparators separators = DateFormatLocale::CurrentSeparators();
        EXPECT_EQ(shown[1], Format(duration, designs[1].format, separators));
        EXPECT_EQ(shown[3], at < 3 ? Format(duration, QStringLiteral("0.0"), separators) : shown[8]);
    }
}

// A stored number shows as its text read back would (the engine reads a
// number field through the value's text): finite doubles of every
// magnitude and both signs, zeros, subnormals, infinities, whole numbers
// within and beyond 2^53, and texts. For finite doubles other than zero and
// for whole numbers within 2^53 the text reads back as the very number.
TEST_F(RunCacheTest, NumbersShowAsTheirTextReadBack)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    const NumberSeparators separators = DateFormatLocale::CurrentSeparators();
    std::vector<Variant> values = {
        Variant(0.0), Variant(-0.0), Variant(0.1), Variant(-0.1), Variant(1.0 / 3), Variant(2.5), Variant(1e21),
        Variant(1e22), Variant(123456789012345678.0), Variant(9007199254740993.0), Variant(1e-7), Variant(5e-324),
        Variant(-2.2250738585072009e-308), Variant(2.2250738585072014e-308), Variant(1.7976931348623157e308),
        Variant(std::numeric_limits<double>::infinity()), Variant(-std::numeric_limits<double>::infinity()),
        Variant(std::numeric_limits<double>::quiet_NaN()), Variant(qint32(0)), Variant(qint32(-7)),
        Variant(std::numeric_limits<qint32>::min()), Variant(qint64(1) << 53), Variant(-(qint64(1) << 53)),
        Variant((qint64(1) << 53) + 1), Variant(std::numeric_limits<qint64>::max()),
        Variant(std::numeric_limits<qint64>::min()), Variant(QStringLiteral(" 12.5 ")), Variant(true), Variant()};
    std::mt19937_64 bits(20261218);
    for (int i = 0; i < 3000; ++i) {
        const quint64 pattern = bits();
        double number;
        std::memcpy(&number, &pattern, sizeof number);
        values.push_back(Variant(number));
        values.push_back(Variant(qint64(pattern) >> (i % 64)));
    }
    const QString formats[] = {QStringLiteral("0.00"), QStringLiteral("#,##0.0000000000")};
    int exact = 0;
    for (const Variant &value : values) {
        const QString text = value.IsNil() ? QString() : value.StringValue();
        const double readBack = Val(text.trimmed());
        if (value.GetType() == Variant::Type::Double && std::isfinite(value.DoubleValue()) &&
            value.DoubleValue() != 0) {
            const double stored = value.DoubleValue();
            ASSERT_EQ(std::memcmp(&readBack, &stored, sizeof stored), 0) << text.toStdString();
            ++exact;
        }
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), value);
        for (const QString &format : formats)
            ASSERT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a"), format), band, row)),
                      Format(readBack, format, separators))
                << text.toStdString() << " " << format.toStdString();
    }
    EXPECT_GT(exact, 2000);
}

// A whole number shows as its own text: every digit, the sign, the largest
// and smallest of both widths, powers of ten either side, and a spread of
// random values.
TEST_F(RunCacheTest, WholeNumbersShowAsTheirOwnDigits)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    std::vector<Variant> values = {Variant(qint32(0)),
                                   Variant(qint64(0)),
                                   Variant(qint32(-1)),
                                   Variant(qint64(7)),
                                   Variant(std::numeric_limits<qint32>::max()),
                                   Variant(std::numeric_limits<qint32>::min()),
                                   Variant(std::numeric_limits<qint64>::max()),
                                   Variant(std::numeric_limits<qint64>::min()),
                                   Variant(std::numeric_limits<qint64>::min() + 1)};
    qint64 power = 1;
    for (int step = 0; step <= 18; ++step) {
        for (qint64 near : {power - 1, power, power + 1})
            for (qint64 sign : {1, -1})
                values.push_back(Variant(sign * near));
        if (step < 18)
            power *= 10;
    }
    std::mt19937_64 bits(1218);
    for (int i = 0; i < 2000; ++i) {
        const qint64 whole = qint64(bits()) >> (i % 64);
        values.push_back(i % 2 ? Variant(whole) : Variant(qint32(whole)));
    }
    for (const Variant &value : values) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), value);
        ASSERT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a")), band, row)), value.StringValue());
    }
}

// A plain field shows its value's text without the white space around it,
// and with all of it within; texts without any show as they stand.
TEST_F(RunCacheTest, PlainTextsShowWithoutTheSpaceAroundThem)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    const QString texts[] = {QStringLiteral("word"),     QStringLiteral("  lead"),      QStringLiteral("trail  "),
                             QStringLiteral(" both "),   QStringLiteral("\tt\r\n"),   QStringLiteral("in side"),
                             QStringLiteral(" "),        QStringLiteral("   "),          QString(),
                             QStringLiteral("x"),        QStringLiteral("\u00A0nbsp"), QStringLiteral("ideo\u3000"),
                             QStringLiteral("a\n\nb"), QStringLiteral("\n")};
    for (const QString &text : texts) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), text);
        EXPECT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a")), band, row)), text.trimmed())
            << text.toStdString();
    }
}

// Texts of more number formats than are told apart at once are each their
// own format's, the first ones asked again after the rest included.
TEST_F(RunCacheTest, NumbersOfManyFormatsShowInTheirOwnFormat)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    const NumberSeparators separators = DateFormatLocale::CurrentSeparators();
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("t.a"), 7.5);
    std::vector<int> widths;
    for (int pass = 0; pass < 2; ++pass)
        for (int zeros = 1; zeros <= 600; ++zeros)
            widths.push_back(zeros);
    for (int zeros : {1, 2, 3, 600, 599, 1})
        widths.push_back(zeros);
    for (int zeros : widths) {
        const QString format = QString(zeros, QLatin1Char('0')) + QStringLiteral(".0");
        ASSERT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a"), format), band, row)),
                  Format(7.5, format, separators))
            << zeros;
    }
}

// The locale's separators are read once per run: a change of locale within
// a run leaves its numbers alike; the next run (Reset) takes the new ones.
TEST_F(RunCacheTest, NumberSeparatorsHoldForARunAndFollowTheLocaleAtTheNext)
{
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    auto amount = field(QStringLiteral("t.a"), QStringLiteral("#,##0.00"));
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("t.a"), 1234.5);

    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    engine.Reset();
    EXPECT_EQ(textOf(engine.CreateItems(amount, band, row)), QStringLiteral("1,234.50"));
    DateFormatLocale::SetCurrentLocale(QStringLiteral("de_DE"));
    EXPECT_EQ(textOf(engine.CreateItems(amount, band, row)), QStringLiteral("1,234.50"));
    engine.Reset();
    EXPECT_EQ(textOf(engine.CreateItems(amount, band, row)), QStringLiteral("1.234,50"));
}

// Column positions belong to one record set: record sets of other column
// orders, a missing column and names differing in letter case, taken in
// turns by one engine, each read as the record set itself reads them.
TEST_F(RunCacheTest, ColumnsAreFoundInTheRecordSetAtHand)
{
    SQLiteDatabase db;
    db.SetDatabaseFile(path);
    ASSERT_TRUE(db.Connect());
    struct Source {
        const char *sql;
        RecordSetRef records;
    };
    std::vector<Source> sources = {
        {R"(SELECT entry AS "entries.entry", duration AS "entries.duration" FROM entries ORDER BY id)", nullptr},
        {R"(SELECT duration AS "entries.duration", id AS "entries.id" FROM entries ORDER BY id)", nullptr},
        {R"(SELECT activityId AS "ENTRIES.ENTRY", entry AS "entries.entry", duration AS "Entries.Duration"
            FROM entries ORDER BY id)",
         nullptr},
    };
    for (Source &s : sources) {
        s.records = db.SQLSelect(QString::fromUtf8(s.sql));
        ASSERT_TRUE(s.records) << s.sql;
    }
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    // Made at run time, as the names read from a report file are.
    const QStringList aliases = {QString::fromLatin1("entries.entry"), QString::fromLatin1("ENTRIES.DURATION"),
                                 QString::fromLatin1("entries.id")};
    // Two passes over the sources, the records moving on in between.
    for (int pass = 0; pass < 2; ++pass) {
        for (Source &s : sources) {
            // Each name asked more than once, as the fields of every row ask.
            for (int ask = 0; ask < 3; ++ask)
                for (const QString &alias : aliases) {
                    const QString expected =
                        s.records->HasField(alias) ? s.records->Field(alias).StringValue().trimmed() : QString();
                    EXPECT_EQ(textOf(engine.CreateItems(field(alias), band, s.records)), expected)
                        << s.sql << " / " << alias.toStdString() << " pass " << pass;
                }
            s.records->MoveNext();
        }
    }
}

// Formatted texts are kept within a run by format and value (numbers) and by
// code and the day (date-only codes) or second (codes with a time): every text equals the formatter's own,
// whether it is made or found, for equal values under different formats,
// times of one day under date-only and date-and-time codes, zeros of both
// signs, and more values than are kept at once.
TEST_F(RunCacheTest, FormattedTextsWithinARunAreTheFormattersOwn)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    const NumberSeparators separators = DateFormatLocale::CurrentSeparators();
    DateFormatLocale formatter(QStringLiteral("en_US"));
    using S = DateFormatLocale::Style;

    const auto number = [&](double value, const QString &format) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), value);
        return textOf(engine.CreateItems(field(QStringLiteral("t.a"), format), band, row));
    };
    const struct {
        double value;
        const char *format;
    } numbers[] = {{1234.5, "#,##0.00"}, {1234.5, "0.0"},  {1234.5, "#,##0.00"}, {0.0, "0.00"},
                   {-0.0, "0.00"},       {0.0, "0.00"},    {-2.25, "#,##0.0"},   {1234.5, "0.0"},
                   {1e-7, "0.0000000"},  {1e-7, "0.00"},   {7, "#"},             {7, "00.00"}};
    // The engine reads a field's number from its text.
    const auto expected = [&](double value, const QString &format) {
        return Format(Val(Variant(value).StringValue()), format, separators);
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &n : numbers)
            EXPECT_EQ(number(n.value, QString::fromLatin1(n.format)), expected(n.value, QString::fromLatin1(n.format)))
                << n.value << " " << n.format << " pass " << pass;
    // More values than are kept, then the first ones again.
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ(number(i * 0.5, QStringLiteral("#,##0.00")), expected(i * 0.5, QStringLiteral("#,##0.00")))
            << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(number(i * 0.5, QStringLiteral("#,##0.00")), expected(i * 0.5, QStringLiteral("#,##0.00")));

    const auto date = [&](const char *when, const char *code) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), QString::fromLatin1(when));
        return textOf(engine.CreateItems(field(QStringLiteral("t.a"), QString::fromLatin1(code)), band, row));
    };
    const struct {
        const char *when;
        const char *code;
        S date, time;
    } dates[] = {
        {"2026-03-04 00:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"2026-03-04 23:59:59", "D_ShortNone", S::kShort, S::kNone},
        {"2026-03-04 23:59:59", "D_LongNone", S::kLong, S::kNone},
        {"2026-03-04 08:15:00", "D_FullNone", S::kFull, S::kNone},
        {"2026-03-04 08:15:00", "TS_ShortMedium", S::kShort, S::kMedium},
        {"2026-03-04 17:45:30", "TS_ShortMedium", S::kShort, S::kMedium},
        {"2026-03-04 17:45:30", "T_NoneShort", S::kNone, S::kShort},
        // Times a second, a minute and a day apart under one code, and one
        // time under codes that show it differently.
        {"2026-03-04 17:45:31", "TS_ShortMedium", S::kShort, S::kMedium},
        {"2026-03-04 17:46:31", "TS_ShortMedium", S::kShort, S::kMedium},
        {"2026-03-05 17:46:31", "TS_ShortMedium", S::kShort, S::kMedium},
        {"2026-03-05 17:46:31", "T_NoneMedium", S::kNone, S::kMedium},
        {"2026-03-05 17:46:31", "TS_FullMedium", S::kFull, S::kMedium},
        {"1969-12-31 23:59:59", "TS_MediumMedium", S::kMedium, S::kMedium},
        {"1970-01-01 00:00:00", "TS_MediumMedium", S::kMedium, S::kMedium},
        {"2026-03-05 00:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"2025-03-04 12:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"2026-04-03 12:00:00", "D_ShortNone", S::kShort, S::kNone},
        // Either side of the midnights where the count of seconds changes sign.
        {"1903-12-31 23:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"1904-01-01 01:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"1903-12-31 01:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"1969-12-31 23:59:59", "D_ShortNone", S::kShort, S::kNone},
        {"1970-01-01 00:00:01", "D_ShortNone", S::kShort, S::kNone},
        {"1969-12-31 00:00:00", "D_ShortNone", S::kShort, S::kNone},
        {"1600-02-29 12:00:00", "D_ShortNone", S::kShort, S::kNone},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &d : dates)
            EXPECT_EQ(date(d.when, d.code),
                      formatter.Format(*Date::FromSQLText(QString::fromLatin1(d.when)), d.date, d.time))
                << d.when << " " << d.code << " pass " << pass;
    // More days than are kept, then the first one again.
    Date day = *Date::FromSQLText(QStringLiteral("2000-01-01 10:00:00"));
    const Date firstDay = day;
    for (int i = 0; i < 9000; ++i) {
        auto row = std::make_shared<Dictionary>();
        row->SetValue(QStringLiteral("t.a"), day.SQLDateTime());
        ASSERT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a"), QStringLiteral("D_MediumNone")), band, row)),
                  formatter.Format(day, S::kMedium, S::kNone))
            << day.SQLDateTime().toStdString();
        day.SetDay(day.Day() + 1);
    }
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("t.a"), firstDay.SQLDateTime());
    EXPECT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a"), QStringLiteral("D_MediumNone")), band, row)),
              formatter.Format(firstDay, S::kMedium, S::kNone));
}

}  // namespace

// A date code shows a text value as the date the text writes, white space
// around it allowed, and any text that writes no date as it stands; a date
// value as its date, other values as their text.
TEST_F(RunCacheTest, DateFieldsShowTheDateTheirTextWrites)
{
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EngineProbe engine(nullptr, Json("{}"));
    engine.SetupZadaruStyles(Json("[]"));
    engine.Reset();
    auto band = std::make_shared<DEZ_PrintKit::PrintBand>(nullptr);
    const struct {
        Variant value;
        QString shown;
    } cases[] = {
        {QStringLiteral("2026-03-04 08:15:00"), QStringLiteral("3/4/26")},
        {QStringLiteral("  2026-03-04 08:15:00  "), QStringLiteral("3/4/26")},
        {QStringLiteral("\t2026-03-05\n"), QStringLiteral("3/5/26")},
        {QStringLiteral("2026-03-06"), QStringLiteral("3/6/26")},
        {QChar(0xA0) + QStringLiteral("2026-03-09 10:00:00") + QChar(0x3000), QStringLiteral("3/9/26")},
        {QChar(0x2003) + QStringLiteral("2026-03-10"), QStringLiteral("3/10/26")},
        {QStringLiteral(" 2026-3-7 9:05 "), QStringLiteral("3/7/26")},
        {QStringLiteral("2026-03-04 25:00:00"), QStringLiteral("2026-03-04 25:00:00")},
        {QStringLiteral(" 2026-02-30 "), QStringLiteral(" 2026-02-30 ")},
        {QStringLiteral("not a date"), QStringLiteral("not a date")},
        {QStringLiteral(" "), QStringLiteral(" ")},
        {QString(), QString()},
        {Variant(Date(2026, 3, 8, 23, 59, 59)), QStringLiteral("3/8/26")},
        {Variant(qint64(5)), QStringLiteral("5")},
        {Variant(), QString()},
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &c : cases) {
            auto row = std::make_shared<Dictionary>();
            row->SetValue(QStringLiteral("t.a"), c.value);
            EXPECT_EQ(textOf(engine.CreateItems(field(QStringLiteral("t.a"), QStringLiteral("D_ShortNone")), band, row)),
                      c.shown)
                << "pass " << pass << ", value \"" << c.value.StringValue().toStdString() << "\"";
        }
}
