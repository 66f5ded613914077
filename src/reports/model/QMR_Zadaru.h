#pragma once

#include "platform/Variant.h"
#include "reports/model/ModelTypes.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The document model's free operations.
namespace QMR_Zadaru {

// What style sets and metadata accept: nil, Boolean, text (kept as text even
// when it reads as a number) and Color stay as they are; a 32-bit integer
// becomes a 64-bit one; a 64-bit integer or a Double becomes a Double. A
// date, a picture or an object is refused: false, and `result` untouched.
bool CastValue(const Variant &value, Variant &result);

// The value under `key` from the element's own set, else from the innermost
// set of `stack` (outermost first, as the renderers push them) that holds it,
// else `defaultValue` exactly as given. A nil element or stack counts as
// holding nothing; a nil entry reached in the stack raises
// NilObjectException.
Variant ResolveStyle(const StyleSetRef &element, const QString &key, const Variant &defaultValue,
                     const std::vector<StyleSetRef> *stack);

// One page through the interfaces, as the page viewer draws it: BeginPage,
// the page's items in drawing order, EndPage. A nil renderer or a nil page
// raises NilObjectException before any renderer call; a page that holds no
// items (no IContainer) raises IllegalCastException.
void Render(const std::shared_ptr<IPage> &page, IRenderer *renderer, const View &view);

// Every item whose box holds the page point, down through groups, each before
// the items inside it. NilObjectException for a nil page, IllegalCastException
// for one that holds no items.
ItemList ItemsAtPoint(const std::shared_ptr<IPage> &page, double x, double y);
// Appends `item` and, for a group, its children under the moved point, when
// the item's box holds the point.
void FindItemsAtPoint(const ItemRef &item, double x, double y, ItemList *result);

// Text bytes that carry no encoding, read as UTF-8 (a broken sequence
// becomes U+FFFD).
QString BuildEncoding(const QByteArray &utf8);
// A text that is already decoded comes back unchanged (a temporary one
// handed on as it is, without a count taken and dropped).
QString BuildEncoding(const QString &text);
QString BuildEncoding(QString &&text);

// The picture scaled, proportions kept, so that it fits the box: one side
// meets the box, the other is cut toward zero; a small picture is enlarged.
// NilObjectException for a null picture. A result side below 1 or above
// 32,767, or a result over 2^26 pixels, gives a null picture (logged once per
// picture and box): callers skip it.
QImage ResizeImageToFit(const QImage &picture, qint64 maxWidth, qint64 maxHeight);
// The size ResizeImageToFit gives, without making the copy; nothing where it
// gives a null picture. NilObjectException for a null picture.
std::optional<QSize> FittedSize(const QImage &picture, qint64 maxWidth, qint64 maxHeight);

}  // namespace QMR_Zadaru
