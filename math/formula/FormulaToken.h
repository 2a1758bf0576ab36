#pragma once
// Token types of the formula grammar, as the builders see them on tree nodes. The numbers are fixed by
// FormulaVocabulary.tokens; the recognizer checks at compile time that the generated parser agrees.

namespace Tarsk::Math::FormulaToken
{

constexpr int Param = 4;  // reference to a name; its only child is the IDENT node
constexpr int Negate = 5;  // prefix minus
constexpr int String = 6;
constexpr int Or = 7;
constexpr int And = 8;
constexpr int Equals = 9;
constexpr int NotEquals = 10;
constexpr int Lth = 11;
constexpr int LtEq = 12;
constexpr int Gt = 13;
constexpr int GtEq = 14;
constexpr int Plus = 15;
constexpr int Minus = 16;
constexpr int Mult = 17;
constexpr int Div = 18;
constexpr int Mod = 19;
constexpr int Pow = 20;
constexpr int Not = 21;
constexpr int Integer = 22;
constexpr int Float = 23;
constexpr int DateTime = 24;
constexpr int Boolean = 25;
constexpr int Ident = 26;  // a call: the children are the arguments
constexpr int WhiteSpace = 30;
constexpr int LeftParen = 31;
constexpr int RightParen = 32;
constexpr int Comma = 33;

}  // namespace Tarsk::Math::FormulaToken
