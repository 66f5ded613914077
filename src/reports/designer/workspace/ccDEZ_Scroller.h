#pragma once

#include <QWidget>

class DEZ_PropertyListCC;
class SCScrollBar;
namespace DEZ_PrintKit {
class DesignCanvasWidget;
}

// The report designer's workspace: the design canvas with its two scroll
// bars (and, beside them, the schema and object tree). It passes the
// canvas's notifications on to the designer container and, once it knows
// the property inspector, keeps the inspector showing the canvas's
// selection.
class ccDEZ_Scroller : public QWidget {
    Q_OBJECT

public:
    explicit ccDEZ_Scroller(QWidget *parent = nullptr);
    ~ccDEZ_Scroller() override;

    // The workspace's design canvas, present for its whole life.
    DEZ_PrintKit::DesignCanvasWidget *Designer() const { return m_Designer; }

    // The inspector the canvas's selection goes to; nullptr until the
    // designer container hands it over.
    DEZ_PropertyListCC *oPropertyList = nullptr;

    // Empties and refills the schema and object tree.
    void LoadObjectList();
    // Re-labels the report rows of the tree, keeping the selected rows.
    void RefreshDesignerObjects();

signals:
    void UndoChanged();
    void MouseCoordinates(int x, int y);
    void BandCoordinates(const QString &bandType, int x, int y);
    void PerformUpdateToolbar();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Designer_SelectionChanged();
    void placeControls();

    DEZ_PrintKit::DesignCanvasWidget *m_Designer = nullptr;
    SCScrollBar *m_HScroll = nullptr;
    SCScrollBar *m_VScroll = nullptr;
};
