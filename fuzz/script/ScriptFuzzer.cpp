// libFuzzer target: compiles the input as a script and, when it compiles,
// runs it under a budget, with a context whose methods echo, throw and
// re-enter the engine.

#include "platform/RuntimeException.h"
#include "script/ScriptContextBase.h"
#include "script/ScriptEngine.h"

#include <cstddef>
#include <cstdint>

namespace {

// Each input gets a fresh engine and context on the stack. The entry point attaches the context,
// sets the limits and the source, and only then runs. Print and Input are overridden so that a
// script neither writes output nor waits for a user.
class FuzzEngine : public ScriptEngine {
protected:
    void Print(const QString &) override {}
    // The answer depends on the script alone, so an input replays the same way.
    QString Input(const QString &prompt) override { return prompt.left(8); }
};

class FuzzContext : public ScriptContextBase {
public:
    explicit FuzzContext(ScriptEngine *engine)
    {
        AddMethod(QStringLiteral("Function Echo(v As Variant) As Variant"), [](std::span<const ScriptValue> a) { return a[0]; });
        // The mask keeps the length within 0 to 63: 70 gives 6 and -1 gives 63, where left() with
        // a negative length would return the whole text.
        AddMethod(QStringLiteral("Function Echo(s As String, n As Integer) As String"),
                  [](std::span<const ScriptValue> a) { return ScriptValue::FromText(a[0].ToText().left(int(a[1].ToInteger() & 63))); });
        AddMethod(QStringLiteral("Sub Fail(message As String)"), [](std::span<const ScriptValue> a) -> ScriptValue {
            throw OutOfBoundsException(a[0].ToText());
        });
        AddMethod(QStringLiteral("Function State() As Integer"), [engine](std::span<const ScriptValue>) {
            return ScriptValue::FromInteger(engine->State());
        });
        AddMethod(QStringLiteral("Function Lookup(h As Integer) As Dictionary"), [](std::span<const ScriptValue> a) {
            if (a[0].ToInteger() < 0)
                return ScriptValue();
            // Only the type name says Dictionary; the object behind it is a plain shared int.
            return ScriptValue::FromObject(std::make_shared<int>(int(a[0].ToInteger())), QStringLiteral("Dictionary"));
        });
    }
    QString ClassName() const override { return QStringLiteral("FuzzContext"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    // Declared before the context, whose State method keeps a pointer to it, so it is destroyed
    // after it.
    FuzzEngine engine;
    FuzzContext context(&engine);
    engine.SetContext(&context);
    engine.SetInstructionBudget(20000);
    engine.SetMemoryLimit(int64_t(16) << 20);
    engine.SetCallDepthLimit(200);
    // The size is passed because the input has no terminating zero.
    engine.SetSource(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    engine.Run();
    return 0;
}
