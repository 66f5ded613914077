/*
 * Binds the script API to the bundle's methods. An AddMethod call pairs a declaration, as scripts
 * see it, with a lambda that takes the arguments by position, converts them, calls the bundle's
 * method and wraps the result as a ScriptValue. RegisterMethods declares the object classes, goes
 * through the groups and calls RegisterJsonMethods for the JSON part. Objects reach a script in
 * two ways: as integer handles, which the bundle resolves at each call, or as the object itself
 * under its class name. Lambdas that capture this must not be called once the bundle is gone.
 */
#include "bundles/tbBundle.h"

#include "bundles/tbBundleIter.h"
#include "bundles/tbHttps.h"
#include "platform/JSONItem.h"
#include "script/ScriptValue.h"

// The script API: every operation a hook's script may call on its bundle,
// under the names and argument counts stored scripts use.

namespace {

using Args = std::span<const ScriptValue>;

ScriptValue Int(qint64 v)
{
    return ScriptValue::FromInteger(v);
}

ScriptValue Text(const QString &v)
{
    return ScriptValue::FromText(v);
}

ScriptValue Bool(bool v)
{
    return ScriptValue::FromBoolean(v);
}

// For results declared As String that may hold arbitrary bytes, such as decoded Base64: going
// through QString would mean decoding them as text and could change them.
ScriptValue Bytes(const QByteArray &v)
{
    return ScriptValue::FromBytes(v);
}

// A null pointer becomes an empty ScriptValue, which is how a script sees a failed lookup. The
// cast to void drops the type, so className alone says what the object is and must be the name
// ObjectAs asks for. Ownership is shared: the object stays alive while the script value holds it,
// even after its handle is closed.
template <class T> ScriptValue HostObject(const std::shared_ptr<T> &object, const QString &className)
{
    if (!object)
        return ScriptValue();
    return ScriptValue::FromObject(std::static_pointer_cast<void>(object), className);
}

// Used for the one parameter declared As Variant. Objects, and whatever else has no case here,
// become a Nil Variant, so their content does not get through.
Variant ToVariant(const ScriptValue &value)
{
    switch (value.kind()) {
    case ScriptValue::Kind::Boolean:
        return Variant(value.ToBoolean());
    case ScriptValue::Kind::Integer:
        return Variant(qint64(value.ToInteger()));
    case ScriptValue::Kind::Double:
        return Variant(value.ToDouble());
    case ScriptValue::Kind::String:
        return Variant(value.ToText());
    default:
        return Variant();
    }
}

}  // namespace

// A declaration and its lambda have to be changed together. Args is a span, whose index is not
// checked, so the highest index used must stay below the number of parameters declared: three
// parameters allow a[0] to a[2]. Stored scripts rely on names and counts, so an extended form
// takes a new name, as Param2 does beside Param, or a new count.
void tbBundle::RegisterMethods()
{
    // These names come back in the declarations and in the ObjectAs and HostObject calls below;
    // the spelling must agree in all of them.
    DeclareClass(QStringLiteral("Dictionary"));
    DeclareClass(QStringLiteral("JSONItem"));
    DeclareClass(QStringLiteral("tbHttps"));
    DeclareClass(QStringLiteral("tbBundleIter"));

    // Hook runs, parameters and settings.
    AddMethod(QStringLiteral("Function RunHook(hook As String, useCache As Boolean, params As String) As String"),
              [this](Args a) { return Text(RunHook(a[0].ToText(), a[1].ToBoolean(), a[2].ToText())); });
    // The script passes three arguments and the fourth, RunSettings(), is added here. It is read
    // at each call, not once at registration.
    AddMethod(QStringLiteral("Function GetHookCache(hook As String, useCache As Boolean, params As String) As String"),
              [this](Args a) { return Text(GetHookCache(a[0].ToText(), a[1].ToBoolean(), a[2].ToText(), RunSettings())); });
    AddMethod(QStringLiteral("Function HasHook(hook As String) As Boolean"),
              [this](Args a) { return Bool(HasHook(a[0].ToText())); });
    // A Sub has nothing to return, but the lambda must still give a ScriptValue, so it returns an
    // empty one; the other Subs do the same.
    AddMethod(QStringLiteral("Sub ScriptComplete(code As Integer)"),
              [this](Args a) { ScriptComplete(a[0].ToInteger()); return ScriptValue(); });
    AddMethod(QStringLiteral("Function Param(name As String) As String"),
              [this](Args a) { return Text(Param(a[0].ToText())); });
    AddMethod(QStringLiteral("Function Param2(name As String, defaultValue As String) As String"),
              [this](Args a) { return Text(Param2(a[0].ToText(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function Setting(name As String) As String"),
              [this](Args a) { return Text(Setting(a[0].ToText())); });
    AddMethod(QStringLiteral("Function Setting2(name As String, defaultValue As String) As String"),
              [this](Args a) { return Text(Setting2(a[0].ToText(), a[1].ToText())); });
    AddMethod(QStringLiteral("Sub SetSettings(settings As Dictionary)"), [this](Args a) {
        // Takes the dictionary object and not a handle; a script gets the object behind a handle
        // from DictionaryLookup.
        SetSettings(a[0].ObjectAs<Dictionary>(QStringLiteral("Dictionary")));
        return ScriptValue();
    });

    // Entries, activities and time.
    AddMethod(QStringLiteral("Function RecordCount() As Integer"), [this](Args) { return Int(RecordCount()); });
    AddMethod(QStringLiteral("Function FirstRecord() As Boolean"), [this](Args) { return Bool(FirstRecord()); });
    AddMethod(QStringLiteral("Function NextRecord() As Boolean"), [this](Args) { return Bool(NextRecord()); });
    AddMethod(QStringLiteral("Function FieldValue(name As String) As String"),
              [this](Args a) { return Text(FieldValue(a[0].ToText())); });
    AddMethod(QStringLiteral("Function GetActivity(activityId As Integer, fieldName As String) As String"),
              [this](Args a) { return Text(GetActivity(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function GetActivityEx(activityId As Integer, fieldName As String, useMapping As Boolean) As String"),
              [this](Args a) { return Text(GetActivityEx(a[0].ToInteger(), a[1].ToText(), a[2].ToBoolean())); });
    AddMethod(QStringLiteral("Function TranslateJob(activityId As Integer) As String"),
              [this](Args a) { return Text(TranslateJob(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function TimeAdd(time As String, interval As String) As String"),
              [this](Args a) { return Text(TimeAdd(a[0].ToText(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function TimeAddOverflowed() As Boolean"),
              [this](Args) { return Bool(TimeAddOverflowed()); });

    // Dictionaries and Base64.
    AddMethod(QStringLiteral("Function DictionaryCreate(handle As Integer) As Integer"),
              [this](Args a) { return Int(DictionaryCreate(a[0].ToInteger())); });
    // Same name with a second argument: the handle then stands for the dictionary passed in, not
    // for a copy made here. When that argument yields no object a fresh dictionary is used, so a
    // null pointer is not stored.
    AddMethod(QStringLiteral("Function DictionaryCreate(handle As Integer, dictionary As Dictionary) As Integer"),
              [this](Args a) {
                  const auto dictionary = a[1].ObjectAs<Dictionary>(QStringLiteral("Dictionary"));
                  return Int(DictionaryCreate(a[0].ToInteger(), dictionary ? dictionary : std::make_shared<Dictionary>()));
              });
    AddMethod(QStringLiteral("Function DictionaryLookup(handle As Integer) As Dictionary"),
              [this](Args a) { return HostObject(DictionaryLookup(a[0].ToInteger()), QStringLiteral("Dictionary")); });
    AddMethod(QStringLiteral("Sub DictionaryClose(handle As Integer)"),
              [this](Args a) { DictionaryClose(a[0].ToInteger()); return ScriptValue(); });
    AddMethod(QStringLiteral("Function DictionaryCount(handle As Integer) As Integer"),
              [this](Args a) { return Int(DictionaryCount(a[0].ToInteger())); });
    // Registers one operation under two names. The name goes into the declaration through %1 and
    // is not used by the lambda, so both names run the same code; a further alias needs just a
    // further entry in the list.
    for (const char *name : {"DictionaryGetString", "DictGetStr"}) {
        AddMethod(QStringLiteral("Function %1(handle As Integer, key As String) As String").arg(QLatin1String(name)),
                  [this](Args a) { return Text(DictionaryGetString(a[0].ToInteger(), a[1].ToText())); });
    }
    for (const char *name : {"DictionarySetString", "DictSetStr"}) {
        AddMethod(QStringLiteral("Sub %1(handle As Integer, key As String, value As String)").arg(QLatin1String(name)),
                  [this](Args a) {
                      DictionarySetString(a[0].ToInteger(), a[1].ToText(), a[2].ToText());
                      return ScriptValue();
                  });
    }
    for (const char *name : {"DictionaryGetDictionary", "DictGetDict"}) {
        AddMethod(QStringLiteral("Function %1(handle As Integer, key As String) As Integer").arg(QLatin1String(name)),
                  [this](Args a) { return Int(DictionaryGetDictionary(a[0].ToInteger(), a[1].ToText())); });
    }
    // Has a name of its own because it takes two arguments like the form by key, so the count that
    // tells the two DictionaryCreate forms apart would not help here.
    for (const char *name : {"DictionaryGetDictionaryAt", "DictGetDictAt"}) {
        AddMethod(QStringLiteral("Function %1(handle As Integer, position As Integer) As Integer").arg(QLatin1String(name)),
                  [this](Args a) { return Int(DictionaryGetDictionaryAt(a[0].ToInteger(), a[1].ToInteger())); });
    }
    for (const char *name : {"DictionarySetDictionary", "DictSetDict"}) {
        AddMethod(QStringLiteral("Sub %1(handle As Integer, key As String, valueHandle As Integer)").arg(QLatin1String(name)),
                  [this](Args a) {
                      DictionarySetDictionary(a[0].ToInteger(), a[1].ToText(), a[2].ToInteger());
                      return ScriptValue();
                  });
    }
    for (const char *name : {"DictionaryRemoveAt", "DictRemoveAt"}) {
        AddMethod(QStringLiteral("Sub %1(handle As Integer, position As Integer)").arg(QLatin1String(name)),
                  [this](Args a) {
                      DictionaryRemoveAt(a[0].ToInteger(), a[1].ToInteger());
                      return ScriptValue();
                  });
    }
    // Goes from ToBytes to Bytes with no QString between, so the encoder works on bytes and not on
    // decoded text: Man gives TWFu. The three Base64 lambdas capture nothing, as the functions
    // they call are static.
    AddMethod(QStringLiteral("Function Base64(text As String) As String"),
              [](Args a) { return Bytes(Base64(a[0].ToBytes())); });
    AddMethod(QStringLiteral("Function Base64_2(text As String, lineWidth As Integer) As String"),
              [](Args a) { return Bytes(Base64_2(a[0].ToBytes(), a[1].ToInteger())); });
    AddMethod(QStringLiteral("Function Base64Decode(text As String) As String"),
              [](Args a) { return Bytes(Base64Decode(a[0].ToBytes())); });

    // Iterators.
    AddMethod(QStringLiteral("Function IterCreateOverJson(handle As Integer, jsonHandle As Integer) As Integer"),
              [this](Args a) { return Int(IterCreateOverJson(a[0].ToInteger(), a[1].ToInteger())); });
    // IterCreate is not registered here: a script gets its iterators from IterCreateOverJson,
    // already set on a JSON item.
    AddMethod(QStringLiteral("Function IterLookup(handle As Integer) As tbBundleIter"),
              [this](Args a) { return HostObject(IterLookup(a[0].ToInteger()), QStringLiteral("tbBundleIter")); });
    AddMethod(QStringLiteral("Sub IterClose(handle As Integer)"),
              [this](Args a) { IterClose(a[0].ToInteger()); return ScriptValue(); });
    // The first position is 0, so a script's loop has to test for a result of 0 or more and not
    // for a non-zero one.
    AddMethod(QStringLiteral("Function IterNext(handle As Integer) As Integer"),
              [this](Args a) { return Int(IterNext(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function IterGetKey(handle As Integer) As String"),
              [this](Args a) { return Text(IterGetKey(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function IterGetDictionary(handle As Integer) As Integer"),
              [this](Args a) { return Int(IterGetDictionary(a[0].ToInteger())); });

    RegisterJsonMethods();

    // HTTPS.
    AddMethod(QStringLiteral("Function HttpCreateFromSetting(handle As Integer, settingName As String) As Integer"),
              [this](Args a) { return Int(HttpCreateFromSetting(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function HttpLookup(handle As Integer) As tbHttps"),
              [this](Args a) { return HostObject(HttpLookup(a[0].ToInteger()), QStringLiteral("tbHttps")); });
    AddMethod(QStringLiteral("Sub HttpClose(handle As Integer)"),
              [this](Args a) { HttpClose(a[0].ToInteger()); return ScriptValue(); });
    AddMethod(QStringLiteral("Sub HttpSetRequestHeader(handle As Integer, name As String, value As String)"),
              [this](Args a) {
                  HttpSetRequestHeader(a[0].ToInteger(), a[1].ToText(), a[2].ToText());
                  return ScriptValue();
              });
    AddMethod(QStringLiteral("Function HttpDoGetRequest(handle As Integer, path As String, timeout As Integer) As String"),
              [this](Args a) { return Text(HttpDoGetRequest(a[0].ToInteger(), a[1].ToText(), a[2].ToInteger())); });
    AddMethod(QStringLiteral("Function HttpDoPostRequest(handle As Integer, path As String, timeout As Integer, "
                             "contentType As String, body As String) As String"),
              [this](Args a) {
                  // a[3] is the content type and a[4] the body. Both are texts, so their position
                  // alone tells them apart, and a swap would still compile.
                  return Text(HttpDoPostRequest(a[0].ToInteger(), a[1].ToText(), a[2].ToInteger(), a[3].ToText(),
                                                a[4].ToText()));
              });

    // Output, devices and the user.
    AddMethod(QStringLiteral("Sub MsgBox(text As String)"),
              [this](Args a) { MsgBox(a[0].ToText()); return ScriptValue(); });
    // MsgBox as a Function: the Integer gives the script an answer, which the Sub form has no way
    // to return.
    AddMethod(QStringLiteral("Function MsgBox2(text As String) As Integer"),
              [this](Args a) { return Int(MsgBox2(a[0].ToText())); });
    AddMethod(QStringLiteral("Sub PrintLn(text As String)"),
              [this](Args a) { PrintLn(a[0].ToText()); return ScriptValue(); });
    AddMethod(QStringLiteral("Function Open(settingName As String, kind As String) As Integer"),
              [this](Args a) { return Int(Open(a[0].ToText(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function NextHandle() As Integer"), [this](Args) { return Int(NextHandle()); });
    AddMethod(QStringLiteral("Function WriteLn(handle As Integer, text As String) As Integer"),
              [this](Args a) { return Int(WriteLn(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function Input(handle As Integer, prompt As String) As String"),
              [this](Args a) { return Text(Input(a[0].ToInteger(), a[1].ToText())); });
    // The method behind EOF has another name because EOF is a macro of the C standard library,
    // which the preprocessor would replace.
    AddMethod(QStringLiteral("Function EOF(handle As Integer) As Boolean"),
              [this](Args a) { return Bool(EndOfFile(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function Close(handle As Integer) As Integer"),
              [this](Args a) { return Int(Close(a[0].ToInteger())); });

    // Log and status lines.
    AddMethod(QStringLiteral("Sub Log(text As String)"), [this](Args a) { Log(a[0].ToText()); return ScriptValue(); });
    AddMethod(QStringLiteral("Sub Status(text As String)"),
              [this](Args a) { Status(a[0].ToText()); return ScriptValue(); });
    // The value keeps its type up to Status2: the Integer 5 arrives as a number, not as the text
    // 5. An object arrives as Nil.
    AddMethod(QStringLiteral("Sub Status2(label As String, value As Variant)"),
              [this](Args a) { Status2(a[0].ToText(), ToVariant(a[1])); return ScriptValue(); });
    AddMethod(QStringLiteral("Function EOL() As String"), [](Args) { return Text(EOL()); });
}

// What a JSON method throws is not caught in these lambdas. An unknown handle gives the script -1,
// 0, false or empty text, but asking an array for a named member lets an exception out of the
// lambda.
void tbBundle::RegisterJsonMethods()
{
    AddMethod(QStringLiteral("Function JsonCreate(handle As Integer) As Integer"),
              [this](Args a) { return Int(JsonCreate(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonCreate(handle As Integer, item As JSONItem) As Integer"), [this](Args a) {
        // A second argument that yields no object gives an empty JSON object, so a null item is
        // not stored. Otherwise the new handle stands for the very item passed in, and changes
        // made through it are changes to that item.
        const auto item = a[1].ObjectAs<JSONItem>(QStringLiteral("JSONItem"));
        return Int(JsonCreate(a[0].ToInteger(), item ? item : JSONItem::NewObject()));
    });
    AddMethod(QStringLiteral("Function JsonLookup(handle As Integer) As JSONItem"),
              [this](Args a) { return HostObject(JsonLookup(a[0].ToInteger()), QStringLiteral("JSONItem")); });
    AddMethod(QStringLiteral("Sub JsonClose(handle As Integer)"),
              [this](Args a) { JsonClose(a[0].ToInteger()); return ScriptValue(); });
    // A text that does not parse raises no JSONException here: the script has to compare the
    // result with -1 before it uses the handle.
    AddMethod(QStringLiteral("Function JsonParse(handle As Integer, text As String) As Integer"),
              [this](Args a) { return Int(JsonParse(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function JsonToString(handle As Integer) As String"),
              [this](Args a) { return Text(JsonToString(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonType(handle As Integer) As Integer"),
              [this](Args a) { return Int(JsonType(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonTypeAt(handle As Integer, position As Integer) As Integer"),
              [this](Args a) { return Int(JsonTypeAt(a[0].ToInteger(), a[1].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonIsArray(handle As Integer) As Boolean"),
              [this](Args a) { return Bool(JsonIsArray(a[0].ToInteger())); });
    // 0 can mean an empty array or an object of whatever size; JsonIsArray tells them apart.
    AddMethod(QStringLiteral("Function JsonCount(handle As Integer) As Integer"),
              [this](Args a) { return Int(JsonCount(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonGetString(handle As Integer, name As String) As String"),
              [this](Args a) { return Text(JsonGetString(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function JsonGetNumber(handle As Integer, name As String) As Integer"),
              [this](Args a) { return Int(JsonGetNumber(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Sub JsonSetString(handle As Integer, name As String, value As String)"),
              [this](Args a) {
                  JsonSetString(a[0].ToInteger(), a[1].ToText(), a[2].ToText());
                  return ScriptValue();
              });
    // Takes whole numbers: the value goes through ToInteger, so a fraction cannot be stored by
    // this call.
    AddMethod(QStringLiteral("Sub JsonSetNumber(handle As Integer, name As String, value As Integer)"),
              [this](Args a) {
                  JsonSetNumber(a[0].ToInteger(), a[1].ToText(), a[2].ToInteger());
                  return ScriptValue();
              });
    // The nested item comes back as a JSON handle, so a path is walked call by call: for a.b.c,
    // take a, then b from that handle, then read c from the next. Each step may give -1.
    AddMethod(QStringLiteral("Function JsonGetElement(handle As Integer, name As String) As Integer"),
              [this](Args a) { return Int(JsonGetElement(a[0].ToInteger(), a[1].ToText())); });
    AddMethod(QStringLiteral("Function JsonGetElementAt(handle As Integer, position As Integer) As Integer"),
              [this](Args a) { return Int(JsonGetElementAt(a[0].ToInteger(), a[1].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonToDictionary(handle As Integer) As Integer"),
              [this](Args a) { return Int(JsonToDictionary(a[0].ToInteger())); });
    AddMethod(QStringLiteral("Function JsonGetDictionary(handle As Integer) As Integer"),
              [this](Args a) { return Int(JsonGetDictionary(a[0].ToInteger())); });
    // Neither this nor JsonToDictionary goes below the top level, so a round trip leaves nested
    // items in the kind they had.
    AddMethod(QStringLiteral("Function DictionaryToJson(handle As Integer) As Integer"),
              [this](Args a) { return Int(DictionaryToJson(a[0].ToInteger())); });
}
