#pragma once

#include <functional>

// The windows that the status menu and the application object open but that
// other parts of the system build. src/app/main.cpp fills each entry with the
// real window's accessor; until then each holds a stand-in (StandIns.h).
// Core's own windows (log, About) are reached directly.
struct WindowAccessors {
    std::function<void()> ShowBrowser;              // status menu 103, tray click
    std::function<void()> ShowEntryBrowser;         // status menu 111
    std::function<void()> NewReportsWindow;         // status menu 113: one more window each time
    // Status menu 102 passes PreferencesKeepTab; the browsers pass the tab to
    // select (1 "Entry Publishing", 2 "Activities").
    std::function<void(int tab)> ShowPreferences;
    static constexpr int PreferencesKeepTab = -1;
    std::function<void()> BrowserAppearanceChanged; // only called while "tbBrowser" is open
    std::function<void()> PreferencesAppearanceChanged; // only while "tbPreferences" is open
};
