/*
 * Drives single steps of the report engine and checks aggregates, text borders, pictures read from
 * database fields, header and footer tokens, and date codes. A probe subclass opens the inherited
 * steps to the tests, and small builders make the rows, texts and pages that a run would otherwise
 * produce. Aggregates need a fixed order: they are set up from the bands, fed by body rows, and
 * then written into the texts of finished rows. The engine object holds the state of a run, so
 * most tests start with a new one. The locale lies outside it, and the tests that change it reset
 * it when they end.
 */
#include "EngineTestSupport.h"
#include "platform/DateFormatLocale.h"
#include "platform/RuntimeException.h"
#include "platform/ScopeGuard.h"
#include "reports/data/DID_UdadezodEro/DBInfo.h"
#include "reports/data/DID_UdadezodEro/DBWrapper.h"
#include "reports/engine/AggregateQMR.h"
#include "reports/engine/GroupItemPF.h"
#include "reports/engine/ReportQMR.h"
#include "reports/model/LineItem.h"
#include "reports/model/Page.h"
#include "reports/model/RectItem.h"
#include "reports/model/StyleSet.h"
#include "reports/model/TextItem.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace EngineTest;
using DEZ_PrintKit::PrintBandRef;
using QMR_Zadaru::TextItem;

namespace {

// Each using-declaration gives an inherited member public access, so a test can call one step of a
// run alone and set or read the state which that step works on.
class EngineProbe : public ReportQMR {
public:
    // Both constructor arguments are null, so a test assigns what its step needs by hand.
    // DBFieldToPicture, for one, throws NilObjectException until oDBWrapper is set.
    EngineProbe() : ReportQMR(nullptr, nullptr) {}
    using ReportQMR::aroPage;
    using ReportQMR::aroReportHeaderFooterAggregates;
    using ReportQMR::DBFieldToPicture;
    using ReportQMR::dtReport;
    using ReportQMR::GetHeaderFooterAggregate;
    using ReportQMR::GetQueryParameters;
    using ReportQMR::oReportFooter;
    using ReportQMR::oReportHeader;
    using ReportQMR::ProcessGroupAggregates;
    using ReportQMR::ProcessHeadersFooters;
    using ReportQMR::ProcessReportHeaderFooterAggregates;
    using ReportQMR::ProcessTextBorderItems;
    using ReportQMR::Reset;
    using ReportQMR::ReplaceAggregateData;
    using ReportQMR::SetupAggregatesDictionary;
    using ReportQMR::SetupReportHeaderFooterAggregates;
};

// The text starts as "x" unless the caller gives another, so an item that the engine left alone
// can be told from one it filled in.
std::shared_ptr<TextItem> aggregateItem(const QString &aggregate, const QString &field, const QString &text = "x")
{
    auto item = std::make_shared<TextItem>(text, 0, 0, 50, 12);
    item->Aggregate = aggregate;
    item->FieldName = field;
    return item;
}

// Children keep the order given, and tests reach them later by index. The values may be null where
// a test looks only at the children.
GroupItemPFRef row(const PrintBandRef &band, const DictionaryRef &values,
                   std::initializer_list<QMR_Zadaru::ItemRef> children = {})
{
    auto r = std::make_shared<GroupItemPF>(band, values);
    for (const auto &c : children)
        r->Append(c);
    return r;
}

AggregateList listOf(const DictionaryRef &table, const QString &key)
{
    // A value that holds no aggregate list reads as an empty one, so an empty result does not by
    // itself prove that the key was stored. The list is returned by value, but its entries are the
    // shared aggregates themselves.
    const auto list = table->Value(key).ObjectAs<AggregateListObject>();
    return list ? list->Items : AggregateList();
}

}  // namespace

// A report footer summing hours; a "Break" band by project averaging hours;
// its trailer summing and averaging hours, linked both ways. Records
// (A, 2), (A, 4), (B, 9).
TEST(AggregatesTest, WorkedExample)
{
    // The calls below follow the order of a run: report aggregates once, then for each project a
    // group setup, its body rows, and the replacement of texts when the group ends.
    EngineProbe engine;
    engine.oReportFooter = Band("ReportFooter");
    engine.oReportFooter->AppendItem(Field("f", "hours", "sum"));
    PrintBandRef header = Band("Break", "project"), trailer = Band("Trailing", "project");
    header->AppendItem(Field("h", "hours", "avg"));
    trailer->AppendItem(Field("s", "hours", "sum"));
    trailer->AppendItem(Field("a", "hours", "avg"));
    header->oTrailingBand = trailer;
    trailer->oHeaderBand = header;
    PrintBandRef body = Band("Body");

    engine.SetupReportHeaderFooterAggregates();
    ASSERT_EQ(engine.aroReportHeaderFooterAggregates.size(), 1u);
    DictionaryRef table = std::make_shared<Dictionary>();
    QStringList shown;
    for (const auto &[project, hours] : {std::pair{"A", QList<int>{2, 4}}, std::pair{"B", QList<int>{9}}}) {
        // Setting the group up again gives it new aggregates. Without that, project B would go on
        // from A's figures and show a sum of 15 instead of 9.
        engine.SetupAggregatesDictionary(header, table);
        // The band groups by "project" and the lookup asks for "PROJECT", so keys in the table
        // must match whatever their letter case.
        const AggregateList open = listOf(table, "PROJECT");
        // The two bands hold three aggregate fields, yet the list has two entries in the trailer's
        // order. The header's average adds no third, because the trailer already has the same one.
        ASSERT_EQ(open.size(), 2u);
        EXPECT_EQ(open[0]->GetAggregateType(), QStringLiteral("sum"));
        EXPECT_EQ(open[1]->GetAggregateType(), QStringLiteral("avg"));
        // The header's text is made before the group's records are known. The test keeps the
        // pointer so that the average can be filled in once the last record has gone by.
        auto headerAverage = aggregateItem("avg", "hours");
        const GroupItemPFRef headerRow = row(header, Values({{"project", project}}), {headerAverage});
        for (int h : hours) {
            const GroupItemPFRef bodyRow = row(body, Values({{"project", project}, {"hours", h}}));
            // Each body row is fed twice: to the totals that run through the whole report, and to
            // the aggregates of the group that is open now.
            engine.ProcessReportHeaderFooterAggregates(bodyRow);
            engine.ProcessGroupAggregates(bodyRow, table);
        }
        // "HOURS" must still find the sum over "hours". No maximum was set up, so the third text
        // has nothing to match and has to stay "x".
        auto sum = aggregateItem("sum", "HOURS"), average = aggregateItem("avg", "hours"),
             other = aggregateItem("max", "hours");
        const GroupItemPFRef trailerRow = row(trailer, headerRow->RecordSetValues(), {sum, average, other});
        // The list was copied before the body rows were fed, but it points to the same aggregates
        // as the table, so the figures folded in since then are visible here.
        engine.ReplaceAggregateData(trailerRow, open);
        // The header row is filled from the trailer's list, which is how a group's heading can
        // show an average over records that come after it.
        engine.ReplaceAggregateData(headerRow, open);
        shown << sum->Text() << average->Text() << headerAverage->Text() << other->Text();
    }
    // Project A gives 2 + 4 = 6 and 6 / 2 = 3, with the 3 in trailer and header alike. Project B
    // has one record, so its sum and both averages are 9.
    EXPECT_EQ(shown, QStringList({"6", "3", "3", "x", "9", "9", "9", "x"}));
    const auto footerSum = aggregateItem("Sum", "hours");
    // "Sum" finds the field declared as "sum". The total is 2 + 4 + 9 = 15, because the report
    // aggregates were set up once, before the loop, and not again for each group.
    const AggregateQMRRef total = engine.GetHeaderFooterAggregate(footerSum);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->GetReportValue(QString()), QStringLiteral("15"));
    EXPECT_FALSE(engine.GetHeaderFooterAggregate(aggregateItem("count", "hours")));
}

TEST(AggregatesTest, EdgeCases)
{
    EngineProbe engine;
    // A trailer without aggregate fields, and no trailer at all: an empty list.
    PrintBandRef header = Band("Break", "p"), plainTrailer = Band("Trailing", "p");
    header->oTrailingBand = plainTrailer;
    DictionaryRef table;
    // The table is still null here. The call creates it through the reference, and the next line
    // depends on that.
    engine.SetupAggregatesDictionary(header, table);
    ASSERT_TRUE(table);
    EXPECT_TRUE(listOf(table, "p").empty());
    header->oTrailingBand.reset();
    engine.SetupAggregatesDictionary(header, table);
    EXPECT_TRUE(listOf(table, "p").empty());
    // Two "Break" bands with equal grouping share one entry.
    PrintBandRef inner = Band("Break", "P"), trailer = Band("Trailing", "P");
    // The outer band stored an empty list under "p". The inner band groups by "P", so its setup
    // replaces that list: the table still counts one entry, which now holds one aggregate.
    trailer->AppendItem(Field("c", "n", "count"));
    inner->oTrailingBand = trailer;
    engine.SetupAggregatesDictionary(inner, table);
    EXPECT_EQ(table->Count(), 1);
    EXPECT_EQ(listOf(table, "p").size(), 1u);

    // A nil table feeds nothing; a value missing from the row fails.
    engine.ProcessGroupAggregates(row(Band("Body"), Values({{"n", 1}})), nullptr);
    // The table now holds a count over "n" and the row has only "m". Even a count reads its field,
    // so a missing value raises an error instead of being skipped.
    EXPECT_THROW(engine.ProcessGroupAggregates(row(Band("Body"), Values({{"m", 1}})), table), KeyNotFoundException);

    // Report aggregates: header then footer, hidden bands left out, no test
    // for duplicates, an unknown kind a sum that nothing shows.
    engine.oReportHeader = Band("ReportHeader");
    // "Max" here and "max" in the footer mean the same aggregate, yet both are kept. With "Total"
    // that makes three entries, in the order header, header, footer.
    engine.oReportHeader->AppendItem(Field("a", "n", "Max"));
    engine.oReportHeader->AppendItem(Field("b", "n", "Total"));
    engine.oReportFooter = Band("ReportFooter");
    engine.oReportFooter->AppendItem(Field("c", "n", "max"));
    engine.SetupReportHeaderFooterAggregates();
    ASSERT_EQ(engine.aroReportHeaderFooterAggregates.size(), 3u);
    EXPECT_EQ(engine.aroReportHeaderFooterAggregates[1]->AggregateType, AggregateQMR::kSum);
    EXPECT_FALSE(engine.GetHeaderFooterAggregate(aggregateItem("Total", "n")));
    // Entries 0 and 2 both match a maximum over "n". The search returns the first one, which comes
    // from the header.
    EXPECT_EQ(engine.GetHeaderFooterAggregate(aggregateItem("max", "N")), engine.aroReportHeaderFooterAggregates[0]);
    EngineProbe hidden;
    hidden.oReportFooter = Band("ReportFooter");
    hidden.oReportFooter->AppendItem(Field("c", "n", "max"));
    // Visibility is read when the aggregates are set up, so hiding the band after its field was
    // added still keeps the field out.
    hidden.oReportFooter->Visible = false;
    hidden.SetupReportHeaderFooterAggregates();
    EXPECT_TRUE(hidden.aroReportHeaderFooterAggregates.empty());

    // Nested groups and non-text children are left alone.
    auto nested = std::make_shared<QMR_Zadaru::GroupItem>();
    auto deep = aggregateItem("sum", "n");
    nested->Append(deep);
    auto aggregate = std::make_shared<AggregateQMR>();
    aggregate->FieldName = QStringLiteral("n");
    // No aggregate type is set here, and the text asking for "sum" finds this aggregate all the
    // same: a new one is a sum until told otherwise.
    aggregate->Fold(4);
    auto rect = std::make_shared<QMR_Zadaru::RectItem>(0, 0, 1, 1);
    // The rectangle carries the same aggregate and field as the text beside it, so only the kind
    // of item can be the reason why it is passed over.
    rect->Aggregate = QStringLiteral("sum");
    rect->FieldName = QStringLiteral("n");
    const GroupItemPFRef r = row(Band("Trailing"), nullptr, {nested, rect, aggregateItem("sum", "n")});
    engine.ReplaceAggregateData(r, {aggregate});
    // The replacement looks at the row's direct children only. This text would match, but it sits
    // one group deeper and keeps its "x".
    EXPECT_EQ(deep->Text(), QStringLiteral("x"));
    // Index 2 is the plain text, after the nested group and the rectangle. Items that are passed
    // over do not stop the walk from reaching it.
    EXPECT_EQ(std::static_pointer_cast<TextItem>(r->Item(2))->Text(), QStringLiteral("4"));
}

// Item at Left 10, Top 20, Width 100, Height 15, weight 2.
TEST(TextBordersTest, BorderItems)
{
    EngineProbe engine;
    // One struct serves both shapes. The flag decides which item type is expected and how the four
    // numbers are read.
    struct Expect {
        bool line;
        double a, b, c, d;  // line: x1 y1 x2 y2; rectangle: left top width height
    };
    // A line lies one unit outside the text: x from 10 - 1 = 9 to 10 + 100 + 1 = 111, y at 20 - 1
    // = 19 above or 20 + 15 + 1 = 36 below. Doubling adds a second line two units further out, at
    // 17 or 38. The second rectangle moves out by two units on every side, so 9, 19, 101, 16
    // becomes 7, 17, 105, 20. Type 3 draws nothing, doubled or not.
    const struct {
        int type;
        bool doubled;
        QList<Expect> items;
    } cases[] = {
        {0, false, {{true, 9, 19, 111, 19}}},
        {0, true, {{true, 9, 19, 111, 19}, {true, 9, 17, 111, 17}}},
        {1, false, {{true, 9, 36, 111, 36}}},
        {1, true, {{true, 9, 36, 111, 36}, {true, 9, 38, 111, 38}}},
        {2, false, {{false, 9, 19, 101, 16}}},
        {2, true, {{false, 9, 19, 101, 16}, {false, 7, 17, 105, 20}}},
        {3, true, {}},
    };
    for (const auto &c : cases) {
        auto text = Text("t", "hello", 10, 20);
        text->Height = 15;
        text->Border = true;
        text->BorderType = c.type;
        text->BorderDouble = c.doubled;
        text->BorderWeight = 2;
        text->BorderColor = Color::FromInteger(0x00FF0000);
        // The list already holds an item, which shows that borders are appended behind what is
        // there. This is why the size and index checks below add one.
        auto first = std::make_shared<QMR_Zadaru::RectItem>(0, 0, 1, 1);
        QMR_Zadaru::ItemList items{first};
        engine.ProcessTextBorderItems(text, items);
        // This stops the test on a wrong size, since the loop below would otherwise index past the
        // end of the list.
        ASSERT_EQ(items.size(), size_t(c.items.size() + 1)) << c.type;
        EXPECT_EQ(items[0], first);
        for (int i = 0; i < c.items.size(); ++i) {
            const QMR_Zadaru::ItemRef &item = items[size_t(i + 1)];
            const Expect &e = c.items[i];
            if (e.line) {
                auto line = std::dynamic_pointer_cast<QMR_Zadaru::LineItem>(item);
                ASSERT_TRUE(line) << c.type;
                EXPECT_EQ(QList<double>({line->X1(), line->Y1(), line->X2(), line->Y2()}),
                          QList<double>({e.a, e.b, e.c, e.d})) << c.type << " " << i;
            } else {
                auto rect = std::dynamic_pointer_cast<QMR_Zadaru::RectItem>(item);
                ASSERT_TRUE(rect) << c.type;
                EXPECT_EQ(QList<double>({rect->Left(), rect->Top(), rect->Width(), rect->Height()}),
                          QList<double>({e.a, e.b, e.c, e.d})) << c.type << " " << i;
            }
            EXPECT_EQ(item->Style()->LineWidth(), 2);
            EXPECT_EQ(item->Style()->LineColor().ToInteger(), 0x00FF0000u);
            EXPECT_EQ(item->Style()->FillColor().ToInteger(), 0xFFFFFFFFu);
            EXPECT_EQ(item->Style(), items[1]->Style());  // one style per call
        }
    }
    auto none = Text("t", "hello");
    // The border flag is not set on this text, and a border type alone must draw nothing.
    none->BorderType = 2;
    QMR_Zadaru::ItemList items;
    engine.ProcessTextBorderItems(none, items);
    EXPECT_TRUE(items.empty());
    EXPECT_THROW(engine.ProcessTextBorderItems(nullptr, items), NilObjectException);
}

namespace {

// Bitwise CRC-32 as PNG uses it: it starts from all ones, takes the low bit first and returns the
// complement. Empty input therefore gives 0.
quint32 Crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7F from being sign-extended where char is signed, which
        // would flip the upper 24 bits as well.
        crc ^= quint8(c);
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone while the
// checksum covers type and data, so the two must not be taken over the same bytes.
QByteArray Chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out;
    const auto be32 = [&out](quint32 v) {
        // PNG numbers are big-endian, so the top byte goes first: a length of 13 becomes 00 00 00
        // 0D.
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((v >> shift) & 0xFF);
    };
    be32(quint32(data.size()));
    out += type + data;
    be32(Crc32(type + data));
    return out;
}

// A PNG of a few dozen bytes whose header says 30,000 x 30,000 pixels: 3.6 GB
// once decoded.
QByteArray HugeHeaderPNG()
{
    // Width and height are four bytes each, top byte first: 30,000 is 0x7530, written as 00 00 75
    // 30.
    QByteArray header;
    for (const quint32 side : {30000u, 30000u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char((side >> shift) & 0xFF);
    // These five bytes bring the header data to the 13 that an IHDR chunk must have.
    header += QByteArray::fromHex("0802000000");  // 8-bit RGB
    // The checksums are right, so the size can be read from the header. The sixteen zero bytes are
    // no valid pixel stream, so an empty picture alone would not prove that the budget stopped it;
    // the test also looks for the message.
    return QByteArray::fromHex("89504E470D0A1A0A") + Chunk("IHDR", header) + Chunk("IDAT", QByteArray(16, '\0'))
           + Chunk("IEND", QByteArray());
}

}  // namespace

// One engine is used throughout, because both the shared pictures and the budget belong to a run.
TEST(DatabasePicturesTest, EachPictureIsDecodedOnceAndTheRunsPicturesHaveABudget)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    EngineProbe engine;
    engine.oDBWrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    // The same bytes on every row: one decoded picture, shared.
    const QImage first = engine.DBFieldToPicture(DatabaseField(QStringLiteral("p"), Variant(QStringLiteral("bytes")), png, true));
    ASSERT_EQ(first.size(), picture.size());
    for (int row = 0; row < 50; ++row) {
        // A new field object is built for each row, so the engine has to recognise the picture by
        // its bytes and not by the field it came in.
        const QImage again = engine.DBFieldToPicture(DatabaseField(QStringLiteral("p"), Variant(QStringLiteral("bytes")), png, true));
        // A QImage decoded anew would get its own cache key. Equal keys mean that both images
        // share the same pixel data.
        ASSERT_EQ(again.cacheKey(), first.cacheKey()) << row;
    }
    // A picture whose header asks for more than the run's budget is left
    // empty without being decoded, and told once.
    testing::internal::CaptureStderr();
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(engine.DBFieldToPicture(DatabaseField(QStringLiteral("p"), Variant(QStringLiteral("bytes")), HugeHeaderPNG(), true)).isNull());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("more than 512 MB"), std::string::npos) << log;
    // First and last occurrence are the same, so the message appears once for three rows. If it
    // were missing, both searches would also agree, which is why its presence is checked first.
    EXPECT_EQ(log.find("more than 512 MB"), log.rfind("more than 512 MB")) << log;
    // Pictures within the budget still come.
    picture.fill(Qt::green);
    QByteArray other;
    QBuffer otherBuffer(&other);
    otherBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&otherBuffer, "PNG"));
    // The bytes differ from the blue picture's, so the shared one must not be returned, and the
    // oversized picture before it must not have used up the budget.
    EXPECT_EQ(engine.DBFieldToPicture(DatabaseField(QStringLiteral("p"), Variant(QStringLiteral("bytes")), other, true)).pixelColor(1, 1),
              QColor(Qt::green));
}

TEST(DatabasePicturesTest, ByDatabaseKind)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    // A real blob column read back from a database file.
    RecordSetRef rows = Query(QStringLiteral("CREATE TABLE t(id, pic); INSERT INTO t VALUES (1, X'%1'), (2, NULL);")
                                  .arg(QString::fromLatin1(png.toHex())),
                              QStringLiteral("SELECT pic FROM t ORDER BY id"));
    ASSERT_TRUE(rows);
    // The field is taken before the cursor moves on and is used long after, so it has to keep its
    // own value and not read from the current row.
    const DatabaseField blob = rows->Field(QStringLiteral("pic"));
    rows->MoveNext();
    const DatabaseField null = rows->Field(QStringLiteral("pic"));

    EngineProbe engine;
    // Without a wrapper there is no database kind to say how the value is stored, so the call
    // fails instead of guessing.
    EXPECT_THROW(engine.DBFieldToPicture(blob), NilObjectException);
    engine.oDBWrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    // SQLite and ODBC deliver the raw bytes, CubeSQL delivers Base64 text and PostgreSQL hex text.
    // Text that is empty or not hex, a NULL, and a kind that is not handled all give an empty
    // picture without an error.
    const struct {
        const char *kind;
        DatabaseField field;
        bool picture;
    } cases[] = {
        {"SQLite", blob, true},
        {"sqlite", blob, true},
        {"SQLite", null, false},
        {"ODBC", blob, true},
        {"CubeSQL", DatabaseField("p", QString::fromLatin1(png.toBase64())), true},
        {"CubeSQL", DatabaseField("p", QString()), false},
        {"PostgreSQL", DatabaseField("p", QString::fromLatin1(png.toHex())), true},
        {"PostgreSQL", DatabaseField("p", QStringLiteral("zz")), false},
        {"PostgreSQL", DatabaseField("p", QString()), false},
        {"MySQL", blob, false},
        {"Other", blob, false},
    };
    for (const auto &c : cases) {
        // The kind changes on the same engine while the blob stays the same. It was decoded under
        // "SQLite" and must still come out empty under "MySQL", so a picture kept from earlier
        // must not be handed to another kind.
        engine.oDBWrapper->Type = QString::fromLatin1(c.kind);
        const QImage got = engine.DBFieldToPicture(c.field);
        EXPECT_EQ(!got.isNull(), c.picture) << c.kind;
        if (c.picture) {
            EXPECT_EQ(got.size(), picture.size()) << c.kind;
            EXPECT_EQ(got.pixelColor(1, 1), QColor(Qt::red)) << c.kind;
        }
    }
    // A row dictionary's value: a picture stands as it is; text is read by kind.
    engine.oDBWrapper->Type = QStringLiteral("PostgreSQL");
    EXPECT_EQ(engine.DBFieldToPicture(Variant(QString::fromLatin1(png.toHex()))).size(), picture.size());
    EXPECT_EQ(engine.DBFieldToPicture(Variant(picture)).size(), picture.size());
    EXPECT_TRUE(engine.DBFieldToPicture(Variant()).isNull());
}

namespace {

// A page with a page header row, a body row and a page footer row.
QMR_Zadaru::PageRef page(const QString &headerText, const QString &bodyText, const QString &footerText,
                         std::initializer_list<QMR_Zadaru::ItemRef> extraHeaderItems = {})
{
    // Tests rely on this layout: row 0 is the header, row 1 the body and row 2 the footer. Extra
    // items follow the header's own text, so they start at child 1.
    auto p = std::make_shared<QMR_Zadaru::Page>(612, 792);
    const GroupItemPFRef header = row(Band("Header"), nullptr, {std::make_shared<TextItem>(headerText, 0, 0, 100, 12)});
    for (const auto &item : extraHeaderItems)
        header->Append(item);
    p->Append(header);
    p->Append(row(Band("Body"), nullptr, {std::make_shared<TextItem>(bodyText, 0, 0, 100, 12)}));
    // The band type is a report footer in lower case. Its tokens must still be replaced, so the
    // type is matched without regard to letter case.
    p->Append(row(Band("reportfooter"), nullptr, {std::make_shared<TextItem>(footerText, 0, 0, 100, 12)}));
    return p;
}

QString textOf(const QMR_Zadaru::PageRef &p, int rowIndex, int child = 0)
{
    // These casts check nothing, so the indexes must name a row built by row() and a child that is
    // a text.
    auto r = std::static_pointer_cast<GroupItemPF>(p->Item(rowIndex));
    return std::static_pointer_cast<TextItem>(r->Item(child))->Text();
}

}  // namespace

TEST(HeaderFooterTokensTest, Tokens)
{
    // The locale outlives the engine, so a later test would inherit it. The guard runs even when a
    // failed ASSERT leaves the test early.
    ScopeGuard reset([] { DateFormatLocale::SetCurrentLocale(QString()); });
    DateFormatLocale::SetCurrentLocale(QStringLiteral("en_US"));
    EngineProbe engine;
    engine.dtReport = Date(2026, 12, 16, 21, 5, 7);
    engine.oDBWrapper = std::make_shared<DID_UdadezodEro::DBWrapper>(QStringLiteral("SQLite"));
    // "Fixed" stands between two run-time conditions, so the expected "A: x, B: y" shows that it
    // is left out and that the others keep their order.
    for (const auto &[label, answer, runtime] :
         {std::tuple{"A", "x", true}, std::tuple{"Fixed", "z", false}, std::tuple{"B", "y", true}}) {
        auto condition = std::make_shared<DID_UdadezodEro::QueryCondition>();
        condition->sUserLabel = QString::fromLatin1(label);
        condition->TagHumanReadable = QString::fromLatin1(answer);
        condition->bIsRuntime = runtime;
        engine.oDBWrapper->oDBInfo->aroQueryConditions.push_back(condition);
    }
    // The token of an aggregate text stands for the aggregate's value and not for the page number,
    // so this one becomes 7 on page 3. The next text has no matching aggregate and keeps its
    // token.
    auto sum = aggregateItem("sum", "n", "####");
    auto unmatched = aggregateItem("max", "n", "#### stays");
    // Only the first token of a kind is replaced in a text. The second "//" stays here, as does
    // the "(####)" in the page heading.
    auto sqlDate = std::make_shared<TextItem>(QStringLiteral("On // and //"), 0, 0, 100, 12);
    sqlDate->AddMetadata({QMR_Zadaru::Pair{QStringLiteral("DateFormat"), QStringLiteral("SQL_Date")}});
    auto badCode = std::make_shared<TextItem>(QStringLiteral("[//]"), 0, 0, 100, 12);
    // A number format is no date code and formats to an empty text, so the token disappears and
    // "[]" is left.
    badCode->AddMetadata({QMR_Zadaru::Pair{QStringLiteral("DateFormat"), QStringLiteral("#,##0")}});
    auto aggregate = std::make_shared<AggregateQMR>();
    aggregate->FieldName = QStringLiteral("n");
    aggregate->Fold(7);
    engine.aroReportHeaderFooterAggregates.push_back(aggregate);
    // All five pages must be in the list before the walk, since "%%%%" shows how many there are.
    // Only the third gets the extra items.
    for (int i = 0; i < 5; ++i)
        engine.aroPage->push_back(page(QStringLiteral("Page #### of %%%% (####)"), QStringLiteral("#### %%%% ?? //"),
                                       QStringLiteral("Printed: // ?? %%%%"),
                                       i == 2 ? std::initializer_list<QMR_Zadaru::ItemRef>{sum, unmatched, sqlDate, badCode}
                                              : std::initializer_list<QMR_Zadaru::ItemRef>{}));
    engine.ProcessHeadersFooters();
    const QMR_Zadaru::PageRef third = (*engine.aroPage)[2];
    EXPECT_EQ(textOf(third, 0), QStringLiteral("Page 3 of 5 (####)"));
    EXPECT_EQ(textOf((*engine.aroPage)[0], 0), QStringLiteral("Page 1 of 5 (####)"));
    EXPECT_EQ(textOf(third, 1), QStringLiteral("#### %%%% ?? //"));  // body rows keep their tokens
    // The footer uses three tokens: the date in the default code, the run-time conditions, and the
    // page count. The time has a narrow no-break space, U+202F, before "PM", which a plain space
    // would not match.
    EXPECT_EQ(textOf(third, 2), QStringLiteral("Printed: 12/16/26, 9:05") + QChar(0x202F) +
                                    QStringLiteral("PM A: x, B: y 5"));
    EXPECT_EQ(sum->Text(), QStringLiteral("7"));
    EXPECT_EQ(unmatched->Text(), QStringLiteral("#### stays"));
    EXPECT_EQ(sqlDate->Text(), QStringLiteral("On 2026-12-16 and //"));
    EXPECT_EQ(badCode->Text(), QStringLiteral("[]"));

    // No run-time condition, and no wrapper at all: nothing to name.
    engine.oDBWrapper->oDBInfo->aroQueryConditions.clear();
    EXPECT_EQ(engine.GetQueryParameters(), QString());
    engine.oDBWrapper.reset();
    EXPECT_EQ(engine.GetQueryParameters(), QString());
}

// Every page's header and footer texts show the report's date in their own
// codes (interleaved, repeated, spelt in other letter case), each as the
// formatter gives it for the run as it stands: a second walk after the
// report's date and the locale changed shows the new ones.
TEST(HeaderFooterTokensTest, EachTextShowsTheReportDateInItsOwnCodeOnEveryPage)
{
    ScopeGuard reset([] { DateFormatLocale::SetCurrentLocale(QString()); });
    // An empty entry means a text without a date format, which falls back to the default code.
    // Repeats and "sql_date" are there to catch a formatted date being reused for the wrong code.
    const char *const codes[] = {"SQL_Date", "TS_LongShort", "", "SQL_Date", "D_ShortNone", "sql_date", "",
                                 "TS_LongShort"};
    const auto dated = [](const char *code) {
        auto text = std::make_shared<TextItem>(QStringLiteral("[//]"), 0, 0, 100, 12);
        if (*code)
            text->AddMetadata({QMR_Zadaru::Pair{QStringLiteral("DateFormat"), QString::fromLatin1(code)}});
        return text;
    };
    EngineProbe engine;
    const struct {
        const char *locale;
        Date when;
    } passes[] = {{"en_US", Date(2026, 12, 16, 21, 5, 7)}, {"de_DE", Date(2027, 3, 1, 8, 30, 0)}};
    // Locale and date both change between the passes, so a date text kept from the first would
    // show up as a mismatch in the second.
    for (const auto &pass : passes) {
        DateFormatLocale::SetCurrentLocale(QString::fromLatin1(pass.locale));
        engine.Reset();  // a new run, as the window starts one
        engine.dtReport = pass.when;
        std::vector<std::pair<const char *, std::shared_ptr<TextItem>>> texts;
        for (size_t p = 0; p < 4; ++p) {
            // Page p takes codes 2p and 2p + 1, so four pages use the eight entries once. The
            // remainder keeps the index in range if the number of pages grows.
            auto first = dated(codes[(2 * p) % std::size(codes)]);
            auto second = dated(codes[(2 * p + 1) % std::size(codes)]);
            texts.emplace_back(codes[(2 * p) % std::size(codes)], first);
            texts.emplace_back(codes[(2 * p + 1) % std::size(codes)], second);
            engine.aroPage->push_back(page(QStringLiteral("####"), QString(), QString(), {first, second}));
        }
        engine.ProcessHeadersFooters();
        // The expected text comes from another engine's formatter, so this test proves that the
        // walk agrees with the formatter. The literal strings are checked in the next test.
        EngineProbe fresh;  // formatters are per run
        for (const auto &[code, text] : texts) {
            const QString expected = fresh.DateFormatLocale(*code ? QString::fromLatin1(code)
                                                                  : QStringLiteral("TS_ZadarUhort"),
                                                            pass.when);
            EXPECT_EQ(text->Text(), QLatin1Char('[') + expected + QLatin1Char(']'))
                << pass.locale << " " << (*code ? code : "(default)");
        }
    }
}

// The seventeen codes, under two locales; the SQL codes do not depend on one.
TEST(DateFormatCodesTest, CodesUnderTwoLocales)
{
    ScopeGuard reset([] { DateFormatLocale::SetCurrentLocale(QString()); });
    const Date moment(2026, 12, 16, 21, 5, 7);
    const QString pm = QString(QChar(0x202F)) + QStringLiteral("PM");
    // Codes match in any letter case, and one that is unknown or empty gives an empty text instead
    // of an error.
    const struct {
        const char *code;
        QString enUS, deDE;
    } cases[] = {
        {"SQL_Date", "2026-12-16", "2026-12-16"},
        {"sql_date", "2026-12-16", "2026-12-16"},
        {"SQL_Time", "21:05:07", "21:05:07"},
        {"SQL_Timestamp", "2026-12-16 21:05:07", "2026-12-16 21:05:07"},
        {"TS_FullMedium", "Wednesday, December 16, 2026 at 9:05:07" + pm, "Mittwoch, 16. Dezember 2026 um 21:05:07"},
        {"TS_FullShort", "Wednesday, December 16, 2026 at 9:05" + pm, "Mittwoch, 16. Dezember 2026 um 21:05"},
        {"D_FullNone", "Wednesday, December 16, 2026", "Mittwoch, 16. Dezember 2026"},
        {"TS_LongMedium", "December 16, 2026 at 9:05:07" + pm, "16. Dezember 2026 um 21:05:07"},
        {"TS_LongShort", "December 16, 2026 at 9:05" + pm, "16. Dezember 2026 um 21:05"},
        {"D_LongNone", "December 16, 2026", "16. Dezember 2026"},
        {"TS_MediumMedium", "Dec 16, 2026, 9:05:07" + pm, "16.12.2026, 21:05:07"},
        {"TS_MediumShort", "Dec 16, 2026, 9:05" + pm, "16.12.2026, 21:05"},
        {"D_MediumNone", "Dec 16, 2026", "16.12.2026"},
        {"TS_ShortMedium", "12/16/26, 9:05:07" + pm, "16.12.26, 21:05:07"},
        {"TS_ZadarUhort", "12/16/26, 9:05" + pm, "16.12.26, 21:05"},
        {"ts_zadaruhort", "12/16/26, 9:05" + pm, "16.12.26, 21:05"},
        {"D_ShortNone", "12/16/26", "16.12.26"},
        {"T_NoneMedium", "9:05:07" + pm, "21:05:07"},
        {"T_NoneShort", "9:05" + pm, "21:05"},
        {"#,##0.00", "", ""},
        {"", "", ""},
    };
    for (const char *locale : {"en_US", "de_DE"}) {
        // The locale has to be set before the engine formats anything, because a formatter made
        // under the previous one would serve the rest of that run.
        DateFormatLocale::SetCurrentLocale(QString::fromLatin1(locale));
        EngineProbe engine;  // formatters are per run
        for (const auto &c : cases)
            EXPECT_EQ(engine.DateFormatLocale(QString::fromLatin1(c.code), moment),
                      QString::fromLatin1(locale) == QLatin1String("en_US") ? c.enUS : c.deDE)
                << locale << " " << c.code;
    }
    EngineProbe engine;
    // A missing date raises an error even for a code that does not depend on the locale; it is not
    // shown as an empty text.
    EXPECT_THROW(engine.DateFormatLocale(QStringLiteral("SQL_Date"), std::nullopt), NilObjectException);
}
