// Texts and marks kept for the life of the process and handed out
// uncounted: each is the very value asked for, stays so whatever becomes of
// the text it was taken from, and the store keeps to its bounds.

#include "reports/model/ItemConstants.h"
#include "reports/model/MetadataArray.h"
#include "reports/model/TextItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace QMR_Zadaru;

namespace {

// A text of its own on the heap, not a literal.
std::unique_ptr<QString> HeapText(const QString &text)
{
    return std::make_unique<QString>(text.constData(), text.size());
}

QString MarkValue(const std::shared_ptr<IMetadata> &mark, const char *name)
{
    const auto names = std::dynamic_pointer_cast<INameLookup>(mark);
    return names ? names->Lookup(QString::fromLatin1(name), QStringLiteral("<none>")).StringValue()
                 : QStringLiteral("<no names>");
}

}  // namespace

TEST(ItemConstantsTest, AKeptTextIsItsOwnCopyUncountedAndOutlivesWhatItWasTakenFrom)
{
    const struct {
        const char *text;
        bool kept;
    } cases[] = {
        {"entries.id", true},
        {"Entries.ID", true},  // letter case counts: another text
        {"entries.id ", true},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", true},
    };
    std::vector<QString> given;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto source = HeapText(QString::fromUtf8(c.text));
        const QString kept = ItemConstants::Text(*source);
        EXPECT_EQ(kept, QString::fromUtf8(c.text));
        EXPECT_EQ(ItemConstants::Uncounted(kept), c.kept);
        // A copy is as uncounted, and the same characters.
        const QString copy = kept;
        EXPECT_EQ(ItemConstants::Uncounted(copy), c.kept);
        // The source changed in place and then gone: the kept text stays.
        source->fill(u'x');
        EXPECT_EQ(kept, QString::fromUtf8(c.text));
        source.reset();
        EXPECT_EQ(copy, QString::fromUtf8(c.text));
        EXPECT_EQ(copy.size(), qsizetype(QString::fromUtf8(c.text).size()));
        given.push_back(kept);
    }
    // Asked again, from another text of the same characters: the same kept
    // characters; each text its own.
    for (size_t i = 0; i + 1 < std::size(cases); ++i) {
        const QString again = ItemConstants::Text(*HeapText(QString::fromUtf8(cases[i].text)));
        EXPECT_EQ(again.constData(), given[i].constData()) << cases[i].text;
        EXPECT_NE(given[i].constData(), given[i + 1].constData()) << cases[i].text;
    }
    EXPECT_TRUE(ItemConstants::Text(QString()).isEmpty());
    // A longer text is handed out counted, as it stands.
    const QString longer(ItemConstants::kLongestText + 1, u'a');
    const QString handed = ItemConstants::Text(longer);
    EXPECT_EQ(handed, longer);
    EXPECT_FALSE(ItemConstants::Uncounted(handed));
    const QString longest(ItemConstants::kLongestText, u'b');
    EXPECT_TRUE(ItemConstants::Uncounted(ItemConstants::Text(longest)));
}

TEST(ItemConstantsTest, AKeptMarkIsOnePerNameAndValueAndNeverChanges)
{
    const auto amount = ItemConstants::Mark(QStringLiteral("DateFormat"), *HeapText(QStringLiteral("#,##0.00")));
    const auto day = ItemConstants::Mark(QStringLiteral("DateFormat"), QStringLiteral("D_ShortNone"));
    const auto other = ItemConstants::Mark(QStringLiteral("Other"), QStringLiteral("#,##0.00"));
    ASSERT_TRUE(amount && day && other);
    EXPECT_EQ(MarkValue(amount, "DateFormat"), QStringLiteral("#,##0.00"));
    EXPECT_EQ(MarkValue(day, "DateFormat"), QStringLiteral("D_ShortNone"));
    EXPECT_EQ(MarkValue(other, "Other"), QStringLiteral("#,##0.00"));
    EXPECT_EQ(MarkValue(other, "DateFormat"), QStringLiteral("<none>"));
    EXPECT_NE(amount.get(), day.get());
    EXPECT_NE(amount.get(), other.get());
    // The same pair again: the same mark, counted by no one.
    EXPECT_EQ(ItemConstants::Mark(QStringLiteral("DateFormat"), QStringLiteral("#,##0.00")).get(), amount.get());
    EXPECT_EQ(amount.use_count(), 0);
    // An item adding to a kept mark gets a new one; the kept one stays.
    TextItem item(QStringLiteral("t"), 0, 0, 10, 10);
    item.Metadata = amount;
    item.AddMetadata({Pair{QStringLiteral("SuppressDuplicates"), Variant(true)}});
    EXPECT_NE(item.Metadata.get(), amount.get());
    EXPECT_EQ(MarkValue(item.Metadata, "DateFormat"), QStringLiteral("#,##0.00"));
    EXPECT_EQ(MarkValue(amount, "SuppressDuplicates"), QStringLiteral("<none>"));
    // A longer value makes a mark of its own, counted.
    const QString longer(ItemConstants::kLongestText + 1, u'#');
    const auto own = ItemConstants::Mark(QStringLiteral("DateFormat"), longer);
    EXPECT_EQ(MarkValue(own, "DateFormat"), longer);
    EXPECT_EQ(own.use_count(), 1);
}

TEST(ItemConstantsTest, ThreadsAskingAtOnceEachGetTheirOwnTextsAndMarks)
{
    constexpr int kThreads = 4;
    constexpr int kTexts = 60;
    std::vector<std::vector<QString>> texts(kThreads);
    std::vector<std::vector<std::shared_ptr<IMetadata>>> marks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                // Half shared by every thread, half each thread's own.
                const QString text = i % 2 ? QStringLiteral("shared %1").arg(i) : QStringLiteral("own %1 %2").arg(t).arg(i);
                texts[size_t(t)].push_back(ItemConstants::Text(text));
                marks[size_t(t)].push_back(ItemConstants::Mark(QStringLiteral("Threads"), text));
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kTexts; ++i) {
            const QString want = i % 2 ? QStringLiteral("shared %1").arg(i) : QStringLiteral("own %1 %2").arg(t).arg(i);
            ASSERT_EQ(texts[size_t(t)][size_t(i)], want);
            ASSERT_EQ(MarkValue(marks[size_t(t)][size_t(i)], "Threads"), want);
            // Shared texts are kept once (while the store has room).
            if (i % 2 && t > 0 && ItemConstants::Uncounted(texts[0][size_t(i)])) {
                EXPECT_EQ(texts[size_t(t)][size_t(i)].constData(), texts[0][size_t(i)].constData());
                EXPECT_EQ(marks[size_t(t)][size_t(i)].get(), marks[0][size_t(i)].get());
            }
        }
}

// Last: it fills the store of this process.
TEST(ItemConstantsTest, TheStoreKeepsToItsBoundAndTextsPastItAreHandedOutAsTheyStand)
{
    std::vector<QString> kept;
    for (qsizetype i = 0; i < ItemConstants::kMostTexts + 50; ++i)
        kept.push_back(ItemConstants::Text(QStringLiteral("bound %1").arg(i)));
    qsizetype uncounted = 0;
    for (qsizetype i = 0; i < qsizetype(kept.size()); ++i) {
        ASSERT_EQ(kept[size_t(i)], QStringLiteral("bound %1").arg(i));
        uncounted += ItemConstants::Uncounted(kept[size_t(i)]) ? 1 : 0;
    }
    // Whatever this process kept before, no more than the bound is kept.
    EXPECT_LE(uncounted, ItemConstants::kMostTexts);
    EXPECT_FALSE(ItemConstants::Uncounted(kept.back()));
    // Those kept are still given out kept; others as they stand.
    EXPECT_EQ(ItemConstants::Text(*HeapText(QStringLiteral("bound 0"))).constData(), kept.front().constData());
    const QString late = ItemConstants::Text(*HeapText(QStringLiteral("bound late")));
    EXPECT_EQ(late, QStringLiteral("bound late"));
    EXPECT_FALSE(ItemConstants::Uncounted(late));
}
