#pragma once

#include "platform/Date.h"
#include "platform/Dictionary.h"
#include "platform/RecordSet.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class EntryPublishRun;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;

// The strip along the bottom of the entry browser: the publish destination,
// "Calculate Durations" and "Publish Now". Built anew for every week shown;
// the window hands it the week's first day and its entries.
class tbEntryBrowserPublish : public QWidget {
    Q_OBJECT
public:
    explicit tbEntryBrowserPublish(QWidget *parent = nullptr);

    static constexpr int kDesignWidth = 878;
    static constexpr int kDesignHeight = 52;

    Date PublishWeekStart;
    RecordSetRef WeekRows;

    QWidget *Rectangle1 = nullptr;
    QComboBox *popPublishTargets = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *btnPublish = nullptr;
    QPushButton *btnCalculate = nullptr;
    QLineEdit *txtNavKeys = nullptr;
    QLineEdit *txtNavKeys1 = nullptr;

    // The destination chosen last in this run of the program (all panels).
    static int lastIndex;
    static QString ManageIntegrationsRow() { return QStringLiteral("Manage Integrations..."); }

    void RefreshPublishTargets();
    void popPublishTargets_Change();
    void btnPublish_Action();
    // Saves each duration it fills on its own, as typed ones are; a week of
    // many entries shows its progress, and Cancel stops it before the next
    // row (those saved stay saved).
    void btnCalculate_Action();
    // Called with the progress dialog before each row, for tests to press
    // its Cancel as a user would.
    static std::function<void(QProgressDialog &)> CalculateWatcher;
    // How long a calculation runs before its progress shows.
    static constexpr int kCalculateProgressAfterMs = 500;
    bool txtNavKeys_KeyDown(const QString &key);
    bool txtNavKeys1_KeyDown(const QString &key);

    // Says which rows still need a duration (and why Calculate left them).
    QLabel *lblDurations = nullptr;

    // "Calculate Durations" while any row's duration is empty, "Publish Now"
    // only with a destination chosen and no published row (one with an
    // activity) still without a duration. Run again whenever a row's
    // duration or activity changes.
    void ApplyDurationRule();
    void SetFillColor(const QColor &color);

    // The publish started last from this panel while it runs, else null.
    EntryPublishRun *ActiveRun() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Layout();
    // A destination whose settings hold a plain http address would send the
    // week and its credentials unencrypted: the user is asked, once per
    // destination and address in a run, before anything goes out. False when
    // the user would rather not publish.
    bool ConfirmPlainHttp(const QString &name, const DictionaryRef &settings);
    QPointer<EntryPublishRun> m_run;
    // Why the last Calculate could not fill a row, by the row's key.
    QMap<QString, QString> m_unfilled;
    // The note in a few words, for a strip too narrow for the row names.
    QString m_durationsShort;
    void FitDurationsNote();
    // The label, pop-up and buttons at the designed width, grown to their
    // texts; they keep their distance from the right and bottom edges.
    void FitToTexts();
    QRect m_fitted[4];
    QSize m_fittedSize{kDesignWidth, kDesignHeight};
};
