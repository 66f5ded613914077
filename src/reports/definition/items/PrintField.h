#pragma once

#include "reports/definition/items/PrintText.h"

namespace DEZ_PrintKit {

// A text item bound to a column of the report's data (or an aggregate over
// it). The designer shows its Data, normally the field name; the engine reads
// the row's value under Alias.
class PrintField : public PrintText {
public:
    enum FieldType : qint64 { Text = 0, Number = 1, Image = 2, Barcode = 3, Checkbox = 4 };

    explicit PrintField(DesignCanvas *canvas = nullptr);
    PrintField(const JSONItemRef &json, DesignCanvas *canvas);

    QString ClassName() const override { return QStringLiteral("DEZ_PrintKit.PrintField"); }
    void Clone(const PrintItem &other) override;
    PrintItemRef NewOfSameKind(DesignCanvas *canvas) const override;
    JSONItemRef SerializeJSON() const override;

    bool IsTextType() const { return Type == Text || Type == Number; }
    // Data becomes FieldName; Alias FieldName or Aggregate(FieldName).
    void UpdateFieldName();
    // An alias without a full stop is replaced by FieldName.
    void VerifyFieldIsAbsolute();

    Variant GetProperty(const QString &name) const override;
    bool SetProperty(const QString &name, const Variant &value) override;
    QStringList PropertyNames() const override;

    QString Aggregate;
    QString Alias;
    qint64 BarcodeFormat = 0;
    QString CheckFalse;
    QString CheckTrue;
    QString FieldName;
    bool IsImage = false;  // obsolete: loading turns "IsImage" into Type Image
    bool SuppressDuplicates = false;
    qint64 Type = Text;

private:
    PrintField(DesignCanvas *canvas, NoStyle) : PrintText(canvas, NoStyle{}) {}
    void setNewFieldDefaults();
};

}  // namespace DEZ_PrintKit
