#pragma once

#include <QImage>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;

// The status item in the system tray: the camera icon, coloured for the light or
// dark appearance, with the status menu. A plain click opens the screenshot
// browser (cause 100); the context click pops up the menu (cause 101).
class EasyStatusItem : public QObject {
    Q_OBJECT
public:
    // The Boolean has no effect.
    EasyStatusItem(QImage icon, QMenu *menu, bool unused);
    ~EasyStatusItem() override;

    // The 45 × 45 icon: transparent, with "CameraBW"'s dark parts as an opaque
    // black shape drawn at (5, 12).
    static QImage MakeIcon();
    // The icon recoloured as a flat silhouette: light grey (220) on a dark
    // appearance, very dark grey (25) otherwise.
    static QImage Recolour(const QImage &icon, bool dark);
    // Dark appearance, judged from the palette's window colour.
    static bool IsDarkMode();

    void SetImage(const QImage &icon);
    QImage Image() const { return m_image; }
    // Takes the item out of the tray.
    void Close();
    // A click on the tray icon: 100 plain click, 101 context click.
    void Action(int cause);

    QSystemTrayIcon &Tray() { return m_tray; }

private:
    QSystemTrayIcon m_tray;
    QImage m_image;
};
