#pragma once
// Scripts whose compile time follows their shape, each within every bound on what a skin's script may say
// (tokens, declarations, statements per block and per statement, nesting): seconds to a minute of compiling
// in a few hundred kilobytes. The skin tests and the benchmark load the same family.

#include <algorithm>
#include <string>
#include <vector>

namespace TarskTest
{

// The pattern count times, every '#' replaced by the number (from first on) and every '@' by the next one.
inline std::string NumberedScript(const std::string& pattern, int count, int first = 0)
{
    std::string text;
    for (int i = first; i < first + count; ++i)
        for (const char c : pattern)
            text += c == '#' ? std::to_string(i) : c == '@' ? std::to_string(i + 1) : std::string(1, c);
    return text;
}

// count statements in blocks of at most 1000 (a block may hold 1024).
inline std::string ScriptInBlocks(const std::string& statement, int count)
{
    std::string text;
    for (int done = 0; done < count; done += 1000)
        text += "{\n" + NumberedScript(statement, std::min(1000, count - done)) + "}\n";
    return text;
}

// The text in a script's string literal: its line breaks written "\n".
inline std::string ScriptLiteral(const std::string& text)
{
    std::string literal;
    for (const char c : text)
        literal += c == '\n' ? std::string("\\n") : std::string(1, c);
    return literal;
}

// One shape: the skin's script file, and the code of an action a timer runs every 20 ms when there is one
// (or, with item, the action of each of two collection items, compiled as the items are made).
struct SScriptShape
{
    const char* name;
    std::string file;
    std::string action;
    bool item = false;
};

inline std::vector<SScriptShape> ScriptShapes()
{
    const std::string overloads =
        NumberedScript("class A# {}\n", 300) + NumberedScript("void f(A# a) {}\n", 300);
    return {
        {"2040 globals, each initialised from the next one",
         NumberedScript("int g# = g@ + 1;\n", 2040) + "int g2040 = 0;\n", ""},
        {"a chain of 500 classes, each deriving from the previous",
         "class C0 { void m0() {} }\n" + NumberedScript("class C@ : C# { void m@() {} }\n", 499), ""},
        {"a chain of 1000 classes, each deriving from the next",
         NumberedScript("class C# : C@ { void m#() {} }\n", 999) + "class C999 {}\n", ""},
        {"1800 for loops in one function",
         "void loops() {\nint x = 0;\n" +
             NumberedScript("for (int i = 0; i < 2; i++) { if (i == 1) continue; x += i; }\n", 1800) + "}\n",
         ""},
        {"a base class of 500 methods and 1000 classes deriving from it",
         "class Base {\n" + NumberedScript("void m#() {}\n", 500) + "}\n" +
             NumberedScript("class D# : Base {}\n", 1000),
         ""},
        {"12000 dictionary-literal entries",
         "dictionary d = {" + NumberedScript("{'k#', #}, ", 11999) + "{'k', 1}};\n", ""},
        // Each label with a block of its own: no statement grows past its bound.
        {"15900 case labels",
         "int labels(int x) {\nswitch (x) {\n" + NumberedScript("case #: {}\n", 15900) + "}\nreturn 0;\n}\n",
         ""},
        {"1000 overloads and 7747 calls",
         NumberedScript("class A# {}\n", 1000) + NumberedScript("void f(A# a) {}\n", 1000) +
             "void calls() {\nA7 a;\n" + ScriptInBlocks("f(a);\n", 7747) + "}\n",
         ""},
        // Code of the skin's own actions is compiled with the module, within the same time.
        {"an action making 4000 calls against 300 overloads", overloads,
         "A7 a;\n" + ScriptInBlocks("f(a);\n", 4000)},
        // Code of collection items is checked as the items are made, within what is left of the skin's time.
        {"collection items' actions making 4000 calls against 300 overloads", overloads,
         "A7 a;\n" + ScriptInBlocks("f(a);\n", 4000), true},
        // A text a script compiles while it runs is checked on its own.
        {"exec of 1500 calls against 300 overloads, at every tick",
         overloads + "string slow = \"" + ScriptLiteral("A7 a;\n" + ScriptInBlocks("f(a);\n", 1500)) +
             "\";\n",
         "exec(slow);"},
    };
}

// The shape as a skin: its script file "shape.as" and, with an action, a timer of 20 ms that runs it (or two
// collection items that hold it).
inline std::string ScriptShapeSkin(const SScriptShape& shape)
{
    std::string model = "<SCRIPT src=\"shape.as\"/>";
    if (shape.item)
        model +=
            "<COLLECTION id=\"items\" count=\"2\"><PARAM id=\"$item_id$.go\" max=\"1\"/><ACTION "
            "type=\"Script\" id=\"$item_id$.run\" script=\"" +
            shape.action +
            "\"/><ACTION_TRIGGER action_id=\"$item_id$.run\" event_id=\"$item_id$.go.value_changed\"/>"
            "</COLLECTION>";
    else if (!shape.action.empty())
        model += "<TIMER id=\"tick\" refresh_time_ms=\"20\"/><ACTION type=\"Script\" id=\"run\" script=\"" +
                 shape.action + "\"/><ACTION_TRIGGER action_id=\"run\" event_id=\"tick.elapsed\"/>";
    return "<SKIN width=\"120\" height=\"60\"><MODEL>" + model +
           "</MODEL><TEXT text=\"shape\" width=\"100\" height=\"20\"/></SKIN>";
}

}  // namespace TarskTest
