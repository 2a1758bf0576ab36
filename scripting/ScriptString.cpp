/*
 * Gives scripts a string type backed by std::string, with its text counted against a script memory
 * budget. Register hands the engine the callbacks, with the budget as their auxiliary pointer, and
 * a factory that holds the literals. A callback that may grow a string asks HasRoom first, changes
 * the text, then calls Recharge to record the real capacity; a refusal sets a script exception and
 * leaves a valid string behind. Charges are keyed by the string's address, so Destruct and
 * ClearResult drop them when that string ends. Numbers are written and read without regard to the
 * host's locale.
 */
#include "scripting/ScriptString.h"

#include <angelscript.h>
#include <scriptarray.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>

#include "scripting/ScriptMemoryBudget.h"

using namespace AngelScript;

namespace Tarsk::AngelScriptEngine
{

namespace
{

constexpr const char* kOutOfMemory = "Out of memory";
constexpr const char* kOutOfRange = "Out of range";

// Made once, on first use, and kept for the life of the process. The static's initialization is
// thread-safe, so engines on several threads can share the handle.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Marks the running context as failed but does not unwind C++: the callback goes on until it
// returns, so callers must leave by themselves afterwards. With no script running on the thread
// there is no context, and the failure shows only in the caller's return value.
void RaiseException(const char* text)
{
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException(text);
}

// Relies on Register passing the budget as the auxiliary pointer with every behaviour, method and
// global function. One registered without it would dereference null here.
CScriptMemoryBudget& BudgetOf(asIScriptGeneric* generic)
{
    return *static_cast<CScriptMemoryBudget*>(generic->GetAuxiliary());
}

// For methods and the destructor, where the object already exists. The constructors get raw memory
// from the same GetObject call and must place a string there first; global functions have no
// object at all.
std::string& Self(asIScriptGeneric* generic)
{
    return *static_cast<std::string*>(generic->GetObject());
}

// The index counts the declared parameters from 0, without the object itself: for insert(pos,
// other) the text is argument 1.
const std::string& StringArgument(asIScriptGeneric* generic, asUINT index)
{
    return *static_cast<const std::string*>(generic->GetArgObject(index));
}

// Room for the string to hold length bytes; the script exception otherwise.
bool HasRoom(CScriptMemoryBudget& budget, const std::string& string, size_t length)
{
    // Text that fits the present capacity needs no new memory, so the budget is not asked.
    // Otherwise a successful ChargeString has already booked length in place of the old charge,
    // and the caller is expected to make the change and settle the figure with Recharge.
    if (length <= string.capacity() || budget.ChargeString(&string, length))
        return true;
    RaiseException(kOutOfMemory);
    return false;
}

// What the string holds now, after a change that had room: growth beyond the length asked for (the
// library's own reserve) is counted all the same.
void Recharge(CScriptMemoryBudget& budget, const std::string& string)
{
    // Forced, because the memory is already taken. For example, a full string of capacity 100 that
    // gains one byte asks HasRoom for 101, but the library may allocate 200; this call then
    // records the 200, even if that passes the limit.
    budget.ChargeString(&string, string.capacity(), true);
}

// Replaces the string's text, charged.
bool Assign(CScriptMemoryBudget& budget, std::string& target, const char* data, size_t size)
{
    // The check comes before the change, so a refused assignment leaves the old text and its old
    // charge as they were.
    if (!HasRoom(budget, target, size))
        return false;
    target.assign(data, size);
    Recharge(budget, target);
    return true;
}

bool Append(CScriptMemoryBudget& budget, std::string& target, const char* data, size_t size)
{
    // The subtraction tests for a wrap before the two sizes are added. A wrapped sum would look
    // like a small request and pass the budget check.
    if (size > SIZE_MAX - target.size() || !HasRoom(budget, target, target.size() + size))
        return false;
    target.append(data, size);
    Recharge(budget, target);
    return true;
}

// The return value of a function that returns a string, made in the place the engine gives.
std::string& NewResult(asIScriptGeneric* generic)
{
    // The return location is raw memory, so a callback must call this once, before it writes the
    // result or leaves early. Assigning to the location without it would treat garbage as a
    // string.
    return *new (generic->GetAddressOfReturnLocation()) std::string();
}

// A function that raised an exception leaves its result empty and uncharged: the engine may not destroy
// a return value after an exception.
void ClearResult(CScriptMemoryBudget& budget, std::string& result)
{
    // Swapping with a temporary frees the buffer, where clear() would keep it. The charge is
    // dropped as well, since no later Destruct can be counted on to do it; a stale entry would
    // stay in the budget under this address.
    std::string().swap(result);
    budget.ForgetString(&result);
}

// ---- conversions of the primitive types, as the standard add-on writes them

template <class T>
std::string ToText(T value)
{
    // The stream's default format gives floating values six significant digits: 3.14159265 becomes
    // "3.14159" and 1000000.0 becomes "1e+06". The classic locale keeps the decimal point and adds
    // no digit grouping.
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

// A non-template overload wins over the template for bool; the stream would otherwise write 1 or
// 0.
std::string ToText(bool value)
{
    return value ? "true" : "false";
}

template <class T>
T Argument(asIScriptGeneric* generic)
{
    // Copies the bytes of the first argument instead of reading through a typed pointer, so
    // alignment and aliasing do not matter. T must match the type in the registered declaration,
    // since its size decides how much is read.
    void* address = generic->GetAddressOfArg(0);
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

// Must stand before the bool versions of the value operators are instantiated in Register.
template <>
bool Argument<bool>(asIScriptGeneric* generic)
{
    return *static_cast<const bool*>(generic->GetAddressOfArg(0)) != 0;
}

// ---- behaviours

void Construct(asIScriptGeneric* generic)
{
    new (generic->GetObject()) std::string();
}

void CopyConstruct(asIScriptGeneric* generic)
{
    // The empty string is built before the budget is asked, so when the copy is refused the object
    // is still a valid string that Destruct can handle.
    std::string& self = *new (generic->GetObject()) std::string();
    const std::string& other = StringArgument(generic, 0);
    Assign(BudgetOf(generic), self, other.data(), other.size());
}

void Destruct(asIScriptGeneric* generic)
{
    std::string& self = Self(generic);
    // The charge is dropped while the address still belongs to this string. Another string built
    // later at the same address would otherwise inherit it.
    BudgetOf(generic).ForgetString(&self);
    self.~basic_string();
}

// ---- methods

void AssignString(asIScriptGeneric* generic)
{
    const std::string& other = StringArgument(generic, 0);
    std::string& self = Self(generic);
    // Assigning a string to itself changes nothing and skips the budget. The address of the object
    // is returned either way, so that assignments can be chained.
    if (&other != &self)
        Assign(BudgetOf(generic), self, other.data(), other.size());
    generic->SetReturnAddress(&self);
}

void AppendString(asIScriptGeneric* generic)
{
    const std::string other = StringArgument(generic, 0);  // a copy: the argument may be the string itself
    Append(BudgetOf(generic), Self(generic), other.data(), other.size());
    generic->SetReturnAddress(&Self(generic));
}

void AddString(asIScriptGeneric* generic)
{
    // Both operands can stay references here, even when they are the same string, because the text
    // goes into a separate result.
    const std::string& self = Self(generic);
    const std::string& other = StringArgument(generic, 0);
    std::string& result = NewResult(generic);
    CScriptMemoryBudget& budget = BudgetOf(generic);
    if (!HasRoom(budget, result, self.size() + other.size()))
        return ClearResult(budget, result);
    // One reservation for both parts avoids a second allocation, and a temporary peak, while
    // appending.
    result.reserve(self.size() + other.size());
    result.append(self).append(other);
    Recharge(budget, result);
}

void Equals(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic) == StringArgument(generic, 0));
}

void Compare(asIScriptGeneric* generic)
{
    const int result = Self(generic).compare(StringArgument(generic, 0));
    // Reduced to -1, 0 or 1, since compare() promises only the sign. The cast keeps the bits of
    // -1, which the engine reads back as a signed int.
    generic->SetReturnDWord(static_cast<asDWORD>(result < 0 ? -1 : (result > 0 ? 1 : 0)));
}

void Length(asIScriptGeneric* generic)
{
    // Counts bytes: a letter that takes two bytes in UTF-8 adds two.
    generic->SetReturnDWord(static_cast<asDWORD>(Self(generic).size()));
}

void IsEmpty(asIScriptGeneric* generic)
{
    generic->SetReturnByte(Self(generic).empty());
}

void Resize(asIScriptGeneric* generic)
{
    std::string& self = Self(generic);
    const size_t length = generic->GetArgDWord(0);
    // Shrinking needs no memory and skips the check, so a script can cut a string even when the
    // budget is used up. Growth fills the new part with zero bytes.
    if (length > self.size() && !HasRoom(BudgetOf(generic), self, length))
        return;
    self.resize(length);
    Recharge(BudgetOf(generic), self);
}

void Index(asIScriptGeneric* generic)
{
    std::string& self = Self(generic);
    const asUINT index = generic->GetArgDWord(0);
    if (index >= self.size())
    {
        RaiseException(kOutOfRange);
        generic->SetReturnAddress(nullptr);
        return;
    }
    // The script gets a reference to the byte inside the buffer and can write through it. That
    // changes neither length nor capacity, so no charge is needed. An index equal to the size is
    // already out of range.
    generic->SetReturnAddress(&self[index]);
}

template <class T>
void AssignValue(asIScriptGeneric* generic)
{
    // The text is made in a local string first, outside the budget; only what enters the script's
    // string is charged. A number or bool gives a short text, so this stays small.
    const std::string text = ToText(Argument<T>(generic));
    Assign(BudgetOf(generic), Self(generic), text.data(), text.size());
    generic->SetReturnAddress(&Self(generic));
}

template <class T>
void AppendValue(asIScriptGeneric* generic)
{
    const std::string text = ToText(Argument<T>(generic));
    Append(BudgetOf(generic), Self(generic), text.data(), text.size());
    generic->SetReturnAddress(&Self(generic));
}

// valueFirst chooses the order of the parts: with the value 5 and the string "a", false gives "a5"
// and true gives "5a". The second form serves opAdd_r, where the string is the right operand.
template <class T, bool valueFirst>
void AddValue(asIScriptGeneric* generic)
{
    const std::string text = ToText(Argument<T>(generic));
    const std::string& self = Self(generic);
    std::string& result = NewResult(generic);
    CScriptMemoryBudget& budget = BudgetOf(generic);
    if (!HasRoom(budget, result, self.size() + text.size()))
        return ClearResult(budget, result);
    result = valueFirst ? text + self : self + text;
    Recharge(budget, result);
}

void Substring(asIScriptGeneric* generic)
{
    const std::string& self = Self(generic);
    const asUINT start = generic->GetArgDWord(0);
    const int count = static_cast<int>(generic->GetArgDWord(1));
    std::string& result = NewResult(generic);
    // A start at or past the end gives an empty string, not an exception.
    if (start < self.size() && count != 0)
    {
        // A negative count takes the rest, and a larger one is cut to what is left. For "abcdef",
        // start 2 and count 3 give "cde"; start 4 and count 10 give min(10, 2) = 2 bytes, "ef".
        const size_t length = count < 0 ? self.size() - start : std::min<size_t>(size_t(count), self.size() - start);
        if (!Assign(BudgetOf(generic), result, self.data() + start, length))
            ClearResult(BudgetOf(generic), result);
    }
}

// The first three kinds search forward from an unsigned start; the last three search backward from
// a signed one. Find relies on this split to read its second argument.
enum class EFind
{
    kFirst,
    kFirstOf,
    kFirstNotOf,
    kLast,
    kLastOf,
    kLastNotOf
};

template <EFind kind>
void Find(asIScriptGeneric* generic)
{
    const std::string& self = Self(generic);
    const std::string& what = StringArgument(generic, 0);
    const asDWORD startWord = generic->GetArgDWord(1);
    size_t found = std::string::npos;
    if constexpr (kind == EFind::kFirst || kind == EFind::kFirstOf || kind == EFind::kFirstNotOf)
    {
        const size_t start = startWord;
        if constexpr (kind == EFind::kFirst)
            found = self.find(what, start);
        else if constexpr (kind == EFind::kFirstOf)
            found = self.find_first_of(what, start);
        else
            found = self.find_first_not_of(what, start);
    }
    else
    {
        // A negative start, the declared default, means from the end. In "a.b.c", findLast(".")
        // gives 3, while a start of 2 gives 1, the last match that begins at or before it.
        const int signedStart = static_cast<int>(startWord);
        const size_t start = signedStart < 0 ? std::string::npos : size_t(signedStart);
        if constexpr (kind == EFind::kLast)
            found = self.rfind(what, start);
        else if constexpr (kind == EFind::kLastOf)
            found = self.find_last_of(what, start);
        else
            found = self.find_last_not_of(what, start);
    }
    // npos does not fit the script's int, so a failed search is reported as -1.
    generic->SetReturnDWord(static_cast<asDWORD>(found == std::string::npos ? -1 : static_cast<int>(found)));
}

void Insert(asIScriptGeneric* generic)
{
    std::string& self = Self(generic);
    const asUINT position = generic->GetArgDWord(0);
    // A copy, because the argument may be the string being changed, and the insertion moves its
    // text.
    const std::string other = StringArgument(generic, 1);
    // A position equal to the size is allowed and appends.
    if (position > self.size())
    {
        RaiseException(kOutOfRange);
        return;
    }
    if (!HasRoom(BudgetOf(generic), self, self.size() + other.size()))
        return;
    self.insert(position, other);
    Recharge(BudgetOf(generic), self);
}

void Erase(asIScriptGeneric* generic)
{
    std::string& self = Self(generic);
    const asUINT position = generic->GetArgDWord(0);
    const int count = static_cast<int>(generic->GetArgDWord(1));
    if (position > self.size())
    {
        RaiseException(kOutOfRange);
        return;
    }
    // A count past the end is cut by the library. For "abcdef", position 1 with count 2 leaves
    // "adef", and position 2 with count -1 leaves "ab".
    self.erase(position, count < 0 ? std::string::npos : size_t(count));
    Recharge(BudgetOf(generic), self);
}

void Split(asIScriptGeneric* generic)
{
    const std::string& self = Self(generic);
    const std::string& delimiter = StringArgument(generic, 0);
    CScriptMemoryBudget& budget = BudgetOf(generic);
    // Looked up by declaration at each call. If the engine knows no array<string>, the script
    // receives a null handle.
    asITypeInfo* arrayType = generic->GetEngine()->GetTypeInfoByDecl("array<string>");
    CScriptArray* parts = arrayType ? CScriptArray::Create(arrayType) : nullptr;
    // Handed over before it is filled, so the early returns below need no handling of their own;
    // after a refusal the array holds the parts made so far.
    generic->SetReturnAddress(parts);
    if (!parts)
        return;
    // An empty delimiter would find itself everywhere: the whole text is the one part.
    size_t start = 0;
    // Each round adds one part, and the last one takes the text after the final delimiter.
    // "a,b,,c" split at "," gives "a", "b", "" and "c"; an empty text gives one empty part.
    while (true)
    {
        const size_t found = delimiter.empty() ? std::string::npos : self.find(delimiter, start);
        const size_t end = found == std::string::npos ? self.size() : found;
        const asUINT index = parts->GetSize();
        parts->Resize(index + 1);
        // Resize reports a refusal by leaving the size as it was, so the size has to be read back
        // before At(index) is used.
        if (parts->GetSize() != index + 1)
            return;  // the array raised "Out of memory"
        if (!Assign(budget, *static_cast<std::string*>(parts->At(index)), self.data() + start, end - start))
            return;
        if (found == std::string::npos)
            return;
        start = found + delimiter.size();
    }
}

// ---- global functions

void Join(asIScriptGeneric* generic)
{
    const CScriptArray& parts = *static_cast<const CScriptArray*>(generic->GetArgObject(0));
    const std::string& delimiter = StringArgument(generic, 1);
    CScriptMemoryBudget& budget = BudgetOf(generic);
    std::string& result = NewResult(generic);
    // The exact length is summed first, so the budget is asked once and the text is built in one
    // allocation. For "a", "bc" and "d" joined by ", " it is 1 + (2 + 2) + (2 + 1) = 8, the size
    // of "a, bc, d".
    size_t length = 0;
    for (asUINT i = 0; i < parts.GetSize(); ++i)
        length += static_cast<const std::string*>(parts.At(i))->size() + (i ? delimiter.size() : 0);
    if (!HasRoom(budget, result, length))
        return ClearResult(budget, result);
    result.reserve(length);
    for (asUINT i = 0; i < parts.GetSize(); ++i)
    {
        if (i)
            result += delimiter;
        result += *static_cast<const std::string*>(parts.At(i));
    }
    Recharge(budget, result);
}

// The option letters of a script's format call, read in whatever order they come. Repeated letters
// count once and unknown ones are ignored, so script text never reaches the printf format itself.
struct SFormatOptions
{
    bool left = false;
    bool zeroes = false;
    bool sign = false;
    bool space = false;
    bool hexSmall = false;
    bool hexLarge = false;
    bool exponentSmall = false;
    bool exponentLarge = false;

    explicit SFormatOptions(const std::string& options)
    {
        for (const char c : options)
        {
            left |= c == 'l';
            zeroes |= c == '0';
            sign |= c == '+';
            space |= c == ' ';
            hexSmall |= c == 'h';
            hexLarge |= c == 'H';
            exponentSmall |= c == 'e';
            exponentLarge |= c == 'E';
        }
    }

    // Builds the start of a printf format from fixed characters: the options "0+" give "%+0". The
    // caller adds the width star and the conversion.
    std::string Flags() const
    {
        std::string flags = "%";
        if (left)
            flags += '-';
        if (sign)
            flags += '+';
        if (space)
            flags += ' ';
        if (zeroes)
            flags += '0';
        return flags;
    }
};

// Formats into the result, charged for the width asked for before anything is written.
template <class... TArgs>
void FormatResult(asIScriptGeneric* generic, size_t width, const std::string& format, TArgs... args)
{
    CScriptMemoryBudget& budget = BudgetOf(generic);
    std::string& result = NewResult(generic);
    // The first pass writes nothing and only measures, so the budget can refuse before the result
    // grows. A negative value means the formatting failed, and the script then gets an empty
    // string.
    const int needed = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (needed < 0 || !HasRoom(budget, result, std::max<size_t>(size_t(needed), width)))
        return ClearResult(budget, result);
    // The extra byte is for the terminator that snprintf writes; the second resize takes it off
    // again. For a text of 8 bytes the string grows to 9 and ends at 8.
    result.resize(size_t(needed) + 1);
    std::snprintf(&result[0], result.size(), format.c_str(), args...);
    result.resize(size_t(needed));
    Recharge(budget, result);
}

// Widths are checked against the budget before anything is made; beyond what a field can be, a width
// means nothing but memory.
constexpr asUINT kMaxFieldWidth = 1u << 24;

void FormatInt(asIScriptGeneric* generic)
{
    const int64_t value = static_cast<int64_t>(generic->GetArgQWord(0));
    const SFormatOptions options(StringArgument(generic, 1));
    const asUINT width = generic->GetArgDWord(2);
    // Keeps the cast to int below in range as well: printf takes a negative star width as left
    // alignment. The result must still be constructed before leaving, since the return location
    // would otherwise hold raw memory.
    if (width > kMaxFieldWidth)
    {
        NewResult(generic);
        RaiseException(kOutOfMemory);
        return;
    }
    // The star takes the width as an argument. For 255 with the options "0h" and width 8, the
    // format is "%0*llx" and the result "000000ff". When both 'h' and 'H' are given, the small
    // letters win.
    const std::string format =
        options.Flags() + "*" + (options.hexSmall ? "llx" : options.hexLarge ? "llX" : "lld");
    FormatResult(generic, width, format, static_cast<int>(width), static_cast<long long>(value));
}

void FormatUInt(asIScriptGeneric* generic)
{
    const uint64_t value = generic->GetArgQWord(0);
    const SFormatOptions options(StringArgument(generic, 1));
    const asUINT width = generic->GetArgDWord(2);
    if (width > kMaxFieldWidth)
    {
        NewResult(generic);
        RaiseException(kOutOfMemory);
        return;
    }
    // Differs from FormatInt in the decimal conversion, so values from 2^63 up are written as
    // positive numbers.
    const std::string format =
        options.Flags() + "*" + (options.hexSmall ? "llx" : options.hexLarge ? "llX" : "llu");
    FormatResult(generic, width, format, static_cast<int>(width), static_cast<unsigned long long>(value));
}

void FormatFloat(asIScriptGeneric* generic)
{
    const double value = generic->GetArgDouble(0);
    const SFormatOptions options(StringArgument(generic, 1));
    const asUINT width = generic->GetArgDWord(2);
    const asUINT precision = generic->GetArgDWord(3);
    // The precision needs the same bound as the width: it also goes through an int, and a long run
    // of decimals takes just as much memory.
    if (width > kMaxFieldWidth || precision > kMaxFieldWidth)
    {
        NewResult(generic);
        RaiseException(kOutOfMemory);
        return;
    }
    const std::string format =
        options.Flags() + "*.*" + (options.exponentSmall ? "e" : options.exponentLarge ? "E" : "f");
    // Numbers are written in the classic locale, whatever the host set.
    const locale_t previous = uselocale(ClassicLocale());
    // Width and precision are added as a generous estimate for the budget check. 3.14159 with
    // width 8 and precision 2 asks for at least 10 bytes and yields "    3.14", which is 8.
    FormatResult(generic, size_t(width) + precision, format, static_cast<int>(width), static_cast<int>(precision),
                 value);
    // uselocale changes the calling thread's locale, so it has to be put back. The refusals inside
    // FormatResult return to this point too, and the width check above leaves before the switch.
    uselocale(previous);
}

// Base 10 and 16 only, an optional sign, as far as the digits go; byteCount receives the length read.
template <bool withSign>
void ParseInteger(asIScriptGeneric* generic)
{
    const std::string& text = StringArgument(generic, 0);
    const asUINT base = generic->GetArgDWord(1);
    asUINT* byteCount = static_cast<asUINT*>(generic->GetArgAddress(2));
    uint64_t value = 0;
    size_t at = 0;
    bool negative = false;
    // Another base reads nothing: both the value and byteCount are 0.
    if (base == 10 || base == 16)
    {
        // The unsigned version accepts no sign, so "-5" stops at once with 0 and a count of 0.
        if (withSign && at < text.size() && (text[at] == '-' || text[at] == '+'))
            negative = text[at++] == '-';
        for (; at < text.size(); ++at)
        {
            const char c = text[at];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // The first character that is no digit of the base ends the number. "-12ab" in base 10
            // gives -12 with a count of 3; "0x10" in base 16 gives 0 with a count of 1, because no
            // prefix is known.
            if (digit < 0)
                break;
            value = value * base + uint64_t(digit);
        }
    }
    if (byteCount)
        *byteCount = static_cast<asUINT>(at);
    // The sign is applied in unsigned arithmetic, where the smallest int64 causes no signed
    // overflow: 2^63 subtracted from 0 is again 2^63, the bit pattern of that value.
    if (withSign)
        generic->SetReturnQWord(negative ? uint64_t(0) - value : value);
    else
        generic->SetReturnQWord(value);
}

void ParseFloat(asIScriptGeneric* generic)
{
    const std::string& text = StringArgument(generic, 0);
    asUINT* byteCount = static_cast<asUINT*>(generic->GetArgAddress(1));
    char* end = nullptr;
    // strtod_l takes the locale as an argument, so the thread's own need not be switched as in
    // FormatFloat. Leading white space is skipped but counted: "  2.5x" gives 2.5 and a count of
    // 5. Without a number, end stays at the start and both are 0.
    const double value = strtod_l(text.c_str(), &end, ClassicLocale());
    if (byteCount)
        *byteCount = static_cast<asUINT>(end - text.c_str());
    generic->SetReturnDouble(value);
}

}  // namespace

// Literal strings of the scripts: one constant per distinct text, shared and counted by the engine's
// references. They come from the script's text, which is bounded, and are not charged.
class CScriptStrings::CConstants : public asIStringFactory
{
public:
    const void* GetStringConstant(const char* data, asUINT length) override
    {
        // The entry starts at 0 and is raised at once, so a new text has one reference and a
        // repeated one gains another. The engine keeps the address of the key, which stays valid
        // when the map rehashes, until the entry is erased.
        auto [entry, added] = m_constants.emplace(std::string(data, length), 0);
        ++entry->second;
        return &entry->first;
    }

    int ReleaseStringConstant(const void* string) override
    {
        if (!string)
            return asERROR;
        // Found by its text, which is unique in the map, so the address leads back to the same
        // entry. At the last reference the entry goes, and the pointer the engine held is no
        // longer valid.
        const auto found = m_constants.find(*static_cast<const std::string*>(string));
        if (found == m_constants.end())
            return asERROR;
        if (--found->second == 0)
            m_constants.erase(found);
        return asSUCCESS;
    }

    // Either output may be null, so a caller can ask for the length first and then fetch the bytes
    // into a buffer of that size. No terminator is written.
    int GetRawStringData(const void* string, char* data, asUINT* length) const override
    {
        if (!string)
            return asERROR;
        const std::string& text = *static_cast<const std::string*>(string);
        if (length)
            *length = static_cast<asUINT>(text.size());
        if (data)
            std::memcpy(data, text.data(), text.size());
        return asSUCCESS;
    }

private:
    // Text to number of references; a stored count is at least 1 between calls.
    std::unordered_map<std::string, int> m_constants;
};

CScriptStrings::CScriptStrings(CScriptMemoryBudget& budget)
    : m_budget(budget), m_constants(std::make_unique<CConstants>())
{
}

// Defined here because CConstants is complete only in this file, and the unique_ptr needs the full
// type to delete it.
CScriptStrings::~CScriptStrings() = default;

// The engine keeps the addresses of the budget and of the string factory, so both must outlive it.
// The array template has to be registered beforehand, since split and join name array<string> in
// their declarations. A null engine returns false.
bool CScriptStrings::Register(asIScriptEngine* engine)
{
    if (!engine)
        return false;
    void* budget = &m_budget;
    bool ok = true;
    // One failure makes the final result false, but the remaining registrations are still tried.
    auto check = [&ok](int result) { ok = ok && result >= 0; };
    auto method = [&](const char* declaration, asGENFUNC_t function) {
        check(engine->RegisterObjectMethod("string", declaration, asFUNCTION(function), asCALL_GENERIC, budget));
    };
    auto global = [&](const char* declaration, asGENFUNC_t function) {
        check(engine->RegisterGlobalFunction(declaration, asFUNCTION(function), asCALL_GENERIC, budget));
    };

    // The type comes first, as the later declarations refer to it by name. The traits tell the
    // engine which constructors and destructor std::string has.
    check(engine->RegisterObjectType("string", sizeof(std::string), asOBJ_VALUE | asGetTypeTraits<std::string>()));
    check(engine->RegisterStringFactory("string", m_constants.get()));
    check(engine->RegisterObjectBehaviour("string", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(Construct),
                                          asCALL_GENERIC, budget));
    check(engine->RegisterObjectBehaviour("string", asBEHAVE_CONSTRUCT, "void f(const string &in)",
                                          asFUNCTION(CopyConstruct), asCALL_GENERIC, budget));
    check(engine->RegisterObjectBehaviour("string", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(Destruct),
                                          asCALL_GENERIC, budget));

    method("string &opAssign(const string &in)", AssignString);
    method("string &opAddAssign(const string &in)", AppendString);
    method("bool opEquals(const string &in) const", Equals);
    method("int opCmp(const string &in) const", Compare);
    method("string opAdd(const string &in) const", AddString);
    method("uint length() const", Length);
    method("void resize(uint)", Resize);
    method("bool isEmpty() const", IsEmpty);
    method("uint8 &opIndex(uint)", Index);
    // The same function serves both forms; the declaration alone decides whether the script may
    // write through the reference.
    method("const uint8 &opIndex(uint) const", Index);

    // Assignment and concatenation with each primitive type: "string &opAssign(double)" and so on.
    auto valueOperators = [&](const char* type, asGENFUNC_t assign, asGENFUNC_t append, asGENFUNC_t add,
                              asGENFUNC_t addReversed) {
        const std::string t = type;
        method(("string &opAssign(" + t + ")").c_str(), assign);
        method(("string &opAddAssign(" + t + ")").c_str(), append);
        method(("string opAdd(" + t + ") const").c_str(), add);
        method(("string opAdd_r(" + t + ") const").c_str(), addReversed);
    };
    valueOperators("double", AssignValue<double>, AppendValue<double>, AddValue<double, false>, AddValue<double, true>);
    valueOperators("float", AssignValue<float>, AppendValue<float>, AddValue<float, false>, AddValue<float, true>);
    valueOperators("int64", AssignValue<int64_t>, AppendValue<int64_t>, AddValue<int64_t, false>,
                   AddValue<int64_t, true>);
    valueOperators("uint64", AssignValue<uint64_t>, AppendValue<uint64_t>, AddValue<uint64_t, false>,
                   AddValue<uint64_t, true>);
    valueOperators("bool", AssignValue<bool>, AppendValue<bool>, AddValue<bool, false>, AddValue<bool, true>);

    method("string substr(uint start = 0, int count = -1) const", Substring);
    method("int findFirst(const string &in, uint start = 0) const", Find<EFind::kFirst>);
    method("int findFirstOf(const string &in, uint start = 0) const", Find<EFind::kFirstOf>);
    method("int findFirstNotOf(const string &in, uint start = 0) const", Find<EFind::kFirstNotOf>);
    method("int findLast(const string &in, int start = -1) const", Find<EFind::kLast>);
    method("int findLastOf(const string &in, int start = -1) const", Find<EFind::kLastOf>);
    method("int findLastNotOf(const string &in, int start = -1) const", Find<EFind::kLastNotOf>);
    method("void insert(uint pos, const string &in other)", Insert);
    method("void erase(uint pos, int count = -1)", Erase);
    method("array<string>@ split(const string &in) const", Split);

    global("string formatInt(int64 val, const string &in options = \"\", uint width = 0)", FormatInt);
    global("string formatUInt(uint64 val, const string &in options = \"\", uint width = 0)", FormatUInt);
    global("string formatFloat(double val, const string &in options = \"\", uint width = 0, uint precision = 0)",
           FormatFloat);
    global("int64 parseInt(const string &in, uint base = 10, uint &out byteCount = 0)", ParseInteger<true>);
    global("uint64 parseUInt(const string &in, uint base = 10, uint &out byteCount = 0)", ParseInteger<false>);
    global("double parseFloat(const string &in, uint &out byteCount = 0)", ParseFloat);
    global("string join(const array<string> &in, const string &in)", Join);
    return ok;
}

// For host code that fills a string belonging to a script. Without an activity on this thread the
// text is stored uncharged; a later Recharge on that string would count its whole capacity.
bool SetChargedString(std::string& target, const char* data, size_t size)
{
    CScriptMemoryBudget* budget = CScriptMemoryBudget::GetActive();
    if (!budget)
    {
        target.assign(data, size);
        return true;
    }
    // A refusal also raises the script exception if a context is active. The target is then
    // emptied, so the caller does not find the old text in it and take it for the new.
    if (!Assign(*budget, target, data, size))
    {
        target.clear();
        return false;
    }
    return true;
}

}  // namespace Tarsk::AngelScriptEngine
