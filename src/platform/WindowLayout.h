#pragma once

#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps controls at their distances from the edges of their container as the
// container resizes, the way the controls of a designed window were locked
// to its edges: a control locked left and right stretches with the width,
// one locked right only moves with the right edge, and the same for top and
// bottom (locked to neither edge of an axis: it keeps its place on that axis).
// Distances are measured from the controls' current positions when they are
// locked, so lock after placing them at the designed size.
class WindowLayout : public QObject {
public:
    explicit WindowLayout(QObject *parent = nullptr);

    void Lock(QWidget *control, bool left, bool top, bool right, bool bottom);
    // Measures the control's distances again from where it stands now.
    void Remeasure(QWidget *control);
    // Places every locked control for its container's current size (also done
    // on every resize of a container).
    void Apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        bool left, top, right, bottom;
        QMargins distances;  // from the container's edges
        QSize size;          // the size when measured
    };
    void measure(Entry &entry);
    void place(const Entry &entry);

    QList<Entry> m_entries;
};
