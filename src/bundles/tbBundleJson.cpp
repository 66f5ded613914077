/*
 * Gives scripts JSON trees and iterators through integer handles kept in JSONItems and Iters. The
 * accessors resolve their handle first and answer an unknown one with a neutral value (empty text,
 * 0, false or -1); misuse of a known item, such as asking an array for a named member, raises
 * instead. A nested object or array is handed out under a handle too, standing for the nested item
 * and not for a copy made here. An iterator starts before its first entry, so IterNext has to come
 * before IterGetKey and IterGetDictionary.
 */
#include "bundles/tbBundle.h"

#include "bundles/tbBundleEngine.h"
#include "bundles/tbBundleIter.h"
#include "platform/JSONItem.h"
#include "platform/RuntimeException.h"
#include "script/ScriptValue.h"

namespace {

// The object a value holds when it holds one of that kind; none for a
// plain value (asking a plain value for its object would raise).
template <class T> std::shared_ptr<T> AsObject(const Variant &value)
{
    return value.IsObject() ? value.ObjectAs<T>() : nullptr;
}

// What the log keeps of a text that did not parse: enough to find the fault,
// not a whole reply that may hold personal data.
constexpr int kLoggedSourceLength = 200;

// Nil becomes a null QString and a JSON item its serialised text; an object of another kind, such
// as a dictionary, gives no text at all.
QString ValueText(const Variant &value)
{
    if (value.IsNil())
        return QString();
    if (value.IsObject()) {
        if (auto json = AsObject<JSONItem>(value))
            return json->ToString();
        return QString();
    }
    return value.StringValue();
}

int VarTypeOf(const Variant &value)
{
    switch (value.GetType()) {
    case Variant::Type::Nil:
        return ScriptVarType::Nil;
    case Variant::Type::Boolean:
        return ScriptVarType::Boolean;
    case Variant::Type::Int32:
    case Variant::Type::Int64:
        return ScriptVarType::Integer;
    case Variant::Type::Double:
        return ScriptVarType::Double;
    case Variant::Type::String:
    case Variant::Type::Date:  // scripts see a date as its text
        return ScriptVarType::String;
    case Variant::Type::Color:
        return ScriptVarType::Color;
    default:
        return ScriptVarType::Object;
    }
}

// Called once the handle is resolved, so an unknown handle still answers quietly and only a real
// array raises.
void RefuseArray(const JSONItem &item, const QString &name)
{
    if (item.IsArray())
        throw JSONException(QStringLiteral("A JSON array has no member named ") + name);
}

// The members of a JSON object as a new dictionary; nested values shared.
DictionaryRef MembersOf(const JSONItem &item)
{
    auto dictionary = std::make_shared<Dictionary>();
    // An array has no names, so it gives an empty dictionary rather than null, and callers can
    // store the result untested.
    if (!item.IsArray()) {
        for (const QString &name : item.Names())
            dictionary->SetValue(name, item.Value(name));
    }
    return dictionary;
}

// Counted anew at each call, so a target that grew or shrank between two iterator calls is
// measured as it is now. A target of neither kind counts 0, which ends an iteration at once.
qint64 TargetCount(const Variant &target)
{
    if (const auto json = AsObject<JSONItem>(target))
        return json->Count();
    if (const auto dictionary = AsObject<Dictionary>(target))
        return dictionary->Count();
    return 0;
}

// Kept out of line: GCC's inliner reports the Variant's integer constructor
// as reading uninitialised storage where it is inlined.
[[gnu::noinline]] Variant IntegerValue(qint64 value)
{
    return Variant(value);
}

// The value of the entry at a position that names one.
Variant EntryValue(const Variant &target, int at)
{
    if (const auto json = AsObject<JSONItem>(target))
        return json->IsArray() ? json->ValueAt(at) : json->Value(json->NameAt(at));
    if (const auto dictionary = AsObject<Dictionary>(target))
        return dictionary->ValueAt(at);
    return Variant();
}

}  // namespace

qint64 tbBundle::JsonCreate(qint64 handle)
{
    return JsonCreate(handle, JSONItem::NewObject());
}

qint64 tbBundle::JsonCreate(qint64 handle, const std::shared_ptr<JSONItem> &item)
{
    return Store(JSONItems, handle, item, "JSON");
}

// Null for an unknown handle. The shared pointer keeps the item alive for the caller even if the
// handle is closed meanwhile.
std::shared_ptr<JSONItem> tbBundle::JsonLookup(qint64 handle) const
{
    return Find(JSONItems, handle);
}

void tbBundle::JsonClose(qint64 handle)
{
    Clear(JSONItems, handle);
}

// Takes the handle with an empty object first, then puts the parsed tree in its place; when the
// text does not parse, the handle is closed again and -1 returned. A text of 100 characters is
// charged kHostEntryBytes + 800 before the tree is built.
qint64 tbBundle::JsonParse(qint64 handle, const QString &text)
{
    // The tree takes a few times the text's own size.
    ChargeHost(kHostEntryBytes + 8 * qint64(text.size()));
    const qint64 used = JsonCreate(handle);
    if (used < 0)
        return -1;
    try {
        JSONItems[size_t(used)] = JSONItem::Parse(text);
    } catch (const JSONException &error) {
        tbBundleEngine::Log(QStringLiteral("Script could not parse JSON: ") + error.Message());
        QString source = text.left(kLoggedSourceLength);
        if (text.size() > kLoggedSourceLength)
            source += QStringLiteral("... (%1 characters)").arg(text.size());
        tbBundleEngine::Log(QStringLiteral("Attempted JSON parse source: ") + source);
        JsonClose(used);
        return -1;
    }
    return used;
}

QString tbBundle::JsonToString(qint64 handle)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return QString();
    JSONWriteOptions options;
    options.escapeSlash = true;
    // Values shared at many places are written at each: a few small
    // dictionaries can stand for gigabytes of text.
    options.maxLength = kMaxJsonText;
    return item->ToString(options);
}

// [] gives 42, {"a":1} gives 43 and {} gives 0, the same answer as an unknown handle, so 0 does
// not prove that the handle is bad.
qint64 tbBundle::JsonType(qint64 handle)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return 0;
    if (item->IsArray())
        return 42;
    return item->Count() > 0 ? 43 : 0;
}

// The range is tested before the kind: for an object of two members position 5 gives 0, while
// position 1 raises. The comparison is made in 64 bits, so a huge position is turned away before
// the cast to int could wrap it.
qint64 tbBundle::JsonTypeAt(qint64 handle, qint64 position)
{
    const auto item = JsonLookup(handle);
    if (!item || position < 0 || position >= item->Count())
        return 0;
    if (!item->IsArray())
        throw JSONException(QStringLiteral("A JSON object has no elements by position"));
    return VarTypeOf(item->ValueAt(int(position)));
}

bool tbBundle::JsonIsArray(qint64 handle)
{
    const auto item = JsonLookup(handle);
    return item && item->IsArray();
}

// Elements are counted for arrays only: an object answers 0 however many members it has, and -1 is
// kept for an unknown handle.
qint64 tbBundle::JsonCount(qint64 handle)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return -1;
    return item->IsArray() ? item->Count() : 0;
}

QString tbBundle::JsonGetString(qint64 handle, const QString &name)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return QString();
    RefuseArray(*item, name);
    return ValueText(item->Lookup(name, QString()));
}

qint64 tbBundle::JsonGetNumber(qint64 handle, const QString &name)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return 0;
    RefuseArray(*item, name);
    // A missing member reads as Nil and is answered with 0 here, before Int64Value is asked to
    // convert it.
    const Variant value = item->Lookup(name, Variant());
    return value.IsNil() ? 0 : value.Int64Value();
}

void tbBundle::JsonSetString(qint64 handle, const QString &name, const QString &value)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return;
    RefuseArray(*item, name);
    // Charged after the checks, so an unknown handle or an array costs nothing. Name id with value
    // abc costs kHostEntryBytes + 2 * (2 + 3), two bytes for each UTF-16 unit.
    ChargeHost(kHostEntryBytes + 2 * (qint64(name.size()) + value.size()));
    item->SetValue(name, value);
}

void tbBundle::JsonSetNumber(qint64 handle, const QString &name, qint64 value)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return;
    RefuseArray(*item, name);
    item->SetValue(name, IntegerValue(value));
}

// Three outcomes: -1 for an unknown handle or a missing or Nil member, an exception for a plain
// value, and otherwise a handle for the nested item.
qint64 tbBundle::JsonGetElement(qint64 handle, const QString &name)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return -1;
    RefuseArray(*item, name);
    const Variant value = item->Lookup(name, Variant());
    if (value.IsNil())
        return -1;
    const auto nested = AsObject<JSONItem>(value);
    if (!nested)
        throw IllegalCastException(QStringLiteral("The member ") + name + QStringLiteral(" holds no JSON object or array"));
    return JsonCreate(-1, nested);
}

qint64 tbBundle::JsonGetElementAt(qint64 handle, qint64 position)
{
    const auto item = JsonLookup(handle);
    if (!item || position < 0 || position >= item->Count())
        return -1;
    if (!item->IsArray())
        throw JSONException(QStringLiteral("A JSON object has no elements by position"));
    const auto nested = AsObject<JSONItem>(item->ValueAt(int(position)));
    if (!nested)
        throw JSONException(QStringLiteral("The element at %1 is no JSON object or array").arg(position));
    return JsonCreate(-1, nested);
}

// Only the top level is converted: nested JSON objects stay JSON items inside the dictionary. An
// array gives the handle of an empty dictionary.
qint64 tbBundle::JsonToDictionary(qint64 handle)
{
    const auto item = JsonLookup(handle);
    if (!item)
        return -1;
    return DictionaryCreate(-1, MembersOf(*item));
}

qint64 tbBundle::JsonGetDictionary(qint64)
{
    return 0;
}

qint64 tbBundle::DictionaryToJson(qint64 dictionaryHandle)
{
    const auto dictionary = DictionaryLookup(dictionaryHandle);
    if (!dictionary)
        return -1;
    auto item = JSONItem::NewObject();
    // Names are the text form of the keys; values go in as they are, so a nested dictionary is not
    // turned into a JSON item here.
    for (int i = 0; i < dictionary->Count(); ++i)
        item->SetValue(ValueText(dictionary->Key(i)), dictionary->ValueAt(i));
    return JsonCreate(-1, item);
}

// --------------------------------------------------------------- iterators

qint64 tbBundle::IterCreate(qint64 handle)
{
    return Store(Iters, handle, std::make_shared<tbBundleIter>(), "iterator");
}

qint64 tbBundle::IterCreateOverJson(qint64 handle, qint64 jsonHandle)
{
    // Resolved before the iterator is made, so a bad JSON handle leaves no iterator behind. The
    // iterator then holds the item and not its handle.
    const auto item = JsonLookup(jsonHandle);
    if (!item)
        return -1;
    const qint64 used = IterCreate(handle);
    if (used < 0)
        return -1;
    Iters[size_t(used)]->Target = Variant(item);
    Iters[size_t(used)]->CurrentIndex = -1;
    return used;
}

std::shared_ptr<tbBundleIter> tbBundle::IterLookup(qint64 handle) const
{
    return Find(Iters, handle);
}

void tbBundle::IterClose(qint64 handle)
{
    Clear(Iters, handle);
}

// Two entries give 0, 1, -1, and -1 again. At the end the index stays on the last entry, so the
// key and dictionary calls still answer for it.
qint64 tbBundle::IterNext(qint64 handle)
{
    const auto iter = IterLookup(handle);
    if (!iter)
        return -1;
    if (iter->CurrentIndex + 1 < TargetCount(iter->Target))
        return ++iter->CurrentIndex;
    return -1;
}

QString tbBundle::IterGetKey(qint64 handle)
{
    const auto iter = IterLookup(handle);
    // The upper bound is tested again because the target may have lost entries since IterNext.
    if (!iter || iter->CurrentIndex < 0 || iter->CurrentIndex >= TargetCount(iter->Target))
        return QString();
    const int at = int(iter->CurrentIndex);
    if (const auto json = AsObject<JSONItem>(iter->Target))
        return json->IsArray() ? QString() : json->NameAt(at);
    if (const auto dictionary = AsObject<Dictionary>(iter->Target))
        return ValueText(dictionary->Key(at));
    return QString();
}

qint64 tbBundle::IterGetDictionary(qint64 handle)
{
    const auto iter = IterLookup(handle);
    if (!iter || iter->CurrentIndex < 0 || iter->CurrentIndex >= TargetCount(iter->Target))
        return -1;
    const Variant value = EntryValue(iter->Target, int(iter->CurrentIndex));
    if (const auto nested = AsObject<Dictionary>(value))
        return DictionaryCreate(-1, nested);
    if (const auto object = AsObject<JSONItem>(value)) {
        if (object->IsArray())
            return -1;
        // One view is kept per position, so repeated calls there give the same dictionary, earlier
        // changes included. An entry set in the view does not become a member of the JSON object.
        // The reference is needed for a new view to land in Views.
        auto &view = iter->Views[iter->CurrentIndex];
        if (!view)
            view = MembersOf(*object);
        return DictionaryCreate(-1, view);
    }
    return -1;
}
