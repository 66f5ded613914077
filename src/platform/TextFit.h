#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// Sizes controls that stand at designed places to their texts, so that a
// larger desktop font never cuts a label, a button, a field or a pop-up.
// The designed places and sizes stay the minimums: at the font they were
// designed for nothing moves. A control that needs more room grows (a
// right-aligned label to the left while there is room, everything else to the
// right and down); what stands to its right in the same row moves right, and
// what stands below moves down, rows keeping together.
class TextFit {
public:
    struct Placed {
        QWidget *control = nullptr;
        QRect rect;  // designed place; Fit puts the fitted place here
    };

    // The size the control needs to show its whole text in its font and style,
    // or an invalid size for a control without text. A word-wrapped label
    // needs the height of its text at its present width.
    static QSize Needed(const QWidget *control);

    // The widest text a field or pop-up has to show besides its own (a
    // number field's largest value, the longest row a pop-up can be given).
    static void SetSample(QWidget *control, const QString &sample);

    // Grows and moves the places (in one coordinate system) so that every
    // control's text fits; nothing passes left of leftLimit. Returns how much
    // wider and taller the area that holds them has to become.
    static QSize Fit(QList<Placed> &items, int leftLimit = 0);

    // Fit for controls at their present geometry (siblings), applied to them.
    static QSize FitInPlace(const QList<QWidget *> &controls, int leftLimit = 0);
};
