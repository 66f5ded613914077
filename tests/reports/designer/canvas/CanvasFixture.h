/*
 * Puts a canvas into a window with two scroll bars and translates page and band positions into
 * control pixels, so that tests can work it through Qt events. A test adds bands and items, calls
 * paint() to bring the page offsets up to date, computes points with pixel() or inBand(), and
 * sends them with gesture() or the single mouse helpers. What the canvas reports back lands in the
 * counters and last-value fields. The window owns the canvas and the bars, so they live and die
 * together.
 */
#pragma once

#include "reports/definition/StyleTableFixture.h"

#include "platform/DialogRecorder.h"
#include "reports/definition/PrintKitStyles.h"
#include "reports/definition/bands/PrintBand.h"
#include "reports/definition/items/PrintField.h"
#include "reports/definition/items/PrintLine.h"
#include "reports/definition/items/PrintRect.h"
#include "reports/definition/items/PrintText.h"
#include "reports/designer/canvas/DesignCanvasWidget.h"
#include "reports/designer/canvas/SCScrollBar.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

// A design canvas in a window beside its two bars, on a letter page, with
// the events it raises counted, and real mouse and key events sent to it.
class CanvasFixture : public StyleTableFixture {
protected:
    void SetUp() override
    {
        StyleTableFixture::SetUp();
        DEZ_PrintKit::DictStyles::Store(QStringLiteral("DefaultStyle"), DEZ_PrintKit::DefaultStyle());
        window = std::make_unique<QWidget>();
        window->resize(820, 600);
        // The bars and the canvas are children of the window, which deletes them; nothing here may
        // delete them separately.
        auto *h = new SCScrollBar(Qt::Horizontal, window.get());
        h->setObjectName(QStringLiteral("HScroll"));
        auto *v = new SCScrollBar(Qt::Vertical, window.get());
        v->setObjectName(QStringLiteral("VScroll"));
        canvas = new DEZ_PrintKit::DesignCanvasWidget(window.get());
        canvas->setObjectName(QStringLiteral("Designer"));
        // The canvas is told about its bars by object name only, so these strings must equal the
        // names set above, and they are in place before OpenControl runs.
        canvas->HScrollBarName = QStringLiteral("HScroll");
        canvas->VScrollBarName = QStringLiteral("VScroll");
        canvas->setGeometry(0, 0, 801, 560);
        canvas->OpenControl();
        canvas->SelectionChanged = [this](const DEZ_PrintKit::PrintItemList &items) {
            ++selectionChanges;
            lastSelection = items;
        };
        canvas->UndoChanged = [this] { ++undoChanges; };
        canvas->BandObjectsUpdated = [this](const DEZ_PrintKit::PrintBandRef &band) {
            ++bandUpdates;
            lastUpdatedBand = band;
        };
        canvas->Reset(612, 792, 36, 36, 18, 18);
        // Selection events from the set-up do not count; the other two counters are not zeroed
        // here.
        selectionChanges = 0;
    }

    void TearDown() override
    {
        // Destroys the canvas too, so the raw canvas pointer must not be used after this.
        window.reset();
        StyleTableFixture::TearDown();
    }

    // Adds a band and restacks at once. With a top margin of 18, heights 40, 100 and 30 give tops
    // 18, 58 and 158. The left edge is right only after a paint.
    DEZ_PrintKit::PrintBandRef band(const QString &type, double height)
    {
        auto b = std::make_shared<DEZ_PrintKit::PrintBand>(canvas);
        b->BandType = type;
        b->Height = height;
        // Later bands lie lower until the next paint stacks them.
        b->SetTop(canvas->aroBands.empty() ? 0 : canvas->aroBands.back()->Bottom() + 1);
        canvas->aroBands.push_back(b);
        canvas->AdjustBands();
        return b;
    }

    // Makes a rectangle unless another kind is named. The position is relative to the band, and no
    // uid is set.
    template <typename Kind = DEZ_PrintKit::PrintRect>
    std::shared_ptr<Kind> item(const DEZ_PrintKit::PrintBandRef &holder, double left, double top, double width,
                               double height)
    {
        auto made = std::make_shared<Kind>(canvas);
        made->Left = left;
        made->SetTop(top);
        made->Width = width;
        made->Height = height;
        holder->AppendItem(made);
        return made;
    }

    // The control pixel of a page point (the page offsets of the last paint).
    QPoint pixel(int pageX, int pageY) const
    {
        // Adds scroll origin and page offset to the page point. Without a paint() beforehand the
        // offsets are out of date and the event lands elsewhere.
        return QPoint(pageX + canvas->xOrigin + canvas->iPageXOffset, pageY + canvas->yOrigin + canvas->iPageYOffset);
    }
    // The control pixel of a point inside a band.
    QPoint inBand(const DEZ_PrintKit::PrintBandRef &b, int x, int y) const
    {
        // On screen each band is followed by a title strip 10 high that Top() leaves out, so a
        // band is shifted by 10 for each band above it. For a band with Index 1 and top 58, y 50
        // becomes page y 58 + 10 + 50 = 118.
        return pixel(int(b->Left) + x, int(b->Top()) + int(b->Index) * 10 + y);
    }

    // Draws into an image, so the window need not be shown. Tests call it for its side effect on
    // the offsets as well as for the pixels.
    QImage paint()
    {
        QImage image(canvas->size(), QImage::Format_RGB32);
        canvas->render(&image);
        return image;
    }

    // As in Qt, button is the one that caused the event and buttons are those held after it: a
    // move has no causing button, and a release no longer holds the left one. sendEvent returns
    // after the canvas has handled the event.
    void send(QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button, buttons, modifiers);
        QApplication::sendEvent(canvas, &event);
    }
    void move(const QPoint &at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, m);
    }
    // The canvas acts on what the last move found under the pointer, so call move() to the same
    // point first.
    void press(const QPoint &at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, m);
    }
    void drag(const QPoint &at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, m);
    }
    void release(const QPoint &at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, m);
    }
    // Hover, press, drag through the points, release at the last.
    void gesture(std::initializer_list<QPoint> points, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Needs at least one point. A single point makes a click; three points make a press with
        // two drag steps.
        const QPoint first = *points.begin();
        move(first, m);
        press(first, m);
        QPoint last = first;
        for (auto it = points.begin() + 1; it != points.end(); ++it) {
            drag(*it, m);
            last = *it;
        }
        release(last, m);
    }
    void key(int qtKey, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, m);
        QApplication::sendEvent(canvas, &event);
    }

    QStringList undoNames() const
    {
        QStringList names;
        for (const auto &u : canvas->aroUndo)
            names << u->Action;
        return names;
    }

    std::unique_ptr<QWidget> window;
    DEZ_PrintKit::DesignCanvasWidget *canvas = nullptr;
    int selectionChanges = 0;
    int undoChanges = 0;
    int bandUpdates = 0;
    DEZ_PrintKit::PrintItemList lastSelection;
    DEZ_PrintKit::PrintBandRef lastUpdatedBand;
    DialogRecorder dialogs;
};
