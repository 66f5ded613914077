/*
 * Turns a numeric error code of the script compiler into a sentence a user can read.
 * ErrorCodeToString fetches the template for the code from a constant table and hands it to
 * Substitute, which walks it once from left to right, copying plain characters and replacing each
 * placeholder with its value from the details. A code without a template skips that step and comes
 * back as a generic text with its number. The table is the only thing kept between calls and is
 * not changed once built, so calls may come in any order. Key names must match the details
 * exactly, because QMap compares QString keys case-sensitively.
 */
#include "bundles/XojoScriptMessages.h"

#include <QHash>

namespace {

// The compiler's codes and their English sentences. Codes without an entry
// are left out on purpose: the engine never reports them.
const QHash<qint64, QString> &MessageTable()
{
    // Built once, safely even when two threads ask first at the same time.
    static const QHash<qint64, QString> table{
        {1, QStringLiteral("Syntax error.")},
        {2, QStringLiteral("Type mismatch error.  Expected %FirstType, but got %SecondType.")},
        {3, QStringLiteral("Only modules can be imported, but this is not a module.")},
        {4, QStringLiteral("Can't import \"%TypeName\" because its member \"%Name\" would conflict with the \"%ExistingName\" that is already defined in this block.")},
        {5, QStringLiteral("This line is too complex. Please simplify it.")},
        {6, QStringLiteral("This method requires fewer parameters than were passed.")},
        {7, QStringLiteral("This method requires more parameters than were passed.")},
        {8, QStringLiteral("Wrong number of parameters.")},
        {9, QStringLiteral("Parameters are not compatible with this function.")},
        {10, QStringLiteral("Type mismatch error. A %FirstType parameter can't have a %SecondType default value.")},
        {11, QStringLiteral("This item does not exist.")},
        {12, QStringLiteral("You have used an operator that is not compatible with the data types specified.")},
        {13, QStringLiteral("Logic operations require boolean values.")},
        {14, QStringLiteral("Array bounds must be integers.")},
        {15, QStringLiteral("Can't call something that isn't a function.")},
        {16, QStringLiteral("This is not an array but you are using it as one.")},
        {17, QStringLiteral("This array has more dimensions than you have provided.")},
        {18, QStringLiteral("This array has fewer dimensions than you have provided.")},
        {19, QStringLiteral("This array method works only for one-dimensional arrays.")},
        {20, QStringLiteral("This type conversion is only implemented for one-dimensional arrays.")},
        {21, QStringLiteral("You can't pass an expression as a parameter that is defined as ByRef.")},
        {22, QStringLiteral("Redefined identifier. This name is already defined by %Path.")},
        {23, QStringLiteral("Code generator failed.")},
        {24, QStringLiteral("There are several items with this name and it is not clear which one the call refers to.")},
        {25, QStringLiteral("Multiple inheritance is not allowed.")},
        {27, QStringLiteral("One of the interfaces of this class is not of type class interface.")},
        {28, QStringLiteral("You can only inherit from a class.")},
        {29, QStringLiteral("This class is missing the %MethodName method from the interface %InterfaceName.")},
        {30, QStringLiteral("This ubound value is less than -1, but an array cannot have fewer than zero elements.")},
        {31, QStringLiteral("You must use the value returned by this function.")},
        {32, QStringLiteral("\"Self\" does not mean anything in a module method.")},
        {33, QStringLiteral("\"Me\" does not mean anything in a module method.")},
        {34, QStringLiteral("You cannot return a value because this method has not defined a return type.")},
        {35, QStringLiteral("Exception objects must be subclasses of RuntimeException.")},
        {36, QStringLiteral("Return type (%FirstType) does not match interface method's return type (%SecondType).")},
        {37, QStringLiteral("Return type (%FirstType) does not match overridden method's return type (%SecondType).")},
        {38, QStringLiteral("Event handlers are only legal inside classes.")},
        {39, QStringLiteral("You cannot implement a nonexistent event.")},
        {40, QStringLiteral("Destructors can't have parameters.")},
        {41, QStringLiteral("Modules do not have superclasses, so \"Super\" does not mean anything in a module method.")},
        {42, QStringLiteral("The current class does not have a superclass, so \"Super\" does not mean anything in this method.")},
        {43, QStringLiteral("This #else does not have a matching #if preceding it.")},
        {44, QStringLiteral("This #endif does not have a matching #if preceding it.")},
        {45, QStringLiteral("Only Boolean constants can be used with #if.")},
        {46, QStringLiteral("Only Boolean constants can be used with #if.")},
        {47, QStringLiteral("The Next variable (%TrailingVariable) does not match the loop's counter variable (%LoopVariable).")},
        {48, QStringLiteral("The size of an array must be a constant or number.")},
        {49, QStringLiteral("You can't pass an array to an external function.")},
        {50, QStringLiteral("External functions cannot use objects as parameters.")},
        {51, QStringLiteral("External functions cannot use ordinary strings as parameters. Use CString, PString, WString, or CFStringRef instead.")},
        {52, QStringLiteral("This kind of array can not be sorted.")},
        {53, QStringLiteral("This property is protected. It can only be used from within its class.")},
        {54, QStringLiteral("This method is protected. It can only be called from within its class.")},
        {55, QStringLiteral("This local variable or constant has the same name as a Declare in this method. You must resolve this conflict.")},
        {56, QStringLiteral("This global variable has the same name as a global function. You must resolve this conflict.")},
        {57, QStringLiteral("This property has the same name as a method. You must resolve this conflict.")},
        {58, QStringLiteral("This property has the same name as an event. You must resolve this conflict.")},
        {59, QStringLiteral("This global variable has the same name as a class. You must resolve this conflict.")},
        {60, QStringLiteral("This global variable has the same name as a module. You must change one of them.")},
        {61, QStringLiteral("This local variable or parameter has the same name as a constant. You must resolve this conflict.")},
        {62, QStringLiteral("%Identifier is reserved and can't be used as a variable or property name.")},
        {63, QStringLiteral("There is no class with this name.")},
        {64, QStringLiteral("The library name must be a string constant.")},
        {65, QStringLiteral("This Declare Function statement is missing its return type.")},
        {66, QStringLiteral("You can't use the New operator with this class.")},
        {67, QStringLiteral("This method doesn't return a value.")},
        {68, QStringLiteral("End quote missing.")},
        {69, QStringLiteral("A class cannot be its own superclass.")},
        {70, QStringLiteral("Cannot assign a value to this property.")},
        {71, QStringLiteral("Cannot get this property's value.")},
        {72, QStringLiteral("The if statement is missing its condition.")},
        {73, QStringLiteral("The current function must return a value, but this Return statement does not specify any value.")},
        {74, QStringLiteral("Parameter options %FirstOption and %SecondOption are incompatible.")},
        {75, QStringLiteral("Parameter option %Option was already specified.")},
        {76, QStringLiteral("A parameter passed by reference cannot have a default value.")},
        {77, QStringLiteral("A ParamArray cannot have a default value.")},
        {78, QStringLiteral("An Assigns parameter cannot have a default value.")},
        {79, QStringLiteral("An Extends parameter cannot have a default value.")},
        {80, QStringLiteral("Only the first parameter may use the Extends option.")},
        {81, QStringLiteral("Only the last parameter may use the Assigns option.")},
        {82, QStringLiteral("An ordinary parameter cannot follow a ParamArray.")},
        {83, QStringLiteral("Only one parameter may use the Assigns option.")},
        {84, QStringLiteral("Only one parameter may use the ParamArray option.")},
        {85, QStringLiteral("A ParamArray cannot have more than one dimension.")},
        {86, QStringLiteral("The keyword 'Then' is expected after this if statement's condition.")},
        {87, QStringLiteral("Type \"%TypeName\" has no member named \"%Name\".")},
        {88, QStringLiteral("Constants must be defined with constant values.")},
        {89, QStringLiteral("Illegal use of the Call keyword.")},
        {90, QStringLiteral("No cases may follow the Else block.")},
        {91, QStringLiteral("\"%AccessorType\" is not a legal property accessor type.")},
        {92, QStringLiteral("This %1 accessor must end with \"End %1\", not \"End %2\".")},
        {93, QStringLiteral("Duplicate method definition.")},
        {94, QStringLiteral("The library name for this declaration is blank.")},
        {95, QStringLiteral("This If statement is missing an End If statement.")},
        {96, QStringLiteral("This Select Case statement is missing an End Select statement.")},
        {97, QStringLiteral("This For loop is missing its Next statement.")},
        {98, QStringLiteral("This While loop is missing its Wend statement.")},
        {99, QStringLiteral("This Try statement is missing an End Try statement.")},
        {100, QStringLiteral("This Do loop is missing its Loop statement.")},
        {101, QStringLiteral("Too few parentheses.")},
        {102, QStringLiteral("Too many parentheses.")},
        {103, QStringLiteral("The Continue statement only works inside a loop.")},
        {104, QStringLiteral("There is no %BlockType block to %Reason here.")},
        {105, QStringLiteral("Shared methods cannot access instance properties.")},
        {106, QStringLiteral("Shared methods cannot access instance properties.")},
        {107, QStringLiteral("Shared computed property accessors cannot access instance properties.")},
        {108, QStringLiteral("Shared computed property accessors cannot access instance methods.")},
        {109, QStringLiteral("The constructor of this class is protected, and can only be called from within this class.")},
        {110, QStringLiteral("This string field needs to specify its length.")},
        {111, QStringLiteral("Structures cannot contain %FieldType fields.")},
        {112, QStringLiteral("Structures cannot contain multidimensional arrays.")},
        {113, QStringLiteral("Enumerated types can only contain integers.")},
        {114, QStringLiteral("An enumeration cannot be defined in terms of another enumeration.")},
        {115, QStringLiteral("This is a constant; its value can't be changed.")},
        {116, QStringLiteral("A string field must be at least 1 byte long.")},
        {117, QStringLiteral("The storage size specifier only applies to string fields.")},
        {118, QStringLiteral("A structure cannot contain itself.")},
        {121, QStringLiteral("This type is private, and can only be used within its module.")},
        {122, QStringLiteral("Class members cannot be global.")},
        {123, QStringLiteral("Module members must be public or private; they cannot be protected.")},
        {124, QStringLiteral("Members of inner modules cannot be global.")},
        {125, QStringLiteral("A Dim statement creates only one new object at a time.")},
        {126, QStringLiteral("A constant was expected here, but this is some other kind of expression.")},
        {127, QStringLiteral("This module is private, and can only be used within its containing module.")},
        {128, QStringLiteral("Duplicate property definition.")},
        {129, QStringLiteral("This datatype cannot be used as an array element.")},
        {130, QStringLiteral("Delegate parameters cannot be optional.")},
        {131, QStringLiteral("Delegates cannot use Extends, Assigns, or ParamArray.")},
        {132, QStringLiteral("The Declare statement is illegal in scripts.")},
        {133, QStringLiteral("It is not legal to dereference a Ptr value in a script.")},
        {134, QStringLiteral("Delegate creation from Ptr values is not allowed in scripts.")},
        {135, QStringLiteral("Duplicate constant definition.")},
        {136, QStringLiteral("Ambiguous interface method implementation.")},
        {137, QStringLiteral("Illegal explicit interface method implementation.  The class does not claim to implement this interface.")},
        {138, QStringLiteral("The interface does not declare this method.")},
        {139, QStringLiteral("This method contains a #if without a closing #endif statement.")},
        {140, QStringLiteral("This interface contains a cyclical interface aggregation.")},
        {141, QStringLiteral("The extends modifier cannot be used on a class method.")},
        {142, QStringLiteral("You cannot assign a non-value type to a value.")},
        {143, QStringLiteral("Duplicate attribute name.")},
        {144, QStringLiteral("Delegates cannot return structures.")},
        {145, QStringLiteral("You cannot create a delegate from this identifier.")},
        {146, QStringLiteral("You cannot use an Operator_Convert method to perform a convert-to operation on an interface.")},
        {147, QStringLiteral("The ElseIf statement is missing its condition.")},
        {148, QStringLiteral("This type cannot be used as an explicit constant type.")},
        {149, QStringLiteral("Recursive constant declaration error.")},
        {150, QStringLiteral("%Message")},
        {151, QStringLiteral("This is not a local variable or parameter.")},
        {152, QStringLiteral("The maximum units in last position parameter must be a constant.")},
        {153, QStringLiteral("The maximum units in last position parameter is out of range.")},
        {154, QStringLiteral("The StructureAlignment attribute's value must be one of the following: 1, 2, 4, 8, 16, 32, 64 or 128.")},
        {155, QStringLiteral("Pair creation via the : operator is not allowed in scripts.")},
        {156, QStringLiteral("Introspection via the GetTypeInfo operator is not allowed in scripts.")},
        {157, QStringLiteral("The For statement is missing its condition.")},
        {158, QStringLiteral("The While statement is missing its condition.")},
        {159, QStringLiteral("Unsigned integer used in negative step loops can cause an infinite loop.")},
        {160, QStringLiteral("Must use Objects with Is.")},
        {161, QStringLiteral("Only objects can be used with %Keyword.")},
        {162, QStringLiteral("%TypeName does not have an event named %EventName.")},
        {163, QStringLiteral("Converting Delegates to Ptrs is not allowed in scripts.")},
        {164, QStringLiteral("WeakAddressOf can only be used on instance methods.")},
        {165, QStringLiteral("Declares directly into the runtime via Lib \" are no longer allowed.")},
        {166, QStringLiteral("Objective-C declares must have at least one parameter (the target of the message).")},
        {167, QStringLiteral("This property shadows a property of a different type.")},
        {168, QStringLiteral("Goto target not found (%Label).")},
        {169, QStringLiteral("'#pragma warning' requires an warning message.")},
        {170, QStringLiteral("'#pragma error' requires an error message.")},
        {171, QStringLiteral("Duplicate label.")},
        {172, QStringLiteral("Object properties cannot have default values.")},
        {173, QStringLiteral("Array properties cannot have default values.")},
        {178, QStringLiteral("This is a type name, not a variable; values can't be assigned to it.")},
        {179, QStringLiteral("This is a module, not a variable; values can't be assigned to it.")},
        {180, QStringLiteral("Can't find a type with this name.")},
        {181, QStringLiteral("Expected a type name but found %TypeName instead.")},
        {182, QStringLiteral("Can't find a type or module with this name.")},
        {183, QStringLiteral("Expected a type or module name here but found %Name instead.")},
        {184, QStringLiteral("Extension method %Name requires a conversion from %OriginalType to %NewType; use CType to explicitly convert first.")},
        {185, QStringLiteral("Can't find a type with this name. Did you mean %Name?")},
        {186, QStringLiteral("Undefined operator. Type %LeftType does not define \"%Operator\" with type %RightType.")},
        {187, QStringLiteral("Undefined operator. Type %TypeName does not define \"%Operator\".")},
        {188, QStringLiteral("Cannot import %Name from %Source because it is Global, not Public.")},
        {189, QStringLiteral("Cannot import %Name from %Source because it is Private to its container, not Public.")},
        {190, QStringLiteral("Expected a value of type %FirstType, but found a static namespace reference to %SecondType instead.")},
        {191, QStringLiteral("Cannot create an instance of %TypeName with New because it is not a class.")},
        {192, QStringLiteral("Cannot create an instance of %TypeName with New because it is not a class. Did you mean %Replacement?")},
        {194, QStringLiteral("Too many arguments: got %ArgCount, expected only %ParamCount.")},
        {195, QStringLiteral("Too many arguments: got %ArgCount, expected no more than %ParamCount.")},
        {196, QStringLiteral("Missing argument: need a %TypeName value for parameter %Name.")},
        {197, QStringLiteral("Not enough arguments: got %ArgCount, expected %ParamCount.")},
        {198, QStringLiteral("Not enough arguments: got %ArgCount, expected at least %ParamCount.")},
        {199, QStringLiteral("Assignment accessor must be invoked by assigning a value.")},
        {200, QStringLiteral("This method cannot accept an assigned value (it lacks an Assigns parameter).")},
        {201, QStringLiteral("Parameter \"%Name\" expects %FirstType, but this is %SecondType.")},
        {202, QStringLiteral("Expected (%ParamTypes), but these arguments are (%ArgTypes).")},
        {203, QStringLiteral("ParamArray \"%Name\" expects values of %FirstType, but this is %SecondType.")},
        {204, QStringLiteral("Instance methods need an object: call this on an instance of %Type.")},
        {205, QStringLiteral("Extension methods need a base expression: call this on a value of %Type.")},
        {206, QStringLiteral("Static reference to instance method: call this on an instance of %Type.")},
        {207, QStringLiteral("Static reference to extension method: call this on a value of %Type.")},
        {208, QStringLiteral("This method extends %FirstType, but the base expression is %SecondType.")},
        {209, QStringLiteral("Cannot convert from %OriginalType to %NewType because %Converter is protected.")},
    };
    // Handing out a const reference avoids copying the table on each lookup, and the static object
    // stays valid until the program exits. QHash fills itself from the list one entry after
    // another, so a code written twice would silently keep the later sentence; give a new entry a
    // number that is not in the list yet. Two codes may share one sentence, as 45 and 46 do, so a
    // sentence cannot be mapped back to a single code.
    return table;
}

// Decides where a placeholder's key starts and stops, and so which names the details can be asked
// for. The test uses fixed ASCII ranges instead of QChar::isLetterOrNumber, which would also
// accept accented letters and other scripts and so pull neighbouring text into a key. Underscores,
// hyphens and dots end a key too: "%First_Type" asks for "First" and leaves "_Type" as plain text.
bool IsKeyCharacter(QChar c)
{
    // This is a single UTF-16 code unit, not always a whole character. Characters outside the
    // basic plane arrive as two surrogate halves, both at 0xD800 or above, so neither half falls
    // into a range below and such a character ends a key.
    const ushort u = c.unicode();
    // Upper and lower case need separate ranges because they do not touch in ASCII: 'Z' is 0x5A
    // and 'a' is 0x61, with signs such as '[' and '_' between them. Digits count from the first
    // position on, which the template of code 92 needs for its keys "1" and "2".
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

}  // namespace

namespace XojoScriptMessages {

// Combines one table lookup with one pass of Substitute. With code 22 and the detail "Path" set to
// "App.Count", the result is "Redefined identifier. This name is already defined by App.Count."
// Details that the template does not mention are ignored, and details that it mentions but the map
// lacks leave a gap in the sentence, so a caller gets no signal that a key was misspelled. Every
// qint64 is accepted, zero and negative numbers included.
QString ErrorCodeToString(qint64 code, const QMap<QString, QString> &details)
{
    // For an unknown code value() gives an empty QString and adds nothing to the table, so one
    // lookup answers both whether there is a sentence and what it is. This works only as long as
    // no entry holds an empty sentence, since such an entry would look like a missing one.
    const QString text = MessageTable().value(code);
    // The test looks at the template, not at the filled sentence. Code 150 consists of "%Message"
    // alone, so without that detail the template is still found and the result is an empty string,
    // not "Error 150". A caller that must show something has to check for that itself.
    if (!text.isEmpty())
        return Substitute(text, details);
    // The details are dropped on this path, as there is no template to put them in. The number is
    // written in plain decimal without grouping: 26, which has no entry, gives "Error 26", and -1
    // gives "Error -1".
    return QStringLiteral("Error ") + QString::number(code);
}

// Scans the text with one index and takes one of four paths on each turn: an ordinary character or
// a final "%" is copied, "%%" becomes one "%", a "%" before anything that cannot start a key is
// copied, and a key is replaced. Each path moves the index forward by at least one, so the loop
// must end. For example, "got %ArgCount, expected only %ParamCount." with the values 3 and 2
// becomes "got 3, expected only 2."
QString Substitute(const QString &text, const QMap<QString, QString> &details)
{
    // The result grows in a string of its own while the input stays as it is. Replacing inside the
    // text would shift the later positions whenever a value is longer or shorter than its
    // placeholder, and would let the scan run into inserted values.
    QString out;
    // The 32 extra characters leave some room for values longer than their placeholders. This is
    // only a hint that saves reallocations; append still grows the string when the values need
    // more.
    out.reserve(text.size() + 32);
    const qsizetype n = text.size();
    // Between turns of the loop, everything before pos has been dealt with and its result is in
    // out, while nothing from pos onwards has been written. Every branch below has to keep this,
    // by moving pos exactly past the characters it has consumed.
    qsizetype pos = 0;
    // An empty text never enters the loop and gives an empty result.
    while (pos < n) {
        const QChar c = text.at(pos);
        // The second half of this test also guards the read of the following character, because
        // QString::at must not be called with an index at or past the end. A "%" that closes the
        // text has nothing after it and is copied as it stands, so "100%" stays "100%".
        if (c != QLatin1Char('%') || pos + 1 >= n) {
            out.append(c);
            ++pos;
            continue;
        }
        // Here pos + 1 is less than n, as the branch above has taken every other case.
        const QChar next = text.at(pos + 1);
        // This has to come before the test for key characters. "%" is not one of them, so without
        // this branch the first sign would be copied alone and the second would be looked at
        // afresh: "%%Name" would then give a "%" followed by the value of "Name", where it now
        // gives the literal text "%Name".
        if (next == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            // Both signs are consumed together, so the second cannot open a placeholder. In
            // "%%%Name" the first two give "%" and the third starts the key "Name".
            pos += 2;
            continue;
        }
        // A lone percent sign in running text survives: "50% of" is returned unchanged, because a
        // space cannot start a key. Dropping the sign or treating it as an empty key would damage
        // such text.
        if (!IsKeyCharacter(next)) {
            out.append(c);
            // Only the percent sign is consumed. The character after it gets its own turn in the
            // loop, where it is copied like any other.
            ++pos;
            continue;
        }
        // The scan begins on the character just tested, which is known to belong to the key. The
        // loop below therefore moves end at least once, and the key is never empty.
        qsizetype end = pos + 1;
        // The bound is tested first so that at() is not called past the end when a key closes the
        // text. The run is taken as long as possible and looked up as a whole: "%NameList" asks
        // for "NameList" even if the details hold only "Name". A template therefore needs a
        // separator, such as a space, quote or bracket, before any letter or digit that follows a
        // value. For "%Name" at pos 5, end stops at 10, and the key is the 4 characters from index
        // 6.
        while (end < n && IsKeyCharacter(text.at(end)))
            ++end;
        // Inserted values are never scanned again.
        out.append(details.value(text.mid(pos + 1, end - pos - 1)));
        // end is the index of the first character outside the key, or n when the key closes the
        // text. That character has not been copied yet and gets its own turn, so punctuation is
        // kept and two placeholders in a row, as in "%Name%Type", are both filled.
        pos = end;
    }
    // A missing detail has added an empty string, so the punctuation around its placeholder
    // remains, as in the empty quotes of "Parameter \"\" expects".
    return out;
}

}  // namespace XojoScriptMessages
