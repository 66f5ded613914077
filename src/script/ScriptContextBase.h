#pragma once

#include "script/ScriptValue.h"

#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

struct ScriptMethodDeclaration;

// The object a script runs against. Its methods are what the script can
// call besides its own code and the built-ins: each is a global name in the
// script, chosen by name and argument count (so "DictionaryCreate(h)" and
// "DictionaryCreate(h, d)" are two methods).
//
// A host derives from this class (or makes one) and adds its methods before
// handing it to an engine, for example
//
//   AddMethod("Function Setting(name As String) As String",
//             [this](std::span<const ScriptValue> a) { return ScriptValue::FromText(Setting(a[0].ToText())); });
//   AddMethod("Sub ScriptComplete(code As Integer)", ...);
//   AddMethod("Function DictionaryLookup(handle As Integer) As Dictionary", ...);
//
// Parameter and result types are Integer, Double, String, Boolean, Color,
// Variant, an array of one of them ("String()") or a host class name; a class
// name that is not one of the language's types declares a host class, which
// scripts can then name in "Dim d As Dictionary". The arguments arrive
// converted to the declared types; the returned value is converted to the
// declared result type (a Sub's result is ignored). A method may throw a
// RuntimeException (or any of its subclasses, or std::exception): the script
// sees it as a run-time error that Try can catch.
//
// The method table must be complete before the first run and is only read
// afterwards, so one context can serve engines on several threads if its
// methods allow it. The engine holds no lock while a method runs; a method may
// call back into the engine that called it (for example to read State).
class ScriptContextBase {
public:
    using Method = std::function<ScriptValue(std::span<const ScriptValue> args)>;

    ScriptContextBase();
    virtual ~ScriptContextBase();
    ScriptContextBase(const ScriptContextBase &) = delete;
    ScriptContextBase &operator=(const ScriptContextBase &) = delete;

    // Part of a compiled script's cache key: two contexts with the same class
    // name must offer the same methods.
    virtual QString ClassName() const;

    // declaration: "Sub Name(a As T, ...)" or "Function Name(a As T, ...) As R".
    // Throws std::invalid_argument for a declaration it cannot read, or one
    // that repeats a name with the same argument count.
    void AddMethod(const QString &declaration, Method method);
    // Makes a host class name known without a method that uses it.
    void DeclareClass(const QString &className);

    // Used by the compiler.
    const std::vector<std::shared_ptr<const ScriptMethodDeclaration>> &methods() const { return m_methods; }
    const std::vector<QString> &classNames() const { return m_classNames; }
    QString signature() const;  // every declaration, for the cache key

private:
    void addClass(const QString &name);
    std::vector<std::shared_ptr<const ScriptMethodDeclaration>> m_methods;
    std::vector<QString> m_classNames;
};
