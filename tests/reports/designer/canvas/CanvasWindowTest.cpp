// The canvas as a real window on the X server: drawn beside its bars (a
// screenshot is left for a person to look at), scrolled by its bar, and a
// style preview chosen from a real pop-up menu.

#include "CanvasFixture.h"
#include "reports/designer/DesignerWindows.h"

#include "reports/designer/controls/PopUpMenu.h"

#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

using namespace DEZ_PrintKit;
using namespace DesignerWindows;

class CanvasWindowTest : public CanvasFixture {};

TEST_F(CanvasWindowTest, TheCanvasDrawsItsPageInAWindowAndItsBarScrollsIt)
{
    auto *h = window->findChild<SCScrollBar *>(QStringLiteral("HScroll"));
    auto *v = window->findChild<SCScrollBar *>(QStringLiteral("VScroll"));
    window->resize(700, 500);
    canvas->setGeometry(0, 0, 680, 480);
    h->setGeometry(0, 480, 680, 20);
    v->setGeometry(680, 0, 20, 480);
    v->setSingleStep(1);
    v->setPageStep(20);

    const PrintBandRef header = band(QStringLiteral("Header"), 40);
    const PrintBandRef body = band(QStringLiteral("Body"), 120);
    const PrintBandRef footer = band(QStringLiteral("Footer"), 30);
    auto title = item<PrintText>(header, 10, 10, 200, 20);
    title->Data = QStringLiteral("Time entries");
    auto field = item<PrintField>(body, 10, 10, 120, 14);
    field->Data = QStringLiteral("entries.duration");
    auto box = item(body, 200, 40, 80, 50);
    box->Selected = true;
    item<PrintLine>(footer, 0, 5, 400, 0);
    canvas->Reset(612, 792, 36, 36, 18, 18);

    window->show();
    ASSERT_TRUE(WaitForExposed(window.get()));
    Settle();
    Screenshot(window.get(), QStringLiteral("design-canvas"));

    const QImage shown = window->grab().toImage();
    // The page sits 20 below the top, its margin frame in light blue, the
    // selected rectangle's handles in the body.
    EXPECT_EQ(shown.pixelColor(canvas->iPageXOffset, 25).rgb(), qRgb(0, 0, 0));
    EXPECT_EQ(v->maximum(), 792 - 480);

    v->setValue(100);
    EXPECT_EQ(canvas->yOrigin, -100);
    Settle();
    const QImage scrolled = window->grab().toImage();
    EXPECT_NE(scrolled, shown);
    // The page's top edge has left the view.
    EXPECT_NE(scrolled.pixelColor(canvas->iPageXOffset + 5, 20).rgb(), qRgb(0, 0, 0));
}

TEST_F(CanvasWindowTest, AStylePreviewInAPopUpMenuIsChosenByClickingIt)
{
    window->show();
    ASSERT_TRUE(WaitForExposed(window.get()));
    QImage preview(60, 16, QImage::Format_RGB32);
    preview.fill(qRgb(200, 220, 255));
    auto root = MenuItem::New(QString());
    auto styles = MenuItem::New(QStringLiteral("Styles"));
    root->Append(MenuItem::New(QStringLiteral("Duplicate")));
    root->Append(styles);
    auto first = MenuItem::New(QString(), Variant(QStringLiteral("Title")));
    first->Icon = preview;
    auto second = MenuItem::New(QString(), Variant(QStringLiteral("Body")));
    second->Icon = preview;
    styles->Append(first);
    styles->Append(second);

    QSize shownSize;
    QTimer::singleShot(0, [&] {
        ScopeGuard closeAll([] {
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QList<QLabel *> rows = menu->findChildren<QLabel *>();
        // The submenu holds the rows; find the second preview.
        QMenu *sub = nullptr;
        for (QAction *action : menu->actions())
            if (action->menu())
                sub = action->menu();
        ASSERT_NE(sub, nullptr);
        rows = sub->findChildren<QLabel *>();
        ASSERT_EQ(rows.size(), 2);
        sub->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
        Settle();
        shownSize = rows[1]->pixmap().size();
        QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(rows[1], &click);
        closeAll.Dismiss();
    });
    const MenuItemRef chosen = PopUpMenu(root, canvas->mapToGlobal(QPoint(100, 100)), canvas);
    EXPECT_EQ(chosen, second);
    EXPECT_EQ(shownSize, QSize(60, 16));
}

}  // namespace
