#pragma once

#include <QWidget>
#include <vector>

class itrDynamicRows;

// The tall inner pane of the parameter list: the rows stacked top to bottom
// with no gap, its height their total. It is created 100 high and only
// stacking changes its height; the list moves it to scroll.
class ccScroller : public QWidget {
    Q_OBJECT
public:
    explicit ccScroller(QWidget *parent = nullptr);

    // Embeds the row at left 20, 40 narrower than the pane, at the row's own
    // height, below the others. A row that is no widget (or none) is refused
    // with an IllegalCastException before anything changes.
    void AppendRow(itrDynamicRows *row);
    // Hides and closes every row, last first; the pane is then 0 high.
    void DeleteAllRows();
    void Save();
    // Asks the rows top to bottom and stops at the first that refuses.
    bool Validate();

    const std::vector<itrDynamicRows *> &Rows() const { return aroRows; }

signals:
    void ListResized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AdjustRows();

    std::vector<itrDynamicRows *> aroRows;
};
