#pragma once

#include <QIcon>
#include <QVector>
#include <QWidget>

class QToolButton;

// A row of momentary push segments with icons and no titles, the browser's
// step and play buttons. Every click raises Action with the segment's index.
class NavSegments : public QWidget {
    Q_OBJECT
public:
    explicit NavSegments(QWidget *parent = nullptr);

    // Appends a segment of the given width in points.
    void AppendSegment(const QIcon &icon, int width);
    int SegmentCount() const { return int(m_segments.size()); }
    void SetIcon(int index, const QIcon &icon);
    QIcon Icon(int index) const;
    // The icon's name as last set through SetIconNamed (for the browser's
    // appearance switch).
    QString IconName(int index) const;
    void SetIconNamed(int index, const QString &name);
    void SetToolTip(int index, const QString &text);
    QString ToolTip(int index) const;
    // The segment's own button (for tests and accessibility).
    QToolButton *Segment(int index) const { return m_segments.value(index); }
    void SizeToFit();
    // As a click on the segment.
    void Push(int index);
    // Tab stops at each segment, and Space, Return or Enter pushes the one
    // that has the focus. A click still leaves the focus where it was.
    void TakeTabFocus();

signals:
    void Action(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QToolButton *> m_segments;
    QVector<QString> m_names;
};
