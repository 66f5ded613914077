#pragma once

#include "settings/Activity.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;
class tbBundle;
class tbBundleThread;
class tbPreferences;

// One destination's job for the activity shown on the Activities tab: a text
// field, or, when the destination's bundle lists jobs ("entry:listJobs"), a
// pop-up filled from that hook's output. The list is fetched on a bundle
// thread under the progress window, or taken from the bundle's cache; the
// row's timer fills the pop-up when the run has ended.
class tbPublishTranslation : public QWidget {
    Q_OBJECT
public:
    explicit tbPublishTranslation(tbPreferences *owner, QWidget *parent);
    ~tbPublishTranslation() override;

    ActivityRef Activity;
    std::shared_ptr<tbBundleThread> BundleThread;
    bool Loading = false;
    QString PublishTargetBundle;
    QString PublishTargetName;
    QString Value;

    QLabel *lblLabel = nullptr;
    QLineEdit *txtValue = nullptr;
    QComboBox *popMenu = nullptr;
    QTimer *tJobListTimer = nullptr;

    void Load();
    void SaveValue(const QString &text);
    void tJobListTimer_Action();
    // Saves the text field when it holds the focus (as its focus loss
    // would), before the row goes away.
    void FinishEditing();
    // The translation key: destination name + ":" + bundle name.
    QString Key() const { return PublishTargetName + QLatin1Char(':') + PublishTargetBundle; }
    // The row's least size at its font: the label, the field or pop-up whole.
    QSize Needed() const;
    // A row whose destination cannot be served: nothing to fetch or store.
    bool Inert() const { return m_inert; }
    // Waiting for its bundle to be free before it fetches.
    bool Waiting() const { return m_waiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StartFetch();
    void MakeInert();
    void Fill(const QString &result);
    // A job list of this bundle still to come from a row's run.
    static bool FetchUnderWay(const tbBundle *bundle);

    QPointer<tbPreferences> m_owner;
    bool m_inert = false;
    bool m_waiting = false;
};
