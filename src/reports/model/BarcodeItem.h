#pragma once

#include "platform/Dictionary.h"
#include "reports/model/BoxItem.h"

namespace QMR_Zadaru {

// A box standing for one barcode symbol: the symbology number (libzint's
// numbering) and the data to encode. It answers only "type" and its box by
// name: neither its style nor its metadata.
class BarcodeItem : public BoxItem {
public:
    // Symbology 8 (Code 39), empty text.
    BarcodeItem(double left, double top, double width, double height);
    BarcodeItem(double left, double top, double width, double height, StyleSetRef style);
    // NilObjectException for nil; style set and metadata shared.
    explicit BarcodeItem(const std::shared_ptr<const BarcodeItem> &other);

    // Any number is stored, also one the table does not offer.
    qint64 BarcodeFormat() const { return m_iBarcodeFormat; }
    void SetBarcodeFormat(qint64 value);
    const QString &Text() const { return m_sText; }
    // Compared exactly (letter case counts).
    void SetText(const QString &value);

    // The symbologies offered, number to display name, in display order: a
    // new dictionary on every call.
    static DictionaryRef Formats();

    ItemRef Clone() const override;
    void Render(IRenderer *renderer, const View &view) override;
    QStringList Keys() const override;

protected:
    BarcodeItem(const BarcodeItem &source, CopyTag tag);
    bool LookupProperty(const QString &name, Variant &answer) const override;

private:
    qint64 m_iBarcodeFormat = 8;
    QString m_sText;
};

}  // namespace QMR_Zadaru
