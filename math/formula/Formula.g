// The formula language of skins: arithmetic, comparison and logical operators over real numbers, names and
// calls. The lexer and the tree-building parser are generated from this file at build time.
grammar Formula;

options
{
    language = C;
    output = AST;
    ASTLabelType = pANTLR3_BASE_TREE;
    // Fixes the token type numbers, on which the builders select.
    tokenVocab = FormulaVocabulary;
}

tokens
{
    PARAM;
    NEGATE;
}

expression
    : logicalExpression EOF!
    ;

logicalExpression
    : andExpression (OR^ andExpression)*
    ;

andExpression
    : equalityExpression (AND^ equalityExpression)*
    ;

equalityExpression
    : relationalExpression ((EQUALS | NOTEQUALS)^ relationalExpression)*
    ;

relationalExpression
    : additiveExpression ((LTH | LTEQ | GT | GTEQ)^ additiveExpression)*
    ;

additiveExpression
    : multiplicativeExpression ((PLUS | MINUS)^ multiplicativeExpression)*
    ;

multiplicativeExpression
    : powerExpression ((MULT | DIV | MOD)^ powerExpression)*
    ;

// Left-associative like every other level: 2^3^2 is (2^3)^2.
powerExpression
    : unaryExpression (POW^ unaryExpression)*
    ;

// A prefix operator applies once, to a primary only: --2 must be written -(-2).
unaryExpression
    : primaryExpression
    | NOT^ primaryExpression
    | MINUS primaryExpression -> ^(NEGATE primaryExpression)
    ;

primaryExpression
    : '('! logicalExpression ')'!
    | value
    ;

value
    : INTEGER
    | FLOAT
    | STRING
    | DATETIME
    | BOOLEAN
    | functionCall
    | parameter
    ;

parameter
    : IDENT -> ^(PARAM IDENT)
    ;

functionCall
    : IDENT '(' (logicalExpression (',' logicalExpression)*)? ')' -> ^(IDENT logicalExpression*)
    ;

// Escapes are validated, never decoded: a token's text is always the characters as written.
STRING
    : '\'' (EscapeSequence | ' '..'&' | '('..'[' | ']'..'\u00FF')* '\''
    ;

OR : 'or' | '||' ;
AND : 'and' | '&&' ;
EQUALS : '==' | '=' ;
NOTEQUALS : '!=' | '<>' ;
LTH : '<' ;
LTEQ : '<=' ;
GT : '>' ;
GTEQ : '>=' ;
PLUS : '+' ;
MINUS : '-' ;
MULT : '*' ;
DIV : '/' ;
MOD : '%' ;
POW : '^' ;
NOT : 'not' | '!' ;

// Numbers carry neither sign nor exponent.
INTEGER : ('0'..'9')+ ;
FLOAT : ('0'..'9')* '.' ('0'..'9')+ ;

DATETIME : '#' (~'#')* '#' ;
BOOLEAN : 'true' | 'false' ;

IDENT
    : ('a'..'z' | 'A'..'Z' | '_' | '$') ('a'..'z' | 'A'..'Z' | '_' | '$' | '0'..'9' | '.')*
    ;

fragment EscapeSequence
    : '\\' ('\'' | '\\' | 'n' | 'r' | 't' | UnicodeEscape)
    ;

fragment UnicodeEscape
    : 'u' HexDigit HexDigit HexDigit HexDigit
    ;

fragment HexDigit
    : '0'..'9' | 'A'..'F' | 'a'..'f'
    ;

// Vertical tab is deliberately not whitespace.
WS
    : (' ' | '\t' | '\n' | '\u000C' | '\r') { $channel = HIDDEN; }
    ;
