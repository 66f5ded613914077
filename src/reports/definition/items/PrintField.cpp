/*
 * Adds a data binding to a text item: a field name, an alias, an optional aggregate and the
 * settings for showing the value as a barcode or check box. PrintText handles its own part first
 * in loading, saving and copying, and this code then adds the field's values. Defaults must agree
 * between setNewFieldDefaults and the JSON constructor, since a key absent from the JSON should
 * give what a new field has. Alias depends on FieldName, so it is settled after both are known.
 */
#include "reports/definition/items/PrintField.h"

#include "platform/RuntimeException.h"
#include "platform/Text.h"
#include "reports/definition/items/ItemJSON.h"

namespace DEZ_PrintKit {

namespace {

// U+2610 is the empty ballot box and U+2611 the ticked one; they are the default texts for false
// and true.
const QString kBallotBox = QString(QChar(0x2610));
const QString kBallotBoxChecked = QString(QChar(0x2611));

}  // namespace

PrintField::PrintField(DesignCanvas *canvas) : PrintText(canvas) { setNewFieldDefaults(); }

PrintField::PrintField(const JSONItemRef &json, DesignCanvas *canvas) : PrintText(json, canvas)
{
    const JSONItem &j = *json;
    FieldName = ItemJSON::ReadString(j, QStringLiteral("FieldName"));
    Alias = ItemJSON::ReadString(j, QStringLiteral("Alias"));
    Aggregate = ItemJSON::ReadString(j, QStringLiteral("Aggregate"));
    BarcodeFormat = ItemJSON::ReadInt64(j, QStringLiteral("BarcodeFormat"), 8);
    CheckFalse = ItemJSON::ReadString(j, QStringLiteral("CheckFalse"), kBallotBox);
    CheckTrue = ItemJSON::ReadString(j, QStringLiteral("CheckTrue"), kBallotBoxChecked);
    SuppressDuplicates = ItemJSON::ReadBoolean(j, QStringLiteral("SuppressDuplicates"), false);
    // The older IsImage flag wins over FieldType: with FieldType 0 and IsImage true, Type ends as
    // 2 (Image). The IsImage member itself is not set, and SerializeJSON records the result as
    // FieldType 2.
    Type = ItemJSON::ReadInt64(j, QStringLiteral("FieldType"), Text);
    if (ItemJSON::ReadBoolean(j, QStringLiteral("IsImage"), false))
        Type = Image;
    // Has to run after FieldName and Alias are read. With FieldName "orders.total", the alias
    // "total" has no full stop and becomes "orders.total", while "Sum(orders.total)" is kept.
    VerifyFieldIsAbsolute();
}

// The member initialisers give format 0 and empty check texts, so each path that makes a field
// without JSON calls this. Keep the values equal to the fallbacks in the JSON constructor.
void PrintField::setNewFieldDefaults()
{
    CheckTrue = kBallotBoxChecked;
    CheckFalse = kBallotBox;
    BarcodeFormat = 8;
}

void PrintField::Clone(const PrintItem &other)
{
    PrintText::Clone(other);
    const auto *field = dynamic_cast<const PrintField *>(&other);
    if (!field)
        throw IllegalCastException(QStringLiteral("%1 cannot be copied into a field").arg(other.ClassName()));
    FieldName = field->FieldName;
    Alias = field->Alias;
    Aggregate = field->Aggregate;
    BarcodeFormat = field->BarcodeFormat;
    CheckFalse = field->CheckFalse;
    CheckTrue = field->CheckTrue;
    IsImage = field->IsImage;
    SuppressDuplicates = field->SuppressDuplicates;
    Type = field->Type;
}

PrintItemRef PrintField::NewOfSameKind(DesignCanvas *canvas) const
{
    // The NoStyle constructor leaves the field defaults unset, hence the separate call before the
    // item is handed out.
    auto field = std::shared_ptr<PrintField>(new PrintField(canvas, NoStyle{}));
    field->setNewFieldDefaults();
    return field;
}

JSONItemRef PrintField::SerializeJSON() const
{
    const JSONItemRef json = PrintText::SerializeJSON();
    json->SetValue(QStringLiteral("FieldName"), FieldName);
    json->SetValue(QStringLiteral("Alias"), Alias);
    json->SetValue(QStringLiteral("Aggregate"), Aggregate);
    json->SetValue(QStringLiteral("BarcodeFormat"), BarcodeFormat);
    json->SetValue(QStringLiteral("CheckFalse"), CheckFalse);
    json->SetValue(QStringLiteral("CheckTrue"), CheckTrue);
    json->SetValue(QStringLiteral("SuppressDuplicates"), SuppressDuplicates);
    // Signed, so that what the reader refuses never gets written and -1 reads
    // back as -1.
    json->SetValue(QStringLiteral("FieldType"), Type);
    return json;
}

// With FieldName "orders.total" and Aggregate "Sum", Data becomes "orders.total" and Alias
// "Sum(orders.total)". SetProperty does not call this, so changing either name there leaves Data
// and Alias as they are until this runs.
void PrintField::UpdateFieldName()
{
    Data = FieldName;
    Alias = Aggregate.isEmpty() ? FieldName : Aggregate + QLatin1Char('(') + FieldName + QLatin1Char(')');
}

void PrintField::VerifyFieldIsAbsolute()
{
    if (!Alias.contains(QLatin1Char('.')))
        Alias = FieldName;
}

QStringList PrintField::PropertyNames() const
{
    return PrintText::PropertyNames() << QStringLiteral("Aggregate") << QStringLiteral("Alias")
                                      << QStringLiteral("BarcodeFormat") << QStringLiteral("CheckFalse")
                                      << QStringLiteral("CheckTrue") << QStringLiteral("FieldName")
                                      << QStringLiteral("IsImage") << QStringLiteral("SuppressDuplicates")
                                      << QStringLiteral("Type");
}

Variant PrintField::GetProperty(const QString &name) const
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Aggregate"))
        return Aggregate;
    if (is("Alias"))
        return Alias;
    if (is("BarcodeFormat"))
        return BarcodeFormat;
    if (is("CheckFalse"))
        return CheckFalse;
    if (is("CheckTrue"))
        return CheckTrue;
    if (is("FieldName"))
        return FieldName;
    if (is("IsImage"))
        return IsImage;
    if (is("SuppressDuplicates"))
        return SuppressDuplicates;
    if (is("Type"))
        return Type;
    return PrintText::GetProperty(name);
}

// Each value is stored as converted, with no range check: a Type outside FieldType is kept, and
// IsTextType then answers false. Names not matched here go on to PrintText, whose answer is
// returned.
bool PrintField::SetProperty(const QString &name, const Variant &value)
{
    const auto is = [&](const char *n) { return TextEquals(name, QLatin1String(n)); };
    if (is("Aggregate"))
        Aggregate = value.StringValue();
    else if (is("Alias"))
        Alias = value.StringValue();
    else if (is("BarcodeFormat"))
        BarcodeFormat = value.Int64Value();
    else if (is("CheckFalse"))
        CheckFalse = value.StringValue();
    else if (is("CheckTrue"))
        CheckTrue = value.StringValue();
    else if (is("FieldName"))
        FieldName = value.StringValue();
    else if (is("IsImage"))
        IsImage = value.BooleanValue();
    else if (is("SuppressDuplicates"))
        SuppressDuplicates = value.BooleanValue();
    else if (is("Type"))
        Type = value.Int64Value();
    else
        return PrintText::SetProperty(name, value);
    return true;
}

}  // namespace DEZ_PrintKit
