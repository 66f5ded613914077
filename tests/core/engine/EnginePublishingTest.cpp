/*
 * Checks how the engine picks a publish destination by name from a JSON list and binds it to a
 * bundle. The fixture gives a started engine a fake bundle manager holding one bundle, Clockify. A
 * test sets the list with SetPublishTargets, calls GetPublishBundle and then compares the returned
 * pointer, the bundle's settings and the boxes shown. The bundle is one shared object, so what one
 * binding leaves in its settings is what the next one starts from.
 */
#include "core/CoreDialogAnswers.h"
#include "core/EngineTestHelper.h"
#include "core/QStringPrinter.h"

#include "core/services/BundleManagerService.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"

#include <gtest/gtest.h>

namespace {

class FakeBundle : public tbBundleBase {
public:
    explicit FakeBundle(QString name) : m_name(std::move(name)) {}
    QString Name() const override { return m_name; }
    // Hands out the dictionary itself and not a copy: the engine's writes during a binding are
    // what SettingsOf reads afterwards.
    std::shared_ptr<Dictionary> Settings() const override { return m_settings; }

private:
    QString m_name;
    DictionaryRef m_settings = std::make_shared<Dictionary>();
};

class FakeBundles : public BundleManagerService {
public:
    QString RunHook(const QString &, bool) override { return QString(); }
    std::shared_ptr<tbBundleBase> BundleNamed(const QString &name) override
    {
        // Ignores case, so the tag "clockify" finds the bundle Clockify. An unknown name gives
        // null, which the engine has to turn into its "Could not locate bundle" message.
        for (const auto &bundle : bundles)
            if (bundle->Name().toLower() == name.toLower())
                return bundle;
        return nullptr;
    }
    QList<std::shared_ptr<FakeBundle>> bundles;
};

// The bundle's settings as "name=value(type)" in order.
QStringList SettingsOf(const FakeBundle &bundle)
{
    QStringList result;
    const DictionaryRef settings = bundle.Settings();
    for (int i = 0; i < settings->Count(); ++i) {
        const Variant value = settings->ValueAt(i);
        // The number in parentheses is the Variant type, which tells a number from a text that
        // reads the same: the text B appears as project=B(5), the number 7 as workspaceId=7(2).
        result.append(settings->Key(i).StringValue() + QLatin1Char('=') + value.StringValue()
                      + QStringLiteral("(") + QString::number(int(value.GetType())) + QStringLiteral(")"));
    }
    return result;
}

class EnginePublishingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.Install();
        Engine &engine = EngineTestHelper::Start();
        auto manager = std::make_unique<FakeBundles>();
        // Taken before the move, which empties the unique pointer. The engine owns the manager
        // from then on, so this pointer must not be used after the engine is stopped.
        bundles = manager.get();
        engine.BundleManager = std::move(manager);
        clockify = std::make_shared<FakeBundle>(QStringLiteral("Clockify"));
        // Fixture and manager share the bundle, so a test can compare the bound pointer with
        // clockify and inspect the same settings.
        bundles->bundles.append(clockify);
    }
    void TearDown() override { EngineTestHelper::Stop(); }
    Engine &engine() { return *App().Engine; }

    FakeClock clock;
    CoreDialogAnswers dialogs;
    FakeBundles *bundles = nullptr;
    std::shared_ptr<FakeBundle> clockify;
};

TEST_F(EnginePublishingTest, FailuresShowTheirMessageAndGiveNothing)
{
    struct Case {
        const char *targets;
        const char *name;
        const char *message;
    };
    // The cases fail one step later each time: no data, data that is not JSON, no entry of that
    // name, an entry with an empty tag, and a tag without a bundle. An empty tag is reported like
    // a missing entry and not looked up as a name.
    const Case cases[] = {
        {"", "Billing", "Error getting Publish Targets Data, cannot load publish bundles"},
        {"not json", "Billing", "Error loading publish destination preferences. Please check settings and try again."},
        {"[]", "Billing", "Error locating the selected publish bundle. Please check settings and try again."},
        {"[{\"name\":\"Other\",\"tag\":\"Clockify\",\"settings\":{}}]", "Billing",
         "Error locating the selected publish bundle. Please check settings and try again."},
        {"[{\"name\":\"Billing\",\"tag\":\"\",\"settings\":{}}]", "Billing",
         "Error locating the selected publish bundle. Please check settings and try again."},
        {"[{\"name\":\"Billing\",\"tag\":\"Harvest\",\"settings\":{}}]", "Billing", "Could not locate bundle named Harvest."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.targets);
        engine().SetPublishTargets(QString::fromUtf8(c.targets));
        // The recorded boxes add up over the cases; comparing from here on proves exactly one box
        // for each failure.
        const qsizetype before = dialogs.Shown().size();
        EXPECT_EQ(engine().GetPublishBundle(QString::fromUtf8(c.name)), nullptr);
        EXPECT_EQ(dialogs.Shown().mid(before), QStringList{QString::fromUtf8(c.message)});
    }
}

TEST_F(EnginePublishingTest, BindingWritesTheDestinationsSettingsIntoTheSharedBundle)
{
    // One setting the destination also has, one it lacks, and one whose name differs from the
    // destination's workspaceId only by a space and capitals.
    clockify->Settings()->SetValue(QStringLiteral("project"), QStringLiteral("A"));
    clockify->Settings()->SetValue(QStringLiteral("userName"), QStringLiteral("x"));
    clockify->Settings()->SetValue(QStringLiteral("Workspace Id"), QStringLiteral("old"));
    engine().SetPublishTargets(QStringLiteral(
        "[{\"name\":\"Billing\",\"tag\":\"clockify\",\"settings\":{\"project\":\"B\",\"workspaceId\":7,\"billable\":false}},"
        "{\"name\":\"billing\",\"tag\":\"Nothing\",\"settings\":{}},"
        "{\"name\":\"Team\",\"tag\":\"Clockify\",\"settings\":{\"userName\":\"y\",\"project\":\"C\"}}]"));

    // Matches both "Billing" and "billing" when case is ignored. The first entry wins; the second
    // names a bundle that does not exist and would have failed.
    std::shared_ptr<tbBundleBase> bound = engine().GetPublishBundle(QStringLiteral("BILLING"));
    ASSERT_EQ(bound, clockify);
    // userName is gone, Workspace Id keeps its own value, workspaceId is added.
    EXPECT_EQ(SettingsOf(*clockify),
              (QStringList{"project=B(5)", "Workspace Id=old(5)", "workspaceId=7(2)", "publishTargetName=BILLING(5)"}));
    EXPECT_TRUE(dialogs.Shown().isEmpty());

    // A setting removed by one binding is not visited by the next.
    ASSERT_EQ(engine().GetPublishBundle(QStringLiteral("Team")), clockify);
    // The first binding dropped userName, so the "y" given by Team finds no setting to fill and
    // does not come back. workspaceId goes because Team has none.
    EXPECT_EQ(SettingsOf(*clockify),
              (QStringList{"project=C(5)", "Workspace Id=old(5)", "publishTargetName=Team(5)"}));
}

TEST_F(EnginePublishingTest, BooleanSettingsStayBooleans)
{
    // The bundle already has this setting, so the destination's false replaces true, and it has to
    // arrive as a Boolean and not as text.
    clockify->Settings()->SetValue(QStringLiteral("billable"), true);
    engine().SetPublishTargets(
        QStringLiteral("[{\"name\":\"Billing\",\"tag\":\"Clockify\",\"settings\":{\"billable\":false}}]"));
    ASSERT_EQ(engine().GetPublishBundle(QStringLiteral("Billing")), clockify);
    const Variant billable = clockify->Settings()->Value(QStringLiteral("billable"));
    EXPECT_EQ(billable.GetType(), Variant::Type::Boolean);
    EXPECT_FALSE(billable.BooleanValue());
}

TEST_F(EnginePublishingTest, AnEmptySettingNameStopsTheBinding)
{
    // The nameless entry sits in the bundle's own settings, so the destination and the bundle are
    // both found and the binding fails only while going through the settings.
    clockify->Settings()->SetValue(QString(), QStringLiteral("?"));
    engine().SetPublishTargets(QStringLiteral("[{\"name\":\"Billing\",\"tag\":\"Clockify\",\"settings\":{}}]"));
    EXPECT_EQ(engine().GetPublishBundle(QStringLiteral("Billing")), nullptr);
    EXPECT_EQ(dialogs.Shown(),
              QStringList{QStringLiteral("Error locating the selected publish bundle named Clockify. Please check "
                                         "settings and try again. Node name is null.")});
}

}  // namespace
