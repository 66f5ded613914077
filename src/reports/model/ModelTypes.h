#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

// Forward declarations and the reference types of the report document model.
// Elements, style sets and metadata are shared objects: a document keeps its
// pages alive, a page or group its items, and copies of an item share its
// style set and metadata.
namespace QMR_Zadaru {

class Base;
class BarcodeItem;
class Document;
class GroupItem;
class IContainer;
class IMetadata;
class INameLookup;
class IPage;
class IPlaced;
class IRenderer;
class ImageItem;
class Item;
class ItemArray;
class LineItem;
class MetadataArray;
class OvalItem;
class Page;
class Path;
class Rect;
class RectItem;
class RoundRectItem;
class StyleSet;
class TextItem;
class View;

using ItemRef = std::shared_ptr<Item>;
using ItemList = std::vector<ItemRef>;
using StyleSetRef = std::shared_ptr<StyleSet>;
using PageRef = std::shared_ptr<Page>;

}  // namespace QMR_Zadaru
