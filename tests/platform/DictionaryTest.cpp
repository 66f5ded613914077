#include "platform/Dictionary.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList keyTexts(const Dictionary &d)
{
    QStringList out;
    for (const Variant &k : d.Keys())
        out << k.StringValue();
    return out;
}

TEST(DictionaryTest, KeysIgnoreCaseAndKeepTheirFirstSpelling)
{
    Dictionary d;
    d.SetValue(QStringLiteral("Name"), 1);
    d.SetValue(QStringLiteral("NAME"), 2);
    d.SetValue(QStringLiteral("name"), 3);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Key(0).StringValue(), QStringLiteral("Name"));
    EXPECT_EQ(d.Value(QStringLiteral("nAmE")).IntegerValue(), 3);
    EXPECT_TRUE(d.HasKey(QStringLiteral("NAME")));
    d.Remove(QStringLiteral("NAME"));
    EXPECT_FALSE(d.HasKey(QStringLiteral("Name")));
}

TEST(DictionaryTest, InsertionOrderSurvivesOverwriteAndRemove)
{
    Dictionary d;
    for (const char *k : {"zeta", "alpha", "Mid", "beta"})
        d.SetValue(k, QString::fromLatin1(k).toUpper());
    d.SetValue("ALPHA", 5);  // overwrite keeps the place
    d.Remove("mid");
    d.SetValue("gamma", 7);
    EXPECT_EQ(keyTexts(d), (QStringList{"zeta", "alpha", "beta", "gamma"}));
    EXPECT_EQ(d.ValueAt(1).IntegerValue(), 5);
    EXPECT_EQ(d.ValueAt(2).StringValue(), QStringLiteral("BETA"));
    // The index stays right for every key after a removal in the middle.
    EXPECT_EQ(d.Value("gamma").IntegerValue(), 7);
    EXPECT_EQ(d.Value("beta").StringValue(), QStringLiteral("BETA"));
    EXPECT_EQ(d.Values().size(), 4);
}

TEST(DictionaryTest, MissingKeysAndIndexes)
{
    Dictionary d;
    d.SetValue("a", 1);
    EXPECT_THROW(d.Value("b"), KeyNotFoundException);
    EXPECT_EQ(d.Value("b", "fallback").StringValue(), QStringLiteral("fallback"));
    EXPECT_EQ(d.Lookup("A", 0).IntegerValue(), 1);
    EXPECT_THROW(d.Remove("b"), KeyNotFoundException);
    EXPECT_THROW(d.Key(1), OutOfBoundsException);
    EXPECT_THROW(d.ValueAt(-1), OutOfBoundsException);
    d.Clear();
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FALSE(d.HasKey("a"));
}

TEST(DictionaryTest, NumberKeysByValueAndNotEqualToTexts)
{
    Dictionary d;
    d.SetValue(1, "int");
    d.SetValue(qint64(1), "int64");
    d.SetValue(1.0, "double");
    d.SetValue("1", "text");
    d.SetValue(1.5, "fraction");
    d.SetValue(true, "bool");
    EXPECT_EQ(d.Count(), 4);
    EXPECT_EQ(d.Value(1).StringValue(), QStringLiteral("double"));
    EXPECT_EQ(d.Key(0).GetType(), Variant::Type::Int32);  // first spelling: the Int32 key
    EXPECT_EQ(d.Value("1").StringValue(), QStringLiteral("text"));
    EXPECT_EQ(d.Value(1.5).StringValue(), QStringLiteral("fraction"));
    EXPECT_EQ(d.Value(true).StringValue(), QStringLiteral("bool"));
}

TEST(DictionaryTest, SharedByReferenceAndObjectKeysByIdentity)
{
    DictionaryRef outer = std::make_shared<Dictionary>();
    DictionaryRef inner = std::make_shared<Dictionary>();
    outer->SetValue("inner", inner);
    DictionaryRef seen = outer->Value("INNER").ObjectAs<Dictionary>();
    ASSERT_TRUE(seen);
    seen->SetValue("x", 42);
    EXPECT_EQ(inner->Value("x").IntegerValue(), 42);  // one object, two holders

    DictionaryRef twin = inner->Clone();
    Dictionary byObject;
    byObject.SetValue(inner, "inner");
    byObject.SetValue(twin, "twin");
    EXPECT_EQ(byObject.Count(), 2);
    EXPECT_EQ(byObject.Value(twin).StringValue(), QStringLiteral("twin"));
    twin->SetValue("y", 1);
    EXPECT_FALSE(inner->HasKey("y"));
}

}  // namespace

TEST(DictionaryTest, ReleasingADeepChainNeedsNoStack)
{
    // Far deeper than a thread's stack would take if each level's release
    // called the next; dictionaries and JSON items alternate, as a script's
    // parsed replies and its own dictionaries may.
    auto root = std::make_shared<Dictionary>();
    Variant link(root);
    for (int i = 0; i < 300000; ++i) {
        if (i % 2) {
            auto next = std::make_shared<Dictionary>();
            next->SetValue(QStringLiteral("k"), link);
            link = Variant(next);
        } else {
            auto next = JSONItem::NewObject();
            next->SetValue(QStringLiteral("k"), link);
            link = Variant(next);
        }
    }
    std::weak_ptr<Dictionary> bottom = root;
    root.reset();
    ASSERT_FALSE(bottom.expired());
    link = Variant();
    EXPECT_TRUE(bottom.expired());
}

TEST(DictionaryTest, AReleasedDictionaryKeepsWhatOthersStillHold)
{
    auto shared = std::make_shared<Dictionary>();
    shared->SetValue(QStringLiteral("name"), QStringLiteral("kept"));
    auto inner = std::make_shared<Dictionary>();
    inner->SetValue(QStringLiteral("shared"), Variant(shared));
    {
        auto outer = std::make_shared<Dictionary>();
        outer->SetValue(QStringLiteral("inner"), Variant(inner));
        outer->SetValue(QStringLiteral("shared"), Variant(shared));
    }
    ASSERT_EQ(inner->Count(), 1);
    EXPECT_EQ(inner->ValueAt(0).ObjectAs<Dictionary>(), shared);
    EXPECT_EQ(shared->Value(QStringLiteral("name")).StringValue(), QStringLiteral("kept"));
}

// Copies share their keys until one of them adds or removes a key: each
// change shows in the dictionary changed and in no other, whichever side
// changes and however the copy was made.
TEST(DictionaryTest, CopiesShareKeysButEachChangeStaysWithItsDictionary)
{
    enum class Made { Clone, WithValues, CopyConstructed };
    enum class Change { SetKnown, AddKey, RemoveKey, Clear };
    for (const Made made : {Made::Clone, Made::WithValues, Made::CopyConstructed}) {
        for (const Change change : {Change::SetKnown, Change::AddKey, Change::RemoveKey, Change::Clear}) {
            for (const bool changeSource : {false, true}) {
                SCOPED_TRACE(testing::Message() << "made " << int(made) << " change " << int(change) << " on "
                                                << (changeSource ? "source" : "copy"));
                auto source = std::make_shared<Dictionary>();
                source->SetValue(QStringLiteral("Alpha"), 1);
                source->SetValue(QStringLiteral("beta"), QStringLiteral("b"));
                source->SetValue(3, 3.5);
                DictionaryRef copy;
                switch (made) {
                case Made::Clone: copy = source->Clone(); break;
                case Made::WithValues:
                    copy = source->WithValues({Variant(1), Variant(QStringLiteral("b")), Variant(3.5)});
                    break;
                case Made::CopyConstructed: copy = std::make_shared<Dictionary>(*source); break;
                }
                Dictionary &changed = changeSource ? *source : *copy;
                const Dictionary &other = changeSource ? *copy : *source;
                switch (change) {
                case Change::SetKnown: changed.SetValue(QStringLiteral("ALPHA"), 9); break;
                case Change::AddKey: changed.SetValue(QStringLiteral("Gamma"), 4); break;
                case Change::RemoveKey: changed.Remove(QStringLiteral("BETA")); break;
                case Change::Clear: changed.Clear(); break;
                }
                // The other is as it was, found by each name in any case.
                EXPECT_EQ(keyTexts(other), (QStringList{"Alpha", "beta", "3"}));
                EXPECT_EQ(other.Value(QStringLiteral("aLPHA")).IntegerValue(), 1);
                EXPECT_EQ(other.Value(QStringLiteral("BETA")).StringValue(), QStringLiteral("b"));
                EXPECT_EQ(other.Value(3).DoubleValue(), 3.5);
                EXPECT_FALSE(other.HasKey(QStringLiteral("gamma")));
                EXPECT_THROW(other.Value(QStringLiteral("gamma")), KeyNotFoundException);
                // The changed one shows its change and keeps the rest.
                switch (change) {
                case Change::SetKnown:
                    EXPECT_EQ(keyTexts(changed), (QStringList{"Alpha", "beta", "3"}));
                    EXPECT_EQ(changed.Value(QStringLiteral("alpha")).IntegerValue(), 9);
                    break;
                case Change::AddKey:
                    EXPECT_EQ(keyTexts(changed), (QStringList{"Alpha", "beta", "3", "Gamma"}));
                    EXPECT_EQ(changed.Value(QStringLiteral("GAMMA")).IntegerValue(), 4);
                    EXPECT_EQ(changed.ValueAt(3).IntegerValue(), 4);
                    break;
                case Change::RemoveKey:
                    EXPECT_EQ(keyTexts(changed), (QStringList{"Alpha", "3"}));
                    EXPECT_EQ(changed.Value(3).DoubleValue(), 3.5);
                    EXPECT_EQ(changed.ValueAt(1).DoubleValue(), 3.5);
                    break;
                case Change::Clear:
                    EXPECT_EQ(changed.Count(), 0);
                    EXPECT_FALSE(changed.HasKey(QStringLiteral("alpha")));
                    break;
                }
                if (change != Change::Clear) {
                    EXPECT_EQ(changed.Value(QStringLiteral("ALPHA"), 0).IntegerValue(),
                              change == Change::SetKnown ? 9 : 1);
                }
                // Adding to the changed one once more leaves the other alone too.
                changed.SetValue(QStringLiteral("delta"), 5);
                EXPECT_FALSE(other.HasKey(QStringLiteral("Delta")));
                EXPECT_EQ(other.Count(), 3);
            }
        }
    }
    Dictionary two;
    two.SetValue("a", 1);
    two.SetValue("b", 2);
    EXPECT_THROW(two.WithValues({Variant(1)}), OutOfBoundsException);
    EXPECT_THROW(two.WithValues({Variant(1), Variant(2), Variant(3)}), OutOfBoundsException);
    EXPECT_EQ(Dictionary().WithValues({})->Count(), 0);
}

// A kept place answers only for the name and the very keys it was found in:
// each dictionary read with it gives what Value gives, also after the
// dictionary it was found in adds or removes keys (its keys then move),
// for another name, for dictionaries of other keys and for a missing name.
TEST(DictionaryTest, AKeptPlaceReadsWhatValueReadsInEveryDictionary)
{
    auto row = std::make_shared<Dictionary>();
    row->SetValue(QStringLiteral("Id"), 1);
    row->SetValue(QStringLiteral("Hours"), 2.5);
    row->SetValue(QStringLiteral("Note"), QStringLiteral("first"));
    // Of other keys: the same names in another order, and one name short.
    auto reordered = std::make_shared<Dictionary>();
    reordered->SetValue(QStringLiteral("note"), QStringLiteral("other order"));
    reordered->SetValue(QStringLiteral("HOURS"), 7.0);
    reordered->SetValue(QStringLiteral("id"), 9);
    auto shorter = std::make_shared<Dictionary>();
    shorter->SetValue(QStringLiteral("Id"), 4);
    shorter->SetValue(QStringLiteral("Note"), QStringLiteral("no hours"));

    DictionaryRef sibling = row->WithValues({Variant(2), Variant(3.5), Variant(QStringLiteral("second"))});
    DictionaryRef grown;
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"nothing", {}},
        {"a sibling sharing the keys gets a value", [&] { sibling->SetValue(QStringLiteral("hours"), 4.5); }},
        {"the first drops its first key", [&] { row->Remove(QStringLiteral("ID")); }},
        {"the first gets it back, last", [&] { row->SetValue(QStringLiteral("id"), 11); }},
        {"a clone gains a key", [&] {
             grown = sibling->Clone();
             grown->SetValue(QStringLiteral("Extra"), 1);
         }},
        {"the sibling drops a key", [&] { sibling->Remove(QStringLiteral("Note")); }},
        {"the first is emptied", [&] { row->Clear(); }},
    };
    Dictionary::KeyPlace place;
    for (const auto &[step, change] : changes) {
        if (change)
            change();
        std::vector<std::pair<const char *, const Dictionary *>> dictionaries = {
            {"first", row.get()}, {"sibling", sibling.get()}, {"reordered", reordered.get()},
            {"shorter", shorter.get()}};
        if (grown)
            dictionaries.emplace_back("grown", grown.get());
        // Each name asked of each dictionary in turn, then each dictionary
        // asked each name in turn, every read twice (the second answer from
        // the place): one place sees other names in the same keys and the
        // same name in other keys.
        // Two names over one buffer, the second one longer: asked one after
        // the other, the place must not take one for the other.
        static const char16_t buffer[] = u"Notes";
        const QString noteAt = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 4);
        const QString notesAt = QString::fromRawData(reinterpret_cast<const QChar *>(buffer), 5);
        const QStringList names = {QStringLiteral("hours"), QStringLiteral("HOURS"), QStringLiteral("note"),
                                   QStringLiteral("Id"),    noteAt,                  notesAt,
                                   noteAt,                  QStringLiteral("missing")};
        std::vector<std::pair<size_t, qsizetype>> order;
        for (qsizetype n = 0; n < names.size(); ++n)
            for (size_t d = 0; d < dictionaries.size(); ++d)
                order.emplace_back(d, n);
        for (size_t d = 0; d < dictionaries.size(); ++d)
            for (qsizetype n = 0; n < names.size(); ++n)
                order.emplace_back(d, n);
        for (const auto &[d, n] : order) {
            const auto &[label, dictionary] = dictionaries[d];
            const QString &name = names[n];
            for (int twice = 0; twice < 2; ++twice) {
                SCOPED_TRACE(testing::Message() << "after " << step << ": " << label << "[" << name.toStdString()
                                                << "] read " << twice + 1);
                const Variant *found = dictionary->Find(name, place);
                ASSERT_EQ(found != nullptr, dictionary->HasKey(name));
                if (found) {
                    const Variant expected = dictionary->Value(name);
                    EXPECT_EQ(found->GetType(), expected.GetType());
                    EXPECT_EQ(found->StringValue(), expected.StringValue());
                }
            }
        }
    }
    EXPECT_EQ(Dictionary().Find(QStringLiteral("x"), place), nullptr);

    // A dictionary that alone holds its keys would change them in place;
    // the place it was read with holds them, so they move to a copy.
    Dictionary alone;
    for (const char *name : {"a", "b", "c"})
        alone.SetValue(QString::fromLatin1(name), QString::fromLatin1(name).toUpper());
    Dictionary::KeyPlace own;
    const std::vector<std::pair<const char *, const char *>> removals = {{"a", "C"}, {"b", "C"}, {"c", nullptr}};
    ASSERT_NE(alone.Find(QStringLiteral("c"), own), nullptr);
    for (const auto &[removed, left] : removals) {
        alone.Remove(QString::fromLatin1(removed));
        const Variant *c = alone.Find(QStringLiteral("c"), own);
        ASSERT_EQ(c != nullptr, left != nullptr) << "after removing " << removed;
        if (c) {
            EXPECT_EQ(c->StringValue(), QString::fromLatin1(left)) << "after removing " << removed;
        }
    }
}

// A dictionary let go of leaves the keys it shared, objects among them, to
// the others that hold them.
TEST(DictionaryTest, KeysSharedWithAnotherOutliveTheDictionaryLetGo)
{
    auto objectKey = std::make_shared<Dictionary>();
    std::weak_ptr<Dictionary> watch = objectKey;
    DictionaryRef kept;
    {
        auto first = std::make_shared<Dictionary>();
        first->SetValue(objectKey, QStringLiteral("by object"));
        first->SetValue(QStringLiteral("name"), QStringLiteral("by name"));
        kept = first->Clone();
        objectKey.reset();
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept->Count(), 2);
    EXPECT_EQ(kept->Value(Variant(watch.lock())).StringValue(), QStringLiteral("by object"));
    EXPECT_EQ(kept->Value(QStringLiteral("NAME")).StringValue(), QStringLiteral("by name"));
    EXPECT_EQ(kept->Key(0).ObjectValue(), watch.lock());
    kept.reset();
    EXPECT_TRUE(watch.expired());
}
