#pragma once

#include <QLabel>
#include <QList>

// A label that is one member of a pane's label array, told apart by the
// member number it was made with (the arrays have gaps: the numbers are the
// designed ones, not positions).
class IndexedLabel : public QLabel {
public:
    IndexedLabel(int index, QWidget *parent) : QLabel(parent), Index(index) {}
    const int Index;

    // The member numbered `index` of `labels`, or nullptr.
    static IndexedLabel *Member(const QList<IndexedLabel *> &labels, int index)
    {
        for (IndexedLabel *label : labels)
            if (label->Index == index)
                return label;
        return nullptr;
    }
};
