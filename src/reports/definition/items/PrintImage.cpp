/*
 * Shows a library picture inside an item's box, either stretched to fill it or fitted with its
 * proportions kept. Only the picture's name is saved; Draw looks the picture up anew on each paint
 * and leaves it in Image. The selection marks or boundary frame are painted last, so they lie over
 * the picture.
 */
#include "reports/definition/items/PrintImage.h"

#include "platform/GraphicsSurface.h"
#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/items/ImageLibrary.h"
#include "reports/definition/items/ItemJSON.h"

#include <cmath>

namespace DEZ_PrintKit {

PrintImage::PrintImage(DesignCanvas *canvas) : PrintItem(canvas) {}

PrintImage::PrintImage(const JSONItemRef &json, DesignCanvas *canvas) : PrintItem(canvas)
{
    if (!json)
        throw NilObjectException(QStringLiteral("No item object to read an image from"));
    const JSONItem &j = *json;
    Locked = ItemJSON::ReadBoolean(j, QStringLiteral("Locked"), false);
    Name = ItemJSON::ReadString(j, QStringLiteral("name"));
    Visible = ItemJSON::ReadBoolean(j, QStringLiteral("visible"), true);
    // An absent key means true here, whereas an image made by the canvas constructor starts with
    // false.
    RetainAspectRatio = ItemJSON::ReadBoolean(j, QStringLiteral("RetainAspectRatio"), true);
    SetUID(ItemJSON::ReadString(j, QStringLiteral("uid")));
    ItemJSON::ReadBox(j, *this);
}

void PrintImage::Clone(const PrintItem &other)
{
    PrintItem::Clone(other);
    const auto *image = dynamic_cast<const PrintImage *>(&other);
    if (!image)
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into an image").arg(other.ClassName()));
    Image = image->Image;
    Name = image->Name;
    RetainAspectRatio = image->RetainAspectRatio;
}

PrintItemRef PrintImage::NewOfSameKind(DesignCanvas *canvas) const { return std::make_shared<PrintImage>(canvas); }

JSONItemRef PrintImage::SerializeJSON() const
{
    const JSONItemRef json = JSONItem::NewObject();
    json->SetValue(QStringLiteral("type"), QStringLiteral("image"));
    json->SetValue(QStringLiteral("name"), Name);
    json->SetValue(QStringLiteral("Locked"), Locked);
    json->SetValue(QStringLiteral("visible"), Visible);
    json->SetValue(QStringLiteral("RetainAspectRatio"), RetainAspectRatio);
    json->SetValue(QStringLiteral("uid"), UID());
    ItemJSON::WritePosition(*json, Left, Top(), Width, Height);
    return json;
}

QSize PrintImage::FittedSize(const QSize &picture, int w, int h)
{
    // An empty picture has no proportions, and its zero side would be a divisor below.
    if (picture.width() <= 0 || picture.height() <= 0)
        return QSize(0, 0);
    // The smaller ratio decides, so neither side passes the box. A 400 x 150 picture in a 100 x
    // 100 box has ratios 0.25 and about 0.67; 0.25 gives 100 x 37.5, cut to 100 x 37.
    const double r = std::min(double(w) / picture.width(), double(h) / picture.height());
    const std::optional<qint32> fw = TryToInt32(picture.width() * r);
    const std::optional<qint32> fh = TryToInt32(picture.height() * r);
    if (!fw || !fh)
        throw OutOfBoundsException(QStringLiteral("The fitted picture size is out of range"));
    return QSize(*fw, *fh);
}

void PrintImage::Draw(GraphicsSurface &g, double scale)
{
    const double x = Left * scale;
    const double y = Top() * scale;
    const double w = Width * scale;
    const double h = Height * scale;
    // Resolving on each paint makes a changed Name or library picture show at the next repaint,
    // and replaces whatever Image a copy brought along.
    Image = ImageLibrary::ResolveImage(Name);
    // A name without a picture still marks its box, in plain grey.
    if (Image.isNull()) {
        g.SetForeColor(Color(153, 153, 153).ToQColor());
        g.FillRect(x, y, w, h);
    } else if (!RetainAspectRatio) {
        g.DrawPicture(Image, x, y, w, h, 0, 0, Image.width(), Image.height());
    } else {
        // The picture goes straight into its fitted box: a scaled copy per
        // repaint would cost the box's size in memory each time. A box larger
        // than any page (the inspector takes any number) is fitted as the
        // largest page would be: refused, it failed every paint of the canvas.
        const QSize fitted = FittedSize(Image.size(), DrawnLength(w, "The image width"), DrawnLength(h, "The image height"));
        // A side cut to 0 leaves nothing to draw: a 1000 x 1 picture in a 100 x 100 box fits as
        // 100 x 0. A fitted picture sits at the box's top-left corner, not centred.
        if (fitted.width() >= 1 && fitted.height() >= 1)
            g.DrawPicture(Image, x, y, fitted.width(), fitted.height(), 0, 0, Image.width(), Image.height());
    }
    PrintItem::Draw(g, scale);
}

QStringList PrintImage::PropertyNames() const
{
    return PrintItem::PropertyNames() << QStringLiteral("Name") << QStringLiteral("RetainAspectRatio");
}

// Image can be read by name but is neither listed in PropertyNames nor settable; the way to change
// the picture is through Name.
Variant PrintImage::GetProperty(const QString &name) const
{
    if (TextEquals(name, QStringLiteral("Image")))
        return Image;
    if (TextEquals(name, QStringLiteral("Name")))
        return Name;
    if (TextEquals(name, QStringLiteral("RetainAspectRatio")))
        return RetainAspectRatio;
    return PrintItem::GetProperty(name);
}

bool PrintImage::SetProperty(const QString &name, const Variant &value)
{
    if (TextEquals(name, QStringLiteral("Name")))
        Name = value.StringValue();
    else if (TextEquals(name, QStringLiteral("RetainAspectRatio")))
        RetainAspectRatio = value.BooleanValue();
    else
        return PrintItem::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
