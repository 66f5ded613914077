#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

// A row of segments of which exactly one is selected. A click on a segment
// raises Action with its index; selecting by code raises it too (as the
// framework's control does), so handlers guard against their own changes.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    void AddSegment(const QString &title, int width, bool selected);
    // Sizes the control to its segments.
    void SizeToFit();
    int SegmentCount() const;
    QString SegmentTitle(int index) const;
    // The selected segment, -1 when none.
    int SelectedSegment() const;
    void SetSelectedSegment(int index);
    // A disabled segment takes no clicks; selecting it by code still works.
    void SetSegmentEnabled(int index, bool enabled);
    bool SegmentEnabled(int index) const;

signals:
    void Action(int segment);

private:
    QButtonGroup *m_group;
    QHBoxLayout *m_row;
};
