#pragma once

#include <QColor>
#include <QString>
#include <optional>

// A colour as the stored files and the drawing code see it: red, green, blue
// and an alpha that counts TRANSPARENCY (0 opaque, 255 invisible), the reverse
// of QColor. Convert with ToQColor/FromQColor at the Qt boundary only.
//
// Three stored text forms exist and each is kept where it is used:
//   "&cRRGGBBAA"  (AA = transparency)
//   "&hAARRGGBB"  (AA = transparency)
//   "RRGGBB"      (opaque)
class Color {
public:
    constexpr Color() = default;
    constexpr Color(int red, int green, int blue, int transparency = 0)
        : m_red(clamp(red)), m_green(clamp(green)), m_blue(clamp(blue)), m_alpha(clamp(transparency)) {}

    int Red() const { return m_red; }
    int Green() const { return m_green; }
    int Blue() const { return m_blue; }
    // Transparency: 0 opaque, 255 invisible.
    int Alpha() const { return m_alpha; }

    void SetRed(int v) { m_red = clamp(v); }
    void SetGreen(int v) { m_green = clamp(v); }
    void SetBlue(int v) { m_blue = clamp(v); }
    void SetAlpha(int transparency) { m_alpha = clamp(transparency); }

    QColor ToQColor() const;
    static Color FromQColor(const QColor &color);

    // The colour as one number &hAARRGGBB (AA = transparency), the framework's
    // integer form of a colour.
    quint32 ToInteger() const;
    static Color FromInteger(quint32 aarrggbb);

    QString ToCText() const;    // "&cRRGGBBAA"
    QString ToHText() const;    // "&hAARRGGBB"
    QString ToHexText() const;  // "RRGGBB" (transparency dropped)

    // Reads any of the three forms (prefixes and hex digits in either case;
    // "&c" and "&h" also take six digits, meaning opaque; "RRGGBB" may carry a
    // leading "#"). Surrounding blanks are ignored. Anything else: nullopt.
    static std::optional<Color> FromText(const QString &text);

    bool operator==(const Color &other) const = default;

private:
    static constexpr int clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_alpha = 0;
};
