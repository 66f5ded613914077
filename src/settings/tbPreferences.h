#pragma once

#include "settings/Activity.h"
#include "settings/PublishTarget.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

class Engine;
class JSONItem;
class MainMenuBar;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class tbBundleManager;
class tbPublishTranslation;

// The Preferences window: the capture and application settings, the week
// start and rounding, the publish destinations with their settings, and the
// activities with their job per destination. There is no OK or Cancel: every
// change goes to the engine's setter at once. One window at a time, reached
// through Instance(); it registers as "tbPreferences" while it is open.
class tbPreferences : public QWidget {
    Q_OBJECT
public:
    enum Tab { ApplicationSettings = 0, EntryPublishing = 1, Activities = 2 };

    // The open window, or a new one, opened and shown.
    static tbPreferences &Instance();
    static tbPreferences *Existing();
    // Brings the window to the front.
    void Show();
    // Show, then select the tab; selecting the tab already shown still runs
    // the tab change (page view, cleared display). A negative tab keeps it.
    void ShowTab(int tab);
    // Called when the desktop's appearance changes; nothing to redraw here.
    void AppearanceChanged() {}

    // Opens the maker's web site (tests replace it).
    static std::function<void(const QString &address)> &WebSiteOpener();
    // Keys of the preferences file under which a stored list that could not
    // be read is kept.
    static QString ActivitiesAsideKey() { return QStringLiteral("activitiesUnreadable"); }
    static QString PublishTargetsAsideKey() { return QStringLiteral("publishTargetsUnreadable"); }

    // True while the window fills its own controls: handlers store nothing.
    bool Loading = true;
    std::vector<QPointer<tbPublishTranslation>> PublishTranslations;

    // ---- controls ----
    // The window below its menu bar, at the designed content size: every
    // control lies in it, and the coordinates of the window's controls are
    // its coordinates.
    QWidget *Content = nullptr;
    QTabWidget *TabPanel1 = nullptr;
    // One layer per tab above the tab panel, holding that tab's controls.
    QWidget *TabLayers[3] = {nullptr, nullptr, nullptr};
    QLineEdit *txtInterval = nullptr;
    QLineEdit *txtQuality = nullptr;
    QLineEdit *txtCleanupDays = nullptr;
    QLabel *lblSpaceNeeded = nullptr;
    QCheckBox *chkLaunchAtLogin = nullptr;
    QCheckBox *chkAppAnalyticsEnabled = nullptr;
    QCheckBox *chkCheckForUpdates = nullptr;
    QPushButton *btnCheckNow = nullptr;
    QPushButton *btnWebSite = nullptr;
    QComboBox *popWeekStart = nullptr;
    QComboBox *popRoundTo = nullptr;
    QListWidget *lstPublishTargets = nullptr;
    QTreeWidget *lstTargetSettings = nullptr;
    QToolButton *btnAddPublishTarget = nullptr;
    QToolButton *btnRemovePublishTarget = nullptr;
    QListWidget *lstActivities = nullptr;
    QCheckBox *chkActPublish = nullptr;
    QLabel *lblPublishTranslations = nullptr;
    // Holds the job rows under lblPublishTranslations: more destinations
    // than the tab has room for scroll instead of running off the window.
    QScrollArea *scrPublishTranslations = nullptr;
    QToolButton *btnAddActivity = nullptr;
    QToolButton *btnRemoveActivity = nullptr;
    QLineEdit *txtFocus = nullptr;

    // ---- handlers ----
    void TabPanel1_Change(int value);
    void chkLaunchAtLogin_Action();
    void chkLaunchAtLogin_Open();
    void txtInterval_LostFocus();
    void txtQuality_LostFocus();
    void txtCleanupDays_LostFocus();
    void btnWebSite_Action();
    void popWeekStart_Change();
    void popRoundTo_Change();
    void chkCheckForUpdates_Action();
    void btnCheckNow_Action();
    void chkAppAnalyticsEnabled_Action();
    void btnAddActivity_Action();
    void btnRemoveActivity_Action();
    void lstActivities_Change();
    void chkActPublish_Action();
    void lstPublishTargets_Change();
    void btnAddPublishTarget_Action();
    void btnRemovePublishTarget_Action();
    void lstTargetSettings_DoubleClick();

    // ---- methods ----
    QString ActivitiesToJson();
    void ActivitiesFromJson(const QString &text);
    QString PublishTargetsToJson();
    void PublishTargetsFromJson(const QString &text);
    void SaveActivities();
    void SavePublishTargets();
    void CalculateStorageRequirements();
    void DisplayActivity(const ActivityRef &activity);
    void DisplayTarget(const PublishTargetRef &target);
    void DoAddActivity();
    void DoAddPublishTarget(const QString &proposedName);

    // The records behind the list rows (null outside the list).
    ActivityRef ActivityAt(int row) const;
    PublishTargetRef TargetAt(int row) const;
    ActivityRef SelectedActivity() const;
    PublishTargetRef SelectedTarget() const;
    // Window coordinates of a control of the given tab.
    void Place(QWidget *control, int left, int top, int width, int height);
    // Widens the window so that a control placed later stands inside it.
    void GrowToHold(const QWidget *control);
    // The window has no bar of its own: the application's bar applies.
    MainMenuBar *Menu() const { return m_menu; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    tbPreferences();
    ~tbPreferences() override;

    void CreateControls();
    void CreateSettingsTab();
    void CreatePublishingTab();
    void CreateActivitiesTab();
    // Grows the controls to their texts and the window around them.
    void FitToTexts(int layerTop);
    // The content takes that size; the window holds it and the bar above it.
    void SetContentSize(int width, int height);
    void Event_Open();
    void Event_Close();
    void ShowLayerOf(int tab);
    void Event(const QString &action, const QString &value, const QString &label);
    // The number field check: bounds, store, event, estimate.
    void CheckNumberField(QLineEdit *field, qint64 minimum, qint64 maximum, void (::Engine::*setter)(qint64),
                          qint64 (::Engine::*getter)() const, const QString &action);
    // Runs the check of the field being edited, once, for closing.
    void FinishEditing();
    // A stored list that could not be read whole: kept aside, told once.
    void KeepAside(const QString &key, const QString &what, const QString &text, const QString &reason);
    // Clear-text secrets of the destinations go to the secret store first.
    void MoveSecretsAside();
    // One stored list read into a list control: the row's name, its tag and
    // the dictionary that takes the element's members object.
    struct ListRecord {
        QString Name;
        QVariant Tag;
        DictionaryRef Members;
    };
    using ReadElement = std::function<ListRecord(const JSONItem &element, bool &malformed)>;
    void ReadList(const QString &text, QListWidget *list, const QString &asideKey, const QString &what,
                  const QString &membersName, const ReadElement &read);
    static void SortList(QListWidget *list);
    static tbBundleManager *Bundles();

    MainMenuBar *m_menu = nullptr;
    bool m_closed = false;
    bool m_finishingEdit = false;
    static QPointer<tbPreferences> s_instance;
};
