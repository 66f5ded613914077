/*
 * Exercises a process-wide style table through its static functions, including use from two
 * threads. Names are matched without regard to case, and the table holds shared records. Lookup
 * gives out an independent copy, whereas Shared and FindOrStore give out the stored record itself.
 * Edits therefore go through Assign, which writes into that record, and the last test relies on
 * this to keep a reader on another thread from seeing half an edit.
 */
#include "platform/RuntimeException.h"
#include "reports/definition/DictStyles.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/StyleTableFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace DEZ_PrintKit;

using DictStylesTest = StyleTableFixture;

// Storing under another spelling replaces the record but keeps the entry's position and its first
// spelling, so Keys still lists "Title" before "Body" after the store under "TITLE".
TEST_F(DictStylesTest, NamesIgnoreCaseKeepTheirFirstSpellingAndOrder)
{
    const PrintStyleRef a = style(QStringLiteral("Title"));
    const PrintStyleRef b = style(QStringLiteral("Body"));
    DictStyles::Store(QStringLiteral("Title"), a);
    DictStyles::Store(QStringLiteral("Body"), b);
    const PrintStyleRef replacement = style(QStringLiteral("TITLE"), QStringLiteral("Times"));
    DictStyles::Store(QStringLiteral("TITLE"), replacement);

    EXPECT_EQ(DictStyles::Keys(), (QStringList{QStringLiteral("Title"), QStringLiteral("Body")}));
    EXPECT_TRUE(DictStyles::HasKey(QStringLiteral("title")));
    // IsEntry compares identity, not content: the replacement is the entry now, and the record it
    // displaced no longer is.
    EXPECT_TRUE(DictStyles::IsEntry(QStringLiteral("title"), replacement));
    EXPECT_FALSE(DictStyles::IsEntry(QStringLiteral("title"), a));
    EXPECT_EQ(DictStyles::Shared(QStringLiteral("BODY")), b);

    // An existing entry, found here under a different case, makes StoreIfMissing return false and
    // leave the stored record alone.
    EXPECT_FALSE(DictStyles::StoreIfMissing(QStringLiteral("body"), a));
    EXPECT_EQ(DictStyles::Shared(QStringLiteral("Body")), b);
    EXPECT_TRUE(DictStyles::Remove(QStringLiteral("BODY")));
    EXPECT_FALSE(DictStyles::Remove(QStringLiteral("Body")));
    EXPECT_EQ(DictStyles::Count(), 1);
}

TEST_F(DictStylesTest, LookupHandsOutACopyOrTheFallback)
{
    const PrintStyleRef stored = style(QStringLiteral("Title"), QStringLiteral("Times"), 20);
    DictStyles::Store(QStringLiteral("Title"), stored);

    const PrintStyleRef copy = DictStyles::Lookup(QStringLiteral("title"), nullptr);
    ASSERT_TRUE(copy);
    // The copy is equal in content but is a different object, so changing its size to 99 leaves
    // the stored 20 untouched.
    EXPECT_NE(copy, stored);
    EXPECT_TRUE(copy->CompareAllButName(stored));
    copy->TextSize = 99;
    EXPECT_EQ(stored->TextSize, 20);

    const PrintStyleRef fallback = DefaultStyle();
    // On a miss the fallback comes back as the very same pointer, not a copy. The worker in the
    // last test depends on this to tell a miss from a hit.
    EXPECT_EQ(DictStyles::Lookup(QStringLiteral("Missing"), fallback), fallback);
    EXPECT_EQ(DictStyles::Lookup(QStringLiteral("Missing"), nullptr), nullptr);
}

TEST_F(DictStylesTest, AssignChangesTheSharedRecordInPlaceAndResetEmptiesTheSameTable)
{
    const PrintStyleRef stored = style(QStringLiteral("Title"));
    DictStyles::Store(QStringLiteral("Title"), stored);
    // This is a copy by value, so the edits below stay private until Assign writes them into the
    // stored record.
    PrintStyle edited = *stored;
    edited.TextFont = QStringLiteral("Courier");
    edited.Bold = true;
    DictStyles::Assign(stored, edited);
    EXPECT_TRUE(DictStyles::IsEntry(QStringLiteral("Title"), stored));
    EXPECT_EQ(DictStyles::Lookup(QStringLiteral("Title"), nullptr)->TextFont, QStringLiteral("Courier"));

    int made = 0;
    // Counts its calls to prove that the factory runs only on a miss; the second request, in
    // another case, must return the first record without building a new one.
    auto make = [&] {
        ++made;
        return style(QStringLiteral("Made"));
    };
    const PrintStyleRef first = DictStyles::FindOrStore(QStringLiteral("Made"), make);
    EXPECT_EQ(DictStyles::FindOrStore(QStringLiteral("MADE"), make), first);
    EXPECT_EQ(made, 1);

    DictStyles::Reset();
    EXPECT_EQ(DictStyles::Count(), 0);
    EXPECT_FALSE(DictStyles::HasKey(QStringLiteral("Title")));
    EXPECT_THROW(DictStyles::Store(QStringLiteral("x"), nullptr), NilObjectException);
}

// The report worker looks styles up while the main thread stores, removes
// and saves into them. Every copy the worker gets must be one whole record:
// the editor's save below always writes a font and a size that belong
// together, so a torn copy would show a mismatched pair. Run it in the
// ThreadSanitizer build as well (scripts/tsan-test.sh).
TEST_F(DictStylesTest, AWorkerReadsWholeRecordsWhileTheMainThreadWrites)
{
    // The starting pair, Font0 with size 0, already obeys the rule the worker checks, so a read
    // before the first save is not counted as torn.
    const PrintStyleRef shared = style(QStringLiteral("Body"), QStringLiteral("Font0"), 0);
    DictStyles::Store(QStringLiteral("Body"), shared);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        const PrintStyleRef fallback = DefaultStyle();
        while (!stop.load()) {
            // The three names cover an entry that stays and is edited, one that comes and goes,
            // and one that is never stored.
            for (const char *name : {"Body", "Extra", "Missing"}) {
                const PrintStyleRef s = DictStyles::Lookup(QString::fromLatin1(name), fallback);
                if (s != fallback && s->TextFont != QStringLiteral("Font%1").arg(s->TextSize))
                    ++torn;
                ++reads;
            }
            DictStyles::HasKey(QStringLiteral("Extra"));
        }
    });
    for (int i = 1; i <= 3000; ++i) {
        // The result can be dereferenced without a check because "Body" is never removed while the
        // loop runs.
        PrintStyle values = *DictStyles::Lookup(QStringLiteral("Body"), nullptr);
        values.TextFont = QStringLiteral("Font%1").arg(i);
        values.TextSize = i;
        DictStyles::Assign(shared, values);
        // Odd rounds store a new record and even rounds remove it, so the worker's lookups race
        // with changes to the table itself as well as with edits inside a record.
        if (i % 2)
            DictStyles::Store(QStringLiteral("Extra"), style(QStringLiteral("Extra"), QStringLiteral("Font%1").arg(i), i));
        else
            DictStyles::Remove(QStringLiteral("Extra"));
        DictStyles::Snapshot();
    }
    // Let the worker see the final state at least once before stopping.
    const int seen = reads.load();
    // Three more counted reads are three consecutive lookups, one for each name.
    while (reads.load() < seen + 3)
        std::this_thread::yield();
    // The flag must be set before the join, because the worker leaves its loop only when it sees
    // it.
    stop = true;
    worker.join();
    EXPECT_EQ(torn.load(), 0);
    // The pointer stored at the start shows the last values, so all the saves went into that one
    // record and none replaced it.
    EXPECT_EQ(shared->TextSize, 3000);
}
