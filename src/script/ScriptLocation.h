#pragma once

// Where a compiler error or warning lies in the source: both counted from 1,
// the column in characters of its line.
struct ScriptLocation {
    int Line = 0;
    int Column = 0;
};
