#pragma once

#include <QIcon>
#include <QString>

// The browser's 14-point navigation icons, drawn from shapes: "back_14",
// "back_14_faster", "back_14_fastest", "play_14", "pause_14", "next_14",
// "next_14_faster", "next_14_fastest", each also with "_white" for the dark
// appearance. An unknown name gives a null icon.
class NavIcons {
public:
    static QIcon Icon(const QString &name);
    // True while the system shows the dark appearance.
    static bool IsDarkMode();
};
