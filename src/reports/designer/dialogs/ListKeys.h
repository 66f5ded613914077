#pragma once

class QKeyEvent;
class QTreeWidget;

// The keys of the designer dialogs' pick lists, where a double-click adds a
// row's field (or removes a chosen one) and Return is the dialog's OK: Space
// or Insert adds, Delete or Backspace removes.
class ListKeys {
public:
    enum Command { None, Add, Remove };

    // The command of a key press; None for any other key, and for these keys
    // with Ctrl, Alt or Meta held.
    static Command Of(const QKeyEvent &key);
    // Selects the row the keyboard is on, as the click of a double-click
    // selects the row under the pointer; a list with no such row is left as
    // it is.
    static void SelectCurrent(QTreeWidget &list);
};
