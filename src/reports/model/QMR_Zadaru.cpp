/*
 * Resolves styles, draws a page, finds the items under a point and scales pictures. Drawing and
 * hit-testing both reach a page's items through a cast to IContainer; a group's children are
 * walked here only for hit-testing. FittedSize and ResizeImageToFit share one size computation, so
 * a size that is refused by the first is never drawn by the second. The only state kept between
 * calls is the set of refusals already logged, which a mutex guards.
 */
#include "reports/model/QMR_Zadaru.h"

#include "platform/RuntimeException.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reports/model/GroupItem.h"
#include "reports/model/IContainer.h"
#include "reports/model/IPage.h"
#include "reports/model/IRenderer.h"
#include "reports/model/StyleSet.h"

#include <QPainter>
#include <mutex>
#include <set>
#include <tuple>

namespace QMR_Zadaru {

bool CastValue(const Variant &value, Variant &result)
{
    switch (value.GetType()) {
    case Variant::Type::Nil:
    case Variant::Type::Boolean:
    case Variant::Type::String:
    case Variant::Type::Color: result = value; return true;
    // The conversion is one step per call: casting the result of an Int32 again would turn it into
    // a Double.
    case Variant::Type::Int32: result = Variant(value.Int64Value()); return true;
    case Variant::Type::Int64:
    // A Double holds integers exactly only up to 2^53, so a larger 64-bit value may be rounded.
    case Variant::Type::Double: result = Variant(value.DoubleValue()); return true;
    case Variant::Type::Date:
    case Variant::Type::Picture:
    case Variant::Type::Object: return false;
    }
    return false;
}

Variant ResolveStyle(const StyleSetRef &element, const QString &key, const Variant &defaultValue,
                     const std::vector<StyleSetRef> *stack)
{
    // The pointer is tested, not the value, so an entry that is found wins even if it holds nil.
    if (element)
        if (const Variant *own = element->find(key))
            return *own;
    if (!stack)
        return defaultValue;
    // Walks from the back, where the innermost set lies. A nil entry further out than the set
    // holding the key is not reached and raises nothing.
    for (auto it = stack->rbegin(); it != stack->rend(); ++it) {
        if (!*it)
            throw NilObjectException();
        if (const Variant *kept = (*it)->find(key))
            return *kept;
    }
    return defaultValue;
}

void Render(const std::shared_ptr<IPage> &page, IRenderer *renderer, const View &view)
{
    if (!renderer)
        throw NilObjectException();
    // Tested before BeginPage: every renderer would take the nil page apart.
    if (!page)
        throw NilObjectException();
    const auto *container = dynamic_cast<const IContainer *>(page.get());
    if (!container)
        throw IllegalCastException();
    renderer->BeginPage(*page, view);
    for (const ItemRef &item : container->Items()) {
        // A nil item stops the page here, after the items before it were drawn and without
        // EndPage.
        if (!item)
            throw NilObjectException();
        item->Render(renderer, view);
    }
    renderer->EndPage(*page, view);
}

ItemList ItemsAtPoint(const std::shared_ptr<IPage> &page, double x, double y)
{
    if (!page)
        throw NilObjectException();
    const auto *container = dynamic_cast<const IContainer *>(page.get());
    if (!container)
        throw IllegalCastException();
    ItemList result;
    for (const ItemRef &item : container->Items())
        FindItemsAtPoint(item, x, y, &result);
    return result;
}

void FindItemsAtPoint(const ItemRef &item, double x, double y, ItemList *result)
{
    if (!item)
        throw NilObjectException();
    // The box is tested before the list, so a nil list raises only on a hit. A child that reaches
    // outside its group's box is not found there, because the group has already returned.
    if (!item->ContainsPoint(x, y))
        return;
    if (!result)
        throw NilObjectException();
    result->push_back(item);
    // Children are placed relative to the group's corner: with a group at (100, 50), the page
    // point (130, 70) is tested against them as (30, 20).
    if (const auto *group = dynamic_cast<const GroupItem *>(item.get()))
        for (const ItemRef &child : group->Items())
            FindItemsAtPoint(child, x - group->Left(), y - group->Top(), result);
}

QString BuildEncoding(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8);
}

QString BuildEncoding(const QString &text)
{
    return text;
}

QString BuildEncoding(QString &&text)
{
    return std::move(text);
}

namespace {

// Qt's raster engine refuses a side beyond this.
constexpr double kLargestSide = 32767;
// 256 MB at four bytes a pixel; an A4 page at 300 dpi is 8.7 million pixels.
constexpr double kLargestArea = double(1 << 26);

// One line per picture and box, however often a page is drawn.
void logRefusedOnce(const QImage &picture, qint64 maxWidth, qint64 maxHeight, double width, double height)
{
    static std::mutex mutex;
    // Copies of a QImage share their cache key until one is changed, so a picture passed around by
    // value still counts as one.
    static std::set<std::tuple<qint64, qint64, qint64>> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Bounded: a long session of distinct refusals starts the set afresh.
        if (logged.size() >= 4096)
            logged.clear();
        // The insert is also the test: it reports false when this picture and box are already in
        // the set. The lock ends with this block, so the log is written without holding it.
        if (!logged.emplace(picture.cacheKey(), maxWidth, maxHeight).second)
            return;
    }
    SystemLog::Write(QStringLiteral("ResizeImageToFit: a %1 x %2 picture fitted to %3 x %4 gives %5 x %6; not drawn")
                         .arg(picture.width())
                         .arg(picture.height())
                         .arg(maxWidth)
                         .arg(maxHeight)
                         .arg(NumberText(width), NumberText(height)));
}

}  // namespace

namespace {

// The computed sides are kept even when refused, since the log line shows them; size is set only
// for a result within the limits.
struct Fit {
    double width = 0;
    double height = 0;
    std::optional<QSize> size;
};

Fit fitOf(const QImage &picture, qint64 maxWidth, qint64 maxHeight)
{
    if (picture.isNull())
        throw NilObjectException();
    const double w = picture.width();
    const double h = picture.height();
    const double byHeight = double(maxHeight) / h;
    const double byWidth = double(maxWidth) / w;
    // The smaller ratio keeps both sides inside the box. An 800 x 600 picture in a 400 x 400 box
    // has 0.667 by height and 0.5 by width, which gives 400 x 300.
    const double r = byHeight < byWidth ? byHeight : byWidth;
    Fit fit;
    fit.width = w * r;
    fit.height = h * r;
    // Tested positively so that NaN (a zero side over a zero box) is refused.
    const bool sane = fit.width >= 1 && fit.width <= kLargestSide && fit.height >= 1 && fit.height <= kLargestSide;
    const std::optional<qint32> newWidth = sane ? TryToInt32(fit.width) : std::nullopt;
    const std::optional<qint32> newHeight = sane ? TryToInt32(fit.height) : std::nullopt;
    // Two acceptable sides can still make too large an area: 10,000 x 10,000 is 100 million
    // pixels, over the limit of 67,108,864.
    if (newWidth && newHeight && double(*newWidth) * double(*newHeight) <= kLargestArea)
        fit.size = QSize(*newWidth, *newHeight);
    return fit;
}

}  // namespace

std::optional<QSize> FittedSize(const QImage &picture, qint64 maxWidth, qint64 maxHeight)
{
    return fitOf(picture, maxWidth, maxHeight).size;
}

QImage ResizeImageToFit(const QImage &picture, qint64 maxWidth, qint64 maxHeight)
{
    const Fit fit = fitOf(picture, maxWidth, maxHeight);
    QImage fitted;
    if (fit.size)
        fitted = QImage(*fit.size, QImage::Format_ARGB32_Premultiplied);
    // Null either because the size was refused or because QImage could not allocate the pixels;
    // both are logged and answered alike.
    if (fitted.isNull()) {
        logRefusedOnce(picture, maxWidth, maxHeight, fit.width, fit.height);
        return QImage();
    }
    // A new QImage has undefined pixels, which would show through wherever the picture is
    // transparent.
    fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(*fit.size)), picture, QRectF(picture.rect()));
    painter.end();
    return fitted;
}

}  // namespace QMR_Zadaru
