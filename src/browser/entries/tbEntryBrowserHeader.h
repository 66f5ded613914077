#pragma once

#include <QWidget>

class QLabel;

// The bar of column titles over the entry browser's rows: activity, entry,
// date, start, duration and the screenshot button. It does not scroll with the
// rows; the window sets its background through Rectangle1.
class tbEntryBrowserHeader : public QWidget {
    Q_OBJECT
public:
    explicit tbEntryBrowserHeader(QWidget *parent = nullptr);

    // The designed size; wider or narrower, "Entry" takes the difference and
    // the titles to its right keep their distance from the right edge.
    static constexpr int kDesignWidth = 1060;
    static constexpr int kDesignHeight = 54;

    QWidget *Rectangle1 = nullptr;
    QLabel *Label2 = nullptr;  // "Activity"
    QLabel *Label3 = nullptr;  // "Entry"
    QLabel *Label4 = nullptr;  // "Start"
    QLabel *Label5 = nullptr;  // "Duration"
    QLabel *Label6 = nullptr;  // "Date"
    QLabel *Label7 = nullptr;  // "Screenshot"

    void SetFillColor(const QColor &color);
    // Where a larger font grew the titles, they stand over the rows' columns
    // (lefts in the header's coordinates) instead of at their designed places.
    void AlignTo(const QList<int> &columnLefts);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Layout();
    // The titles' places at the designed width, grown to their texts.
    QRect m_fitted[6];
    int m_fittedWidth = kDesignWidth;
};
