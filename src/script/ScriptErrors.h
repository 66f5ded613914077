/*
 * Gives each kind of compile error a fixed number, which travels from the place that detects it,
 * through a program's diagnostics, to the host's CompilerError event. The numbers are distinct but
 * have gaps, so they suit comparisons and switches, not indexing.
 */
#pragma once

// The compiler error codes the engine reports through CompilerError, with the
// details keys each one fills.
struct ScriptErrors {
    // The lexer reports this for a character it does not know, a malformed number or hex literal,
    // and text after a line continuation.
    static constexpr long long Syntax = 1;
    static constexpr long long TypeMismatch = 2;             // FirstType (expected), SecondType (found)
    static constexpr long long TooComplex = 5;               // nesting too deep
    static constexpr long long TooManyArguments = 6;
    static constexpr long long NotEnoughArguments = 7;
    static constexpr long long WrongNumberOfArguments = 8;
    static constexpr long long IncompatibleArguments = 9;
    static constexpr long long UnknownName = 11;
    static constexpr long long UndefinedOperator = 12;
    static constexpr long long Redefined = 22;               // Path (the name already defined)
    static constexpr long long ReservedIdentifier = 62;      // Identifier
    // A string literal has to close on the line it starts on; the lexer reports this at the
    // opening quote, not at the line end where the search stopped.
    static constexpr long long MissingEndQuote = 68;
    static constexpr long long IfWithoutCondition = 72;
    static constexpr long long ThenExpected = 86;
    static constexpr long long MissingEndIf = 95;
    static constexpr long long MissingEndSelect = 96;
    static constexpr long long MissingNext = 97;
    static constexpr long long MissingWend = 98;
    static constexpr long long MissingEndTry = 99;
    static constexpr long long MissingLoop = 100;
    static constexpr long long TooFewParentheses = 101;
    static constexpr long long TooManyParentheses = 102;
    static constexpr long long ContinueOutsideLoop = 103;
    static constexpr long long NoSuchBlock = 104;            // BlockType ("For"), Reason ("exit", "end", ...)
    static constexpr long long DeclareNotAllowed = 132;
    static constexpr long long PtrNotAllowed = 133;
    static constexpr long long DelegateFromPtrNotAllowed = 134;
    static constexpr long long ElseIfWithoutCondition = 147;
    static constexpr long long PairNotAllowed = 155;
    static constexpr long long GetTypeInfoNotAllowed = 156;
    static constexpr long long ForWithoutCondition = 157;
    static constexpr long long WhileWithoutCondition = 158;
    static constexpr long long DelegateToPtrNotAllowed = 163;
    static constexpr long long DeclareLibNotAllowed = 165;
};
