/*
 * Converts colours between the stored texts, a packed 32-bit number and QColor. Parsing gathers
 * the hex digits into one number and cuts it into bytes by shifts, in an order that depends on the
 * prefix; writing turns one channel at a time into two digits. The alpha byte passes unchanged
 * through texts and integers and is inverted at the QColor boundary.
 */
#include "platform/Color.h"

namespace {

QString hex2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

// Parses exactly `count` hex digits; false on any other character.
bool parseHex(QStringView digits, quint32 &out)
{
    quint32 v = 0;
    for (QChar c : digits) {
        int d;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            d = u - u'A' + 10;
        else
            return false;
        // Four bits a digit, so eight digits fill v exactly. Callers check the length first, since
        // a longer run would push the leading digits out.
        v = (v << 4) | quint32(d);
    }
    out = v;
    return true;
}

}  // namespace

QColor Color::ToQColor() const
{
    return QColor(m_red, m_green, m_blue, 255 - m_alpha);
}

Color Color::FromQColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return Color(rgb.red(), rgb.green(), rgb.blue(), 255 - rgb.alpha());
}

quint32 Color::ToInteger() const
{
    return (quint32(m_alpha) << 24) | (quint32(m_red) << 16) | (quint32(m_green) << 8) | quint32(m_blue);
}

Color Color::FromInteger(quint32 v)
{
    return Color(int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff), int((v >> 24) & 0xff));
}

QString Color::ToCText() const
{
    return QStringLiteral("&c") + hex2(m_red) + hex2(m_green) + hex2(m_blue) + hex2(m_alpha);
}

QString Color::ToHText() const
{
    return QStringLiteral("&h") + hex2(m_alpha) + hex2(m_red) + hex2(m_green) + hex2(m_blue);
}

QString Color::ToHexText() const
{
    return hex2(m_red) + hex2(m_green) + hex2(m_blue);
}

std::optional<Color> Color::FromText(const QString &text)
{
    const QString t = text.trimmed();
    quint32 v = 0;
    auto rgb = [](quint32 x, int alpha) {
        return Color(int((x >> 16) & 0xff), int((x >> 8) & 0xff), int(x & 0xff), alpha);
    };
    if (t.startsWith(QLatin1String("&c"), Qt::CaseInsensitive)) {
        const QStringView d = QStringView(t).mid(2);
        // "&c" puts the transparency last: "&cFF000080" gives v = 0xFF000080, so red is the top
        // byte (255) and the transparency the bottom one (128). FromInteger would take the top
        // byte for the transparency.
        if (d.size() == 8 && parseHex(d, v))
            return Color(int(v >> 24), int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff));
        if (d.size() == 6 && parseHex(d, v))
            return rgb(v, 0);
        return std::nullopt;
    }
    if (t.startsWith(QLatin1String("&h"), Qt::CaseInsensitive)) {
        const QStringView d = QStringView(t).mid(2);
        if (d.size() == 8 && parseHex(d, v))
            return FromInteger(v);
        if (d.size() == 6 && parseHex(d, v))
            return rgb(v, 0);
        return std::nullopt;
    }
    QStringView d(t);
    if (d.startsWith(u'#'))
        d = d.mid(1);
    // Without a "&" prefix only six digits are taken, so "#FF000080" gives nullopt.
    if (d.size() == 6 && parseHex(d, v))
        return rgb(v, 0);
    return std::nullopt;
}
