/*
 * Stores named values, data blocks and nested objects under one XML element and reads them back,
 * in a layout chosen by the mode. Mode 0 keeps values in attributes and objects in child elements,
 * mode 2 uses elements tagged by kind with the name in an attribute, and other modes use elements
 * named after the value. Writers format a text, remove the older entry and add the new one;
 * readers look the text up and decode it. Elements belong to the tinyxml2 document, so clearing or
 * parsing it ends the life of objects bound to them. Loading checks the text before parsing, and
 * saving prints to memory before touching the file.
 */
#include "core/XmlDataObject.h"

#include "core/AtomicFileSave.h"
#include "core/Base64.h"
#include "core/RegularFile.h"
#include "core/StoredNumbers.h"
#include "core/StringHash.h"
#include "core/XmlValueText.h"

#include <tinyxml2.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

namespace Tarsk::Serialization {

namespace {

// Mode 2 stores the name here as given, without EncodeXmlName, and finds it by the same plain
// comparison.
const char kNameAttribute[] = "name";

// Kind tags of the typed layout.
const char kTagBool[] = "BOOL";
const char kTagInt[] = "INTEGER";
const char kTagInt64[] = "INTEGER64";
const char kTagFloat[] = "FLOAT";
const char kTagDouble[] = "DOUBLE";
const char kTagString[] = "STRING";
const char kTagData[] = "DATA";
const char kTagObject[] = "OBJECT";

// The name rules of the document model's parser; ASCII tests only, so the
// process locale cannot change them.
bool IsNameStartByte(unsigned char c) {
    // Bytes from 128 up are accepted without decoding, so UTF-8 names pass unescaped.
    return c >= 128 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_';
}

bool IsNameByte(unsigned char c) {
    return IsNameStartByte(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" at p.
bool LooksLikeEscape(const char* p) {
    // The tests run left to right and stop at the first mismatch, so a terminating zero ends them
    // before anything past the string is read.
    return p[0] == '_' && p[1] == 'x' && IsHexDigit(p[2]) && IsHexDigit(p[3]) && IsHexDigit(p[4]) &&
           IsHexDigit(p[5]) && p[6] == '_';
}

void AppendEscape(std::string& out, unsigned char c) {
    // Seven characters and the terminator fill the buffer exactly, as a byte needs no more than
    // the four padded digits: a space gives _x0020_.
    char buffer[8];
    snprintf(buffer, sizeof(buffer), "_x%04X_", c);
    out += buffer;
}

// The parser refuses a document whose elements nest deeper than its limit, counting a text node as one
// more level; the writer never nests deeper, so that every document written can be read back.
constexpr int kMaxElementDepth = kMaxXmlElementDepth;
static_assert(kMaxElementDepth == TINYXML2_MAX_ELEMENT_DEPTH - 2, "the parser's depth limit moved");

// The root element is at depth 1.
int ElementDepth(const tinyxml2::XMLElement* element) {
    // The walk ends at the document node, which is no element and so is not counted.
    int depth = 0;
    for (const tinyxml2::XMLNode* node = element; node != nullptr && node->ToElement() != nullptr;
         node = node->Parent())
        ++depth;
    return depth;
}

// The parser drops a text node that holds only blanks; such a text is stored as a CDATA section, which it
// keeps. A carriage return is printed as a character reference (see PrintDocument), which already keeps
// the text from counting as blank, and could not stand inside a CDATA section.
bool NeedsCData(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\v' && *p != '\f')
            return false;
    }
    return true;
}

// Below this many attributes and child elements a plain search is as quick as an index.
constexpr size_t kNameIndexThreshold = 8;

template <typename TPair>
bool HashLess(const TPair& entry, uint64_t hash) {
    // Compares an entry with a bare hash, as lower_bound needs on the sorted name lists.
    return entry.first < hash;
}


} // namespace

// Turns a name into one the parser accepts, byte by byte: "a b" becomes a_x0020_b, and "1a"
// becomes _x0031_a because a digit cannot come first. Text that already looks like an escape has
// its underscore escaped, so a literal _x0020_ becomes _x005F_x0020_ and stays distinct from an
// encoded space.
std::string EncodeXmlName(const char* name) {
    std::string out;
    if (name == nullptr)
        return out;
    // An empty name still needs an element or attribute name, so it becomes _x0000_.
    if (*name == '\0') {
        AppendEscape(out, 0);
        return out;
    }
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool valid = p == name ? IsNameStartByte(c) : IsNameByte(c);
        if (valid && !LooksLikeEscape(p))
            out += static_cast<char>(c);
        else
            AppendEscape(out, c);
    }
    return out;
}

// Tests the name as it stands: one that looks like an escape is valid here, though EncodeXmlName
// would change it.
bool IsValidXmlName(const char* name) {
    if (name == nullptr || *name == '\0' || !IsNameStartByte(static_cast<unsigned char>(*name)))
        return false;
    for (const char* p = name + 1; *p; ++p) {
        if (!IsNameByte(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CXmlBaseDataObject

CXmlBaseDataObject::CXmlBaseDataObject(tinyxml2::XMLElement* element, int32_t mode,
                                       const Containers::IConstNamedAttributes* context, bool incremental)
    : m_element(element), m_mode(mode), m_context(context), m_incremental(incremental) {}

// The bound element belongs to its document.
CXmlBaseDataObject::~CXmlBaseDataObject() = default;

void CXmlBaseDataObject::SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }

bool CXmlBaseDataObject::IsIncremental() const { return m_incremental; }

const Containers::IConstNamedAttributes* CXmlBaseDataObject::GetContext() const { return m_context; }

// A two-bit Bloom filter test. False proves the name was not noted since the last Clear; true may
// come from other names that share the bits, so the caller must still search.
bool CXmlBaseDataObject::MayHoldName(uint64_t hash) const {
    constexpr uint64_t bits = kNameFilterWords * 64;
    const uint64_t first = hash % bits;
    // The second bit comes from the upper half of the hash, so names that agree on the first bit
    // usually differ here.
    const uint64_t second = (hash >> 32) % bits;
    return ((m_nameFilter[first / 64] >> (first % 64)) & 1) != 0 &&
           ((m_nameFilter[second / 64] >> (second % 64)) & 1) != 0;
}

// Bits are only added, and RemoveValue leaves them set. A stale bit costs one needless search but
// can never hide a stored name.
void CXmlBaseDataObject::NoteName(uint64_t hash) {
    constexpr uint64_t bits = kNameFilterWords * 64;
    const uint64_t first = hash % bits;
    const uint64_t second = (hash >> 32) % bits;
    m_nameFilter[first / 64] |= uint64_t(1) << (first % 64);
    m_nameFilter[second / 64] |= uint64_t(1) << (second % 64);
}

// Builds the sorted hash lists on the first lookup in an object opened for reading. Null tells the
// caller to search the element directly. The lists hold raw pointers into the tree, so writers
// call ForgetNames before they change it.
const CXmlBaseDataObject::CNameIndex* CXmlBaseDataObject::GetNameIndex() const {
    if (m_nestedUse != ENestedUse::Read || m_element == nullptr)
        return nullptr;
    if (!m_nameIndex.built) {
        // Set before counting, so a small element is counted once and later calls see two empty
        // lists.
        m_nameIndex.built = true;
        size_t count = 0;
        for (const tinyxml2::XMLAttribute* a = m_element->FirstAttribute(); a; a = a->Next())
            ++count;
        for (const tinyxml2::XMLElement* c = m_element->FirstChildElement(); c; c = c->NextSiblingElement())
            ++count;
        // Attributes and children count together: 8 in all stay with the plain search, 9 get an
        // index.
        if (count <= kNameIndexThreshold)
            return nullptr;
        for (const tinyxml2::XMLAttribute* a = m_element->FirstAttribute(); a; a = a->Next())
            m_nameIndex.attributes.emplace_back(Core::FNV1a64(a->Name()), a);
        for (tinyxml2::XMLElement* c = m_element->FirstChildElement(); c; c = c->NextSiblingElement())
            m_nameIndex.children.emplace_back(Core::FNV1a64(c->Name()), c);
        // Stable: of several children of one name the first stays first.
        const auto byHash = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(m_nameIndex.attributes.begin(), m_nameIndex.attributes.end(), byHash);
        std::stable_sort(m_nameIndex.children.begin(), m_nameIndex.children.end(), byHash);
    }
    if (m_nameIndex.attributes.empty() && m_nameIndex.children.empty())
        return nullptr;
    return &m_nameIndex;
}

// Drops the index before a change can leave its pointers dangling. The object also leaves the Read
// state, so later lookups search the element itself. An object in the Written state keeps its
// state and its filter.
void CXmlBaseDataObject::ForgetNames() {
    if (m_nestedUse == ENestedUse::Read) {
        m_nestedUse = ENestedUse::None;
        m_nameIndex = CNameIndex();
    }
}

const char* CXmlBaseDataObject::FindAttributeText(const std::string& encoded) const {
    if (const CNameIndex* index = GetNameIndex()) {
        const uint64_t hash = Core::FNV1a64(encoded.c_str());
        // Walks the run of entries with an equal hash and compares the names, since different
        // names may share a hash.
        for (auto it = std::lower_bound(index->attributes.begin(), index->attributes.end(), hash,
                                        HashLess<std::pair<uint64_t, const tinyxml2::XMLAttribute*>>);
             it != index->attributes.end() && it->first == hash; ++it) {
            if (strcmp(it->second->Name(), encoded.c_str()) == 0)
                return it->second->Value();
        }
        // The index covers all the attributes, so a miss needs no second search.
        return nullptr;
    }
    return m_element->Attribute(encoded.c_str());
}

tinyxml2::XMLElement* CXmlBaseDataObject::FindChildElement(const std::string& encoded) const {
    if (const CNameIndex* index = GetNameIndex()) {
        const uint64_t hash = Core::FNV1a64(encoded.c_str());
        for (auto it = std::lower_bound(index->children.begin(), index->children.end(), hash,
                                        HashLess<std::pair<uint64_t, tinyxml2::XMLElement*>>);
             it != index->children.end() && it->first == hash; ++it) {
            // Together with the stable sort this returns the first child of that name, as
            // FirstChildElement would.
            if (strcmp(it->second->Name(), encoded.c_str()) == 0)
                return it->second;
        }
        return nullptr;
    }
    return m_element->FirstChildElement(encoded.c_str());
}

// Removes what a new value would duplicate. In mode 0 both places are cleared, since the name may
// belong to an attribute or to an object's child element. Mode 2 compares the raw name and the
// others the encoded one, so both forms are passed in.
void CXmlBaseDataObject::RemoveStored(const char* name, const std::string& encoded) {
    if (m_mode == 0)
        m_element->DeleteAttribute(encoded.c_str());
    tinyxml2::XMLElement* child = m_mode == 2 ? FindValueElement(name) : FindChildElement(encoded);
    if (child != nullptr)
        m_element->DeleteChild(child);
}

// Finds the child element that holds a name. Mode 2 ignores the kind tag, so writing an integer
// over a string of the same name replaces it.
tinyxml2::XMLElement* CXmlBaseDataObject::FindValueElement(const char* name) const {
    if (m_element == nullptr || name == nullptr)
        return nullptr;
    if (m_mode == 2) {
        for (tinyxml2::XMLElement* child = m_element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            const char* stored = child->Attribute(kNameAttribute);
            if (stored != nullptr && strcmp(stored, name) == 0)
                return child;
        }
        return nullptr;
    }
    return FindChildElement(EncodeXmlName(name));
}

// Null stands for a missing value and also for one without text, such as an empty element. Readers
// that must tell these apart ask HasValue first.
const char* CXmlBaseDataObject::GetValueText(const char* name) const {
    if (m_element == nullptr || name == nullptr)
        return nullptr;
    if (m_mode == 0)
        return FindAttributeText(EncodeXmlName(name));
    const tinyxml2::XMLElement* child = FindValueElement(name);
    return child ? child->GetText() : nullptr;
}

bool CXmlBaseDataObject::HasValue(const char* name) const {
    if (m_element == nullptr || name == nullptr)
        return false;
    // Mode 0 looks in both places, because values are attributes and objects are child elements.
    if (m_mode == 0) {
        const std::string encoded = EncodeXmlName(name);
        return FindAttributeText(encoded) != nullptr || FindChildElement(encoded) != nullptr;
    }
    return FindValueElement(name) != nullptr;
}

bool CXmlBaseDataObject::ReadBool(const char* name, bool& value) const {
    return ParseStoredNumber(GetValueText(name), value);
}

bool CXmlBaseDataObject::ReadInt(const char* name, int32_t& value) const {
    return ParseStoredNumber(GetValueText(name), value);
}

bool CXmlBaseDataObject::ReadInt64(const char* name, int64_t& value) const {
    return ParseStoredNumber(GetValueText(name), value);
}

bool CXmlBaseDataObject::ReadFloat(const char* name, float& value) const {
    return ParseStoredNumber(GetValueText(name), value);
}

bool CXmlBaseDataObject::ReadDouble(const char* name, double& value) const {
    return ParseStoredNumber(GetValueText(name), value);
}

// Asks for presence separately, so an empty stored string reads as an empty copy while a missing
// one gives false.
bool CXmlBaseDataObject::ReadString(const char* name, char*& text) const {
    const bool present = HasValue(name);
    return XmlValueText::ReadString(present, present ? GetValueText(name) : nullptr, text);
}

bool CXmlBaseDataObject::ReadData(const char* name, void*& data, int32_t& size) const {
    const bool present = HasValue(name);
    return XmlValueText::ReadData(present, present ? GetValueText(name) : nullptr, data, size);
}

bool CXmlBaseDataObject::ReadData(const char* name, void*& data, uint64_t& size) const {
    const bool present = HasValue(name);
    return XmlValueText::ReadData(present, present ? GetValueText(name) : nullptr, data, size);
}

// Leaves the size rules to ReadDataIntoBuffer: a null buffer asks for the length, and one too
// short is refused with the length needed.
bool CXmlBaseDataObject::ReadData(const char* name, void* buffer, uint64_t& length) const {
    const bool present = HasValue(name);
    return XmlValueText::ReadDataIntoBuffer(present, present ? GetValueText(name) : nullptr, buffer, length);
}

// Wraps the child in a temporary object with the same mode and context. It lives only for this
// call, so the reader must not keep a reference to it.
bool CXmlBaseDataObject::ReadObject(const char* name, IDeSerialize& reader) const {
    tinyxml2::XMLElement* child = FindValueElement(name);
    if (child == nullptr)
        return false;
    CXmlBaseDataObject nested(child, m_mode, m_context, m_incremental);
    // Only mode 0 objects use the name index, so the others stay on the plain search.
    if (m_mode == 0)
        nested.m_nestedUse = ENestedUse::Read;
    return reader.DeSerialize(nested);
}

// The common end of the value writers: it removes the older entry and then adds the text as an
// attribute or child element. In mode 0 a freshly written object asks its name filter first, so a
// name not seen before skips the search for an older entry.
bool CXmlBaseDataObject::StoreText(const char* name, const char* text, const char* kindTag) {
    if (m_element == nullptr || name == nullptr)
        return false;
    ForgetNames();
    const std::string encoded = EncodeXmlName(name);
    // A null text is stored as an empty value, not as a missing one.
    if (text == nullptr)
        text = "";
    if (m_mode == 0) {
        // A value replaces an attribute or object of the same name, and is stored after the others.
        if (m_nestedUse == ENestedUse::Written) {
            const uint64_t hash = Core::FNV1a64(encoded.c_str());
            if (MayHoldName(hash))
                RemoveStored(name, encoded);
            // Noted even after a hit, so a later write of the same name is sure to find it.
            NoteName(hash);
        } else {
            RemoveStored(name, encoded);
        }
        m_element->SetAttribute(encoded.c_str(), text);
        return true;
    }
    RemoveStored(name, encoded);
    // Attributes add no level and have returned already. An element at the limit may exist but
    // takes no children.
    if (ElementDepth(m_element) >= kMaxElementDepth)
        return false;
    tinyxml2::XMLElement* child;
    if (m_mode == 2) {
        // Added after the existing children, with the kind as its tag and the name as an
        // attribute.
        child = m_element->InsertNewChildElement(kindTag);
        child->SetAttribute(kNameAttribute, name);
    } else {
        child = m_element->InsertNewChildElement(encoded.c_str());
    }
    // An empty value gets no text node, as it reads back after parsing.
    if (*text != '\0') {
        // SetText makes the text node that is the first child, which is then marked as CDATA if it
        // holds only blanks.
        child->SetText(text);
        if (NeedsCData(text))
            child->FirstChild()->ToText()->SetCData(true);
    }
    return true;
}

// Formatting comes first in each of the number writers, so a value that yields no text is refused
// before the stored one is removed.
bool CXmlBaseDataObject::WriteBool(const char* name, const bool& value) {
    std::string text;
    return XmlValueText::FormatBool(value, text) && StoreText(name, text.c_str(), kTagBool);
}

bool CXmlBaseDataObject::WriteInt(const char* name, const int32_t& value) {
    std::string text;
    return XmlValueText::FormatInt(value, text) && StoreText(name, text.c_str(), kTagInt);
}

bool CXmlBaseDataObject::WriteInt64(const char* name, const int64_t& value) {
    std::string text;
    return XmlValueText::FormatInt64(value, text) && StoreText(name, text.c_str(), kTagInt64);
}

bool CXmlBaseDataObject::WriteFloat(const char* name, const float& value) {
    std::string text;
    return XmlValueText::FormatFloat(value, text) && StoreText(name, text.c_str(), kTagFloat);
}

bool CXmlBaseDataObject::WriteDouble(const char* name, const double& value) {
    std::string text;
    return XmlValueText::FormatDouble(value, text) && StoreText(name, text.c_str(), kTagDouble);
}

bool CXmlBaseDataObject::WriteString(const char* name, const char* text) {
    return StoreText(name, text, kTagString);
}

// Stores the bytes as Base64 text. A null pointer is accepted only with size zero, which is an
// empty block.
bool CXmlBaseDataObject::WriteData(const char* name, const void* data, uint64_t size) {
    if (m_element == nullptr || name == nullptr || (data == nullptr && size != 0))
        return false;
    char* encoded = EncodeBase64(data, size);
    const bool result = StoreText(name, encoded, kTagData);
    // The encoded text is ours to free, and StoreText is done with it by now.
    delete[] encoded;
    return result;
}

// Makes the child element first and then lets the writer fill it through a temporary object, so
// the writer must not keep that object. The answer is the writer's own.
bool CXmlBaseDataObject::WriteObject(const char* name, const ISerialize& writer) {
    if (m_element == nullptr || name == nullptr)
        return false;
    ForgetNames();
    const std::string encoded = EncodeXmlName(name);
    // The same filter test as in StoreText, so objects and plain values of one name replace each
    // other.
    if (m_mode == 0 && m_nestedUse == ENestedUse::Written) {
        const uint64_t hash = Core::FNV1a64(encoded.c_str());
        if (MayHoldName(hash))
            RemoveStored(name, encoded);
        NoteName(hash);
    } else {
        RemoveStored(name, encoded);
    }
    if (ElementDepth(m_element) >= kMaxElementDepth)
        return false;
    tinyxml2::XMLElement* child;
    if (m_mode == 2) {
        // As in StoreText, the name goes into an attribute and only the kind shows in the tag.
        child = m_element->InsertNewChildElement(kTagObject);
        child->SetAttribute(kNameAttribute, name);
    } else {
        child = m_element->InsertNewChildElement(encoded.c_str());
    }
    CXmlBaseDataObject nested(child, m_mode, m_context, m_incremental);
    // The element was just made and is empty, so the nested object's blank filter is a true record
    // of its names.
    if (m_mode == 0)
        nested.m_nestedUse = ENestedUse::Written;
    return writer.Serialize(nested);
}

// True means the name is not stored any more, whether or not it was there before.
bool CXmlBaseDataObject::RemoveValue(const char* name) {
    if (m_element == nullptr || name == nullptr)
        return false;
    ForgetNames();
    RemoveStored(name, EncodeXmlName(name));
    return true;
}

void CXmlBaseDataObject::Clear() {
    if (m_element == nullptr)
        return;
    // The index goes before the nodes it points to.
    ForgetNames();
    // With nothing stored, the filter can start again from empty and old bits cause no more
    // searches.
    std::fill(std::begin(m_nameFilter), std::end(m_nameFilter), uint64_t(0));
    // Only mode 0 keeps values in attributes. In mode 2 an attribute of this element may be its
    // own name, which its parent needs to find it, so it stays.
    if (m_mode == 0) {
        while (const tinyxml2::XMLAttribute* attribute = m_element->FirstAttribute())
            m_element->DeleteAttribute(attribute->Name());
    }
    m_element->DeleteChildren();
}

// ---------------------------------------------------------------------------
// CXmlDocHolder

CXmlDocHolder::CXmlDocHolder() : m_document(new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE)) {}

// Frees all the nodes too, so no object bound to an element may be used after this.
CXmlDocHolder::~CXmlDocHolder() { delete m_document; }

// ---------------------------------------------------------------------------
// CXmlDataObject

CXmlDataObject::CXmlDataObject(const char* rootName, int32_t mode)
    : CXmlDocHolder(), CXmlBaseDataObject(nullptr, mode, nullptr, false) {
    // The declaration goes in ahead of the root. The base starts unbound and is bound here, once
    // the root element exists.
    m_document->InsertEndChild(m_document->NewDeclaration());
    Bind(static_cast<tinyxml2::XMLElement*>(
        m_document->InsertEndChild(m_document->NewElement(rootName ? rootName : ""))));
}

CXmlDataObject::~CXmlDataObject() = default;

// False when the document has no element at its top level, which also leaves this object unbound.
bool CXmlDataObject::BindToRoot() {
    Bind(m_document->RootElement());
    return GetElement() != nullptr;
}

namespace {

// One element and, around it, nothing but the declaration, comments and other markup: text before or
// after the root element would be dropped by a later print.
bool HasSingleRoot(const tinyxml2::XMLDocument& document) {
    // Two elements side by side, as in <a/><b/>, are refused by the count, since only the first
    // would be bound.
    int elements = 0;
    for (const tinyxml2::XMLNode* node = document.FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToElement() != nullptr)
            ++elements;
        else if (node->ToText() != nullptr)
            return false;
    }
    return elements == 1;
}

// Whether a character reference names a character an XML document may hold.
bool IsDocumentCharacter(uint32_t c) {
    // The gaps leave out the surrogates D800 to DFFF and the values FFFE and FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The end of the markup starting at p that holds no references (a comment, a CDATA section, a processing
// instruction or declaration), or nullptr when p starts none.
const char* SkipLiteralMarkup(const char* p, const char* end) {
    struct SLiteral {
        const char* open;
        const char* close;
    };
    static constexpr SLiteral kLiterals[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    for (const SLiteral& literal : kLiterals) {
        const size_t openLength = strlen(literal.open);
        if (static_cast<size_t>(end - p) < openLength || memcmp(p, literal.open, openLength) != 0)
            continue;
        // The search starts after the opening, so <!--> does not close itself. Markup without its
        // end runs to the end of the text and is left for the parser to judge.
        const std::string_view rest(p + openLength, static_cast<size_t>(end - p) - openLength);
        const size_t close = rest.find(literal.close);
        return close == std::string_view::npos ? end : rest.data() + close + strlen(literal.close);
    }
    return nullptr;
}

// True when every character reference of the text (outside comments, CDATA and processing instructions)
// names a character a document may hold. The parser turns "&#;", "&#x;" and "&#0;" into a NUL that cuts the
// value where it stands, and drops a reference beyond the last character: a value read that way is not the
// one written, and a document printed from it reads differently again. One pass over the text.
bool HasOnlyDocumentCharacterReferences(const char* text, size_t length) {
    const char* const end = text + length;
    const char* p = text;
    while (p < end) {
        if (*p == '<') {
            if (const char* after = SkipLiteralMarkup(p, end)) {
                p = after;
                continue;
            }
        }
        // The shortest form worth judging, "&#;", has three bytes, so the length test also keeps
        // p[1] and p[2] inside the text.
        if (*p != '&' || end - p < 3 || p[1] != '#') {
            ++p;
            continue;
        }
        // Only a small x marks a hexadecimal reference; the digits themselves may be of either
        // case.
        const bool hex = p[2] == 'x';
        const char* digit = p + (hex ? 3 : 2);
        uint32_t value = 0;
        bool beyond = false;
        const char* q = digit;
        for (; q < end; ++q) {
            const char c = *q;
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                break;
            // Cannot overflow: the value is at most 0x110000 before the step, and 0x110000 * 16 +
            // 15 is 17825807, far below the 32-bit limit.
            value = value * (hex ? 16 : 10) + d;
            beyond = beyond || value > 0x10FFFF;
            if (beyond)
                value = 0x110000;  // stays beyond, never wraps
        }
        // Anything but digits up to a semicolon is no reference: the parser keeps it as text.
        if (q < end && *q == ';' && (q == digit || beyond || !IsDocumentCharacter(value)))
            return false;
        // Resumes on the character that ended the digits, not after it, since it may itself be a
        // '<' or '&' that needs a look.
        p = q;
    }
    return true;
}

// A parsed text that holds only blanks once its references are read ("&#10;") becomes a CDATA section, as
// the writer stores such a text: printed plainly, it would be dropped by the next parse. One walk over the
// nodes, without recursion.
void KeepBlankTexts(tinyxml2::XMLDocument& document) {
    tinyxml2::XMLNode* node = document.FirstChild();
    while (node != nullptr) {
        tinyxml2::XMLText* text = node->ToText();
        // Sections that are CDATA already are left alone.
        if (text != nullptr && !text->CData() && NeedsCData(text->Value()))
            text->SetCData(true);
        // Children come first; a node without any goes on to its next sibling or, failing that, to
        // a parent's.
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        // Climbs until some node has a next sibling. Above the document there is no parent, so the
        // walk ends with null.
        while (node != nullptr && node->NextSibling() == nullptr)
            node = node->Parent();
        if (node != nullptr)
            node = node->NextSibling();
    }
}

} // namespace

bool CXmlDataObject::LoadFile(const char* path) { return LoadFile(path, kMaxFileSize, nullptr); }

// Replaces the whole content. The old document is dropped first, so a failed load leaves nothing
// bound. The error tells only of a failed read: a file that was read but does not parse gives
// false with an empty error.
bool CXmlDataObject::LoadFile(const char* path, int64_t maxSize, std::string* error) {
    m_document->Clear();
    Bind(nullptr);
    std::string content;
    std::string reason;
    // Other kinds (folders, pipes, devices) and files beyond the bound are refused before any read, so a
    // wrong path can neither block nor cost more than the bound.
    const bool read = System::ReadRegularFile(path, maxSize, content, reason);
    if (error != nullptr)
        *error = read ? std::string() : reason;
    return read && Parse(content.data(), content.size());
}

// Checks the references, parses, demands a single root and binds to it. A failure leaves an empty
// document and no bound element, never a half-read tree.
bool CXmlDataObject::Parse(const char* text, size_t length) {
    m_document->Clear();
    // Clearing freed the element this object was bound to, so the pointer must go as well.
    Bind(nullptr);
    // Checked on the raw text, because after parsing a bad reference can no longer be told from a
    // short value.
    if (text == nullptr || length == 0 || !HasOnlyDocumentCharacterReferences(text, length))
        return false;
    // Running out of memory becomes an ordinary failure, and the nodes made so far are dropped.
    try {
        m_document->Parse(text, length);
    } catch (const std::bad_alloc&) {
        m_document->Clear();
        return false;
    }
    if (m_document->Error() || !HasSingleRoot(*m_document)) {
        m_document->Clear();
        return false;
    }
    if (!BindToRoot()) {
        m_document->Clear();
        return false;
    }
    // Done last, on a document already accepted, so that the next print keeps these texts.
    KeepBlankTexts(*m_document);
    return true;
}

namespace {

// The parser turns every carriage return into a line feed, so one that belongs
// to a value is printed as a character reference. The document model leaves
// no raw carriage return anywhere else: parsed text is normalized already and
// names never hold one.
std::string PrintDocument(const tinyxml2::XMLDocument& document, bool compact) {
    // Without a file the printer collects its output in memory.
    tinyxml2::XMLPrinter printer(nullptr, compact);
    document.Print(&printer);
    const char* printed = printer.CStr();
    std::string text;
    // Room for the plain text; each carriage return grows by four characters and may make the
    // string allocate again.
    text.reserve(static_cast<size_t>(printer.CStrSize()));
    for (const char* p = printed; *p; ++p) {
        // A value holding a, carriage return, b comes out as a&#xD;b and reads back unchanged.
        if (*p == '\r')
            text += "&#xD;";
        else
            text += *p;
    }
    return text;
}

} // namespace

// Without a bound of its own, any printable document is accepted.
bool CXmlDataObject::SaveFile(const char* path) { return SaveFile(path, INT64_MAX, nullptr); }

// Prints the whole document to memory and checks its size before the file is touched, so a refusal
// there leaves the old file alone. The error is filled only for a document that is too large; the
// other failures give false with an empty one.
bool CXmlDataObject::SaveFile(const char* path, int64_t maxSize, std::string* error) {
    if (error != nullptr)
        error->clear();
    if (path == nullptr || *path == '\0')
        return false;
    std::string text;
    if (!PrintFileText(text))
        return false;
    // A text of exactly maxSize bytes still passes.
    if (text.size() > static_cast<uint64_t>(maxSize)) {
        if (error != nullptr)
            *error = std::string(path) + ": the document is larger than " + System::SizeText(maxSize) +
                     " and could not be read again";
        return false;
    }
    return SaveTextAtomically(path, text);
}

// The indented form, while PrintToString gives the compact one.
bool CXmlDataObject::PrintFileText(std::string& text) {
    try {
        text = PrintDocument(*m_document, false);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// On success the caller owns the text and frees it with delete[]. When printing runs out of memory
// the caller's pointer is left as it was.
bool CXmlDataObject::PrintToString(char*& text) {
    std::string printed;
    try {
        printed = PrintDocument(*m_document, true);
    } catch (const std::bad_alloc&) {
        return false;
    }
    char* result = new char[printed.size() + 1];
    memcpy(result, printed.c_str(), printed.size() + 1);
    text = result;
    return true;
}

// ---------------------------------------------------------------------------
// Value texts

namespace XmlValueText {

bool FormatBool(bool value, std::string& text) {
    text.assign(1, value ? '1' : '0');
    return true;
}

bool FormatInt(int32_t value, std::string& text) { return FormatStoredNumber(value, 0, text); }

bool FormatInt64(int64_t value, std::string& text) { return FormatStoredNumber(value, 0, text); }

// Widening a float to double is exact, so only the digit count passed on sets the precision of the
// text.
bool FormatFloat(float value, std::string& text) {
    return FormatStoredNumber(static_cast<double>(value), kFloatDigits, text);
}

bool FormatDouble(double value, std::string& text) { return FormatStoredNumber(value, kDoubleDigits, text); }

// Hands out a fresh copy that the caller frees with delete[]. The output is set only on success.
bool ReadString(bool present, const char* text, char*& out) {
    if (!present)
        return false;
    if (text == nullptr)
        text = "";
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    out = copy;
    return true;
}

namespace {

// Decodes a value's Base64 text; false for a malformed text. A value without text is an empty block.
bool DecodeValueData(const char* text, void*& data, uint64_t& size) {
    // An empty block is a success with a null pointer, so callers must not take null data for a
    // failure.
    if (text == nullptr) {
        data = nullptr;
        size = 0;
        return true;
    }
    uint64_t count = 0;
    void* block = DecodeBase64(text, count);
    // Null from the decoder means a malformed text, and the outputs then keep their old values.
    if (block == nullptr)
        return false;
    data = block;
    size = count;
    return true;
}

} // namespace

// Decodes into locals first, so a refusal leaves the caller's pointer and size untouched. On
// success the caller owns the block.
bool ReadData(bool present, const char* text, void*& data, int32_t& size) {
    if (!present)
        return false;
    void* block = nullptr;
    uint64_t count = 0;
    if (!DecodeValueData(text, block, count))
        return false;
    if (count > static_cast<uint64_t>(INT32_MAX)) {
        // The block is not handed out, so it is freed here, as the bytes it was allocated as.
        delete[] static_cast<uint8_t*>(block);
        return false;
    }
    data = block;
    size = static_cast<int32_t>(count);
    return true;
}

bool ReadData(bool present, const char* text, void*& data, uint64_t& size) {
    return present && DecodeValueData(text, data, size);
}

// Fills a buffer the caller owns, usually in two calls: one with a null buffer to learn the
// length, one to decode. On entry length is the room in the buffer; on success it is the number of
// bytes stored.
bool ReadDataIntoBuffer(bool present, const char* text, void* buffer, uint64_t& length) {
    if (!present)
        return false;
    if (text == nullptr) {
        length = 0;
        return true;
    }
    const uint64_t textLength = strlen(text);
    // Padded Base64 comes in groups of four characters, so another length is refused before any
    // size is worked out.
    if (textLength % 4 != 0)
        return false;
    // QUI= has four characters, one of them padding, and needs 2 bytes.
    const uint64_t needed = GetBase64DecodedLength(text, textLength);
    if (buffer == nullptr) {
        length = needed;
        return true;
    }
    // Too little room writes nothing but tells the length needed: with room for 1 byte and 2
    // needed, length becomes 2 and the answer is false.
    if (length < needed) {
        length = needed;
        return false;
    }
    length = DecodeBase64(buffer, text);
    return true;
}

} // namespace XmlValueText

} // namespace Tarsk::Serialization
