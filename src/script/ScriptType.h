#pragma once

#include <QString>

#include <cstdint>

// The compile-time type of an expression, variable or parameter.
struct ScriptType {
    enum Base : uint8_t { Void, Nil, Boolean, Integer, Double, String, Color, Variant, Object, Array, Exception };

    Base base = Void;
    Base element = Void;  // for Array
    QString className;    // for Object / Exception, or the element's class of an Array

    static ScriptType of(Base b) { ScriptType t; t.base = b; return t; }
    static ScriptType object(const QString &cls) { ScriptType t; t.base = Object; t.className = cls; return t; }
    static ScriptType exception(const QString &cls) { ScriptType t; t.base = Exception; t.className = cls; return t; }
    static ScriptType arrayOf(const ScriptType &e)
    {
        ScriptType t;
        t.base = Array;
        t.element = e.base;
        t.className = e.className;
        return t;
    }
    ScriptType elementType() const
    {
        ScriptType t;
        t.base = element;
        t.className = className;
        return t;
    }
    bool isNumeric() const { return base == Integer || base == Double; }
    bool isReference() const { return base == Object || base == Array || base == Exception; }
    bool operator==(const ScriptType &o) const
    {
        return base == o.base && element == o.element
            && className.compare(o.className, Qt::CaseInsensitive) == 0;
    }
    bool operator!=(const ScriptType &o) const { return !(*this == o); }

    QString name() const;
    // The VarType of a value stored in a variable of this type.
    int varType() const;
};

// Reads a type name as a declaration writes it ("Integer", "String()", a
// class name). Returns Void for a name that is none of the language's types;
// the caller decides whether it is a host class.
ScriptType scriptTypeFromName(const QString &name);
