#pragma once

#include <QString>

// A Format pattern read once, for writing many numbers with it: a report's
// JSON writes every Double through one pattern, and reading the pattern and
// building texts for each number was most of the cost of saving a report.
// Format(value) gives exactly what ::Format(value, pattern) gives. Patterns
// of plain digits ("-0.0##", "#.00", "000") take a path that builds the
// text in one buffer; every other pattern goes to ::Format.
class NumberPattern {
public:
    explicit NumberPattern(const QString &pattern);

    QString Format(double value) const;
    // Appends Format(value) to `out`.
    void AppendTo(QString &out, double value) const;

private:
    QString m_pattern;
    bool m_plain = false;
    int m_intZeros = 0;
    int m_fracZeros = 0;
    int m_fracLen = 0;
};
