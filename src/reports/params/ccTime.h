#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

// A time of day picked by hour and minute, in 12-hour mode (rows "12",
// "1" to "11" and an AM/PM choice) or 24-hour mode (rows "0" to "23"). Every
// SetTime chooses the mode again. NewTime follows every change of a list's
// selection, also the changes SetTime makes, so a handler runs during
// SetTime too.
class ccTime : public QWidget {
    Q_OBJECT
public:
    explicit ccTime(QWidget *parent = nullptr);

    QLabel *Label1() const { return m_label1; }
    QComboBox *pmHour() const { return m_hour; }
    QLabel *Label2() const { return m_label2; }
    QComboBox *pmMinutes() const { return m_minutes; }
    QLabel *lblAMPM() const { return m_lblAMPM; }
    QComboBox *pmAMPM() const { return m_ampm; }
    QLabel *lblTime() const { return m_time; }

    // Tests nothing: an hour or minute without a row leaves that list with
    // no selection.
    void SetTime(qint64 hour, qint64 minute, bool is24Hour);
    // The hour on the 24-hour clock and the minute, from the stored values.
    void GetTime(qint64 &hour, qint64 &minute) const;

    bool bIs24Hour() const { return m_is24Hour; }
    qint64 iHour() const { return m_iHour; }
    qint64 iMinute() const { return m_iMinute; }

signals:
    void NewTime(qint64 hour, qint64 minute);

private:
    void pmHour_Change();
    void pmMinutes_Open();
    void pmMinutes_Change();
    void pmAMPM_Change();
    void pmAMPM_Open();
    void LoadHours();
    void UpdateTime();

    bool m_is24Hour = false;
    qint64 m_iHour = 0;
    qint64 m_iMinute = 0;
    QLabel *m_label1;
    QComboBox *m_hour;
    QLabel *m_label2;
    QComboBox *m_minutes;
    QLabel *m_lblAMPM;
    QComboBox *m_ampm;
    QLabel *m_time;
};
