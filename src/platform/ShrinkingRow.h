#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// A row of controls of a designed window: those of the left group keep
// their places at the left edge, those of the right group move with the right
// edge. Where the container is narrower than the designed row needs to keep
// the groups apart, the push buttons give up the room their captions do not
// need, each in proportion to what it can spare, and the row closes up with
// its designed gaps, so that no control covers another. At and above that
// width the row stands exactly as designed.
class ShrinkingRow : public QObject {
public:
    // groupGap: the least room kept between the two groups.
    ShrinkingRow(QWidget *container, int groupGap);

    // Controls of the container at their designed places, measured now, so
    // add them at the designed size of the container. A push button can give
    // up what its caption does not need, any other control what is above
    // least (by default nothing).
    void AddLeft(QWidget *control, int least = -1);
    void AddRight(QWidget *control, int least = -1);

    // The narrowest container in which no control covers another.
    int MinimumWidth() const;
    // Places the row for the container's width (also done on every resize).
    void Apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        int x;      // designed left
        int width;  // designed width
        int least;  // the width its text needs, not more than the designed one
    };
    Entry measure(QWidget *control, int least) const;
    int naturalWidth() const;
    int spare() const;

    QWidget *m_container;
    int m_groupGap;
    int m_designedWidth;
    QList<Entry> m_left, m_right;
};
