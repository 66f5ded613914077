#pragma once

#include "reports/model/BoxItem.h"
#include "reports/model/TextLayout.h"

#include <QImage>

#include <memory>

namespace QMR_Zadaru {

// A box holding one text. It does not draw itself; it measures: while
// AutoAdjustHeight is on, Bounds reports the height of the text wrapped at
// the item's width in its own text style (its own set only, not its
// surroundings), plus 2 points, never less than the stored height.
class TextItem : public BoxItem {
public:
    TextItem();
    // The style set only; text, box and flags keep their starting values.
    explicit TextItem(StyleSetRef style);
    TextItem(const QString &text, double left, double top, double width, double height);
    TextItem(const QString &text, double left, double top, double width, double height, StyleSetRef style);
    // Copies text, box, FieldName and both flags; shares style set and
    // metadata; the measuring picture and background stay the copy's own.
    // NilObjectException for nil.
    explicit TextItem(const std::shared_ptr<const TextItem> &source);
    // As above, carrying `tag` (its source's is not copied).
    TextItem(const std::shared_ptr<const TextItem> &source, const Variant &tag);
    // As above, showing `text` in place of its source's.
    TextItem(const std::shared_ptr<const TextItem> &source, const Variant &tag, QString &&text);

    // Stored without a comparison and without ItemChanged.
    bool AutoAdjustHeight() const { return m_AutoAdjustHeight; }
    void SetAutoAdjustHeight(bool value) { m_AutoAdjustHeight = value; }
    bool WrapLines() const { return m_WrapLines; }
    void SetWrapLines(bool value) { m_WrapLines = value; }

    const QString &Text() const { return m_sText; }
    // Compared exactly (letter case counts).
    void SetText(const QString &value);

    // The picture the item measures on, made at first need.
    const QImage &picString();
    void SetPicString(const QImage &value);

    // Follows every height measurement; the model never sets it.
    std::shared_ptr<RectItem> oBackgroundRect;

    // The text item `item` is, or nullptr: what a dynamic_cast gives, with
    // the items a run makes by the thousand (plain texts and boxes) told by
    // their exact class. Walks over every child of every row ask it; the
    // cast alone cost more than the rest of such a walk.
    static TextItem *Of(Item *item);
    static const TextItem *Of(const Item *item);

    QMR_Zadaru::Rect Bounds() override;
    // The font values the height is measured with.
    TextLayout::Font OwnFont() const;

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    TextItem(const TextItem &source, CopyTag tag);
    TextItem(const TextItem &source, CopyTag tag, QString &&text);
    bool LookupProperty(const QString &name, Variant &answer) const override;
    void StyleReplaced() override { m_measured = false; }

private:
    double CalculateTextHeight();

    // The text and the flags first, the flags side by side: a run makes
    // texts by the thousand, and each byte of padding between them was
    // memory written for nothing.
    QString m_sText;
    // The last height measured and what it was measured for (the text is
    // the same while m_measured holds: SetText and SetStyle drop it). A row's
    // box is asked for again and again (its colouring, its place on the
    // page, the page's walks), and each measure looked the whole text up.
    bool m_measured = false;
    bool m_AutoAdjustHeight = false;
    bool m_WrapLines = false;
    quint64 m_measuredEdits = 0;
    double m_measuredWidth = 0;
    double m_measuredLeast = 0;
    double m_measuredHeight = 0;

    // Made at first need: most texts (a run makes them by the thousand)
    // never ask for it, and an empty picture still costs its making and
    // its freeing.
    std::unique_ptr<QImage> m_picString;
};

}  // namespace QMR_Zadaru
