#include "ItemFixture.h"

#include "platform/RecordingSurface.h"
#include "platform/RuntimeException.h"
#include "reports/definition/PrintKitStyles.h"

#include <QFile>
#include <QRegularExpression>

#include <random>

using namespace DEZ_PrintKit;

namespace {

// Report files come from anywhere: every mutation of a real band object must
// end in a band or in one of the platform's exceptions, under the sanitizers,
// with nothing else thrown and no dialog.
class MutatedBandJSONTest : public ItemFixture {
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        DictStyles::Store(QStringLiteral("DefaultStyle"), DefaultStyle());
        QFile file(TestEnvironment::SourceFolder() + QStringLiteral("/reports/definition/fixtures/report-v1.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const JSONItemRef bands = JSONItem::Parse(QString::fromUtf8(file.readAll()))->Child(QStringLiteral("Bands"));
        for (int i = 0; i < bands->Count(); ++i)
            originals << bands->ChildAt(i)->ToString();
    }

    // Loads, and on success also writes, copies and paints what was loaded.
    void tryLoad(const QString &text, int &bands, int &refused)
    {
        JSONItemRef json;
        try {
            json = JSONItem::Parse(text);
        } catch (const JSONException &) {
            ++refused;
            return;
        }
        auto details = std::make_shared<Dictionary>();
        details->SetValue(QStringLiteral("ZadaruVersion"), 1);
        details->SetValue(QStringLiteral("OldLeftMargin"), 36);
        try {
            const PrintBandRef band = PrintBand::FromJSON(json, &canvas, details);
            canvas.Bands.assign({band});
            RecordingSurface page(612, 300);
            canvas.Draw(page);
            band->CloneBand()->SerializeJSON()->ToString();
            ++bands;
        } catch (const RuntimeException &e) {
            EXPECT_FALSE(e.Message().isEmpty());
            ++refused;
        }
    }

    QStringList originals;
};

TEST_F(MutatedBandJSONTest, TruncatedRetypedHugeAndUnknownValuesEndCleanly)
{
    std::mt19937 random(20261217);
    const QStringList replacements{QStringLiteral("1e308"), QStringLiteral("-1e308"), QStringLiteral("9223372036854775807"),
                                   QStringLiteral("-2147483649"), QStringLiteral("\"x\""), QStringLiteral("null"),
                                   QStringLiteral("true"), QStringLiteral("[]"), QStringLiteral("{}"),
                                   QStringLiteral("[1e300,1e300,1e300,1e300]"), QStringLiteral("\"&cZZ\""),
                                   QStringLiteral("-0.0"), QStringLiteral("4294967296")};
    static const QRegularExpression values(QStringLiteral(R"(:\s*("(?:[^"\\]|\\.)*"|-?[0-9.eE+-]+|true|false|null|\[[^\[\]]*\]))"));
    int bands = 0, refused = 0;
    for (const QString &original : originals) {
        // Truncations.
        for (int cut = 0; cut < original.size(); cut += 7)
            tryLoad(original.left(cut), bands, refused);
        // Each value replaced in turn, by each kind of trouble.
        QList<QRegularExpressionMatch> found;
        auto it = values.globalMatch(original);
        while (it.hasNext())
            found << it.next();
        for (const QRegularExpressionMatch &m : found) {
            const QString &with = replacements[int(random() % replacements.size())];
            QString mutated = original;
            mutated.replace(m.capturedStart(1), m.capturedLength(1), with);
            tryLoad(mutated, bands, refused);
        }
        // Unknown kinds and kinds in other letter cases.
        QString unknown = original;
        unknown.replace(QStringLiteral("\"type\":\"text\""), QStringLiteral("\"type\":\"label\""));
        tryLoad(unknown, bands, refused);
        QString shouting = original;
        shouting.replace(QStringLiteral("\"type\":\"field\""), QStringLiteral("\"type\":\"FIELD\""));
        tryLoad(shouting, bands, refused);
    }
    EXPECT_GT(bands, 50);
    EXPECT_GT(refused, 50);
    // The only box: a "uid" turned blank, told on the designer's thread.
    for (const DialogRecord &record : dialogs.Records())
        EXPECT_EQ(record.message, QStringLiteral("UID Cannot be Blank"));
}

}  // namespace
