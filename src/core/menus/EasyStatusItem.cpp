/*
 * Puts an icon in the system tray and turns clicks on it into engine commands. The constructor
 * recolours the given picture for the palette of that moment, attaches the menu, connects the
 * click signal and shows the tray icon last. A click arrives as an activation reason, becomes a
 * cause number and runs inside the exception guard, so an exception thrown by the command does not
 * escape into Qt's signal delivery.
 */
#include "core/menus/EasyStatusItem.h"

#include "core/app/CoreResources.h"
#include "core/engine/Engine.h"
#include "core/app/UnhandledExceptionRouter.h"
#include "core/app/tbDuzuzaririr.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>

EasyStatusItem::EasyStatusItem(QImage icon, QMenu *menu, bool)
{
    // The shade is settled here once. SetImage does not recolour, so after a palette change the
    // caller has to pass it a freshly recoloured picture.
    SetImage(Recolour(icon, IsDarkMode()));
    // The tray icon does not take ownership of the menu; whoever made it must keep it alive and
    // delete it.
    if (menu)
        m_tray.setContextMenu(menu);
    m_tray.setToolTip(QStringLiteral("Tarrowby Zizazoduvud"));
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Double and middle clicks give 0, which Action ignores.
        const int cause = reason == QSystemTrayIcon::Trigger ? 100 : reason == QSystemTrayIcon::Context ? 101 : 0;
        UnhandledExceptionRouter::Guard([this, cause] { Action(cause); });
    });
    m_tray.show();
}

EasyStatusItem::~EasyStatusItem()
{
    m_tray.hide();
}

QImage EasyStatusItem::MakeIcon()
{
    // The glyph's dark pixels become opaque, its light pixels transparent.
    const QImage glyph = CoreResources::CameraBW().convertToFormat(QImage::Format_ARGB32);
    QImage icon(45, 45, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The offsets clip the glyph to 40 columns and 33 rows, so a larger one never writes outside
    // the icon.
    for (int y = 0; y < glyph.height() && y + 12 < 45; ++y) {
        for (int x = 0; x < glyph.width() && x + 5 < 45; ++x) {
            // Black (0) gives alpha 255, white (255) gives 0, and a grey of 100 gives 155, which
            // keeps soft edges soft.
            const int alpha = 255 - qGray(glyph.pixel(x, y));
            icon.setPixel(x + 5, y + 12, qRgba(0, 0, 0, alpha));
        }
    }
    return icon;
}

QImage EasyStatusItem::Recolour(const QImage &icon, bool dark)
{
    const int grey = dark ? 220 : 25;
    QImage result = icon.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            result.setPixel(x, y, qRgba(grey, grey, grey, qAlpha(result.pixel(x, y))));
    return result;
}

bool EasyStatusItem::IsDarkMode()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void EasyStatusItem::SetImage(const QImage &icon)
{
    m_image = icon;
    m_tray.setIcon(QIcon(QPixmap::fromImage(icon)));
}

void EasyStatusItem::Close()
{
    m_tray.hide();
}

void EasyStatusItem::Action(int cause)
{
    Engine *engine = App().Engine.get();
    if (!engine)
        return;
    // The context click's menu is the tray's own (its rows run their commands).
    if (cause == 100)
        engine->DoMenuItem(103);
}
