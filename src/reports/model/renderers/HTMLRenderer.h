#pragma once

#include "reports/model/renderers/RendererBase.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace QMR_Zadaru {

// Writes one page as one HTML file: a head with the style classes of the
// page, its groups and its texts, a white page box with a shadow on grey, and
// one absolutely placed element per item, in points. The file is written
// whole at EndPage (committed, or an IOException and no file).
class HTMLRenderer : public RendererBase {
public:
    explicit HTMLRenderer(const QString &file);

    void Barcode(BarcodeItem &item, const View &view) override;
    void BeginDocument(Document &document, const View &view) override;
    void BeginGroup(GroupItem &group, const View &view) override;
    void BeginPage(IPage &page, const View &view) override;
    void EndDocument(Document &document, const View &view) override;
    void EndGroup(GroupItem &group, const View &view) override;
    void EndPage(IPage &page, const View &view) override;
    void Image(ImageItem &item, const View &view) override;
    void Line(LineItem &item, const View &view) override;
    void Oval(OvalItem &item, const View &view) override;
    void PlainText(TextItem &item, const View &view) override;
    void Rect(RectItem &item, const View &view) override;
    void RoundRect(RoundRectItem &item, const View &view) override;

    // Registers the set's own text and border values as a class (the page's
    // as the "body, p, td" rule) and pushes the set.
    void AddStyle(const StyleSetRef &set, bool page, const View &view);
    // The class of a text's resolved look; every value is written so that the
    // page rule supplies none of it.
    QString GetStyle(const StyleSetRef &set, const View &view);
    QString GetStylesCSS() const;
    QString GetHeader(IPage &page, const View &view) const;
    // The page file as written, empty when there is none.
    QString GetHTML() const;
    void InitHTML() { m_arsHTML.clear(); }

    // "transparent" for a fully transparent colour, else six hex digits.
    static QString HTMLColor(const ::Color &color);
    // A picture as PNG in Base64, lines of 76 characters joined with LF.
    static QString PictureData(const QImage &picture);
    // A font name as it may stand in a style block: no characters that
    // could end the declaration, the rule or the element.
    static QString SafeFontName(const QString &name);

    const QStringList &Lines() const { return m_arsHTML; }

private:
    QString Register(const QString &text, bool page);
    QString BoxElement(const char *tmpl, Item &item, const Box &box, const View &view) const;

    std::vector<std::pair<QString, QString>> dictStyles;
    QStringList m_arsHTML;
    QString m_fOut;
};

}  // namespace QMR_Zadaru
