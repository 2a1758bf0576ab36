#include "core/CompactXml.h"

#include "core/Base64.h"
#include "core/StoredNumbers.h"
#include "core/XmlDataObject.h"
#include "core/XmlValueText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace Tarsk::Serialization {

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr size_t kDeclarationLength = sizeof(kDeclaration) - 1;

// ASCII name bytes: 1 may start a name, 2 may follow, 4 may follow and is not '_'.
constexpr uint8_t kPlainBesidesUnderscore = 4;
struct CNameBytes {
    uint8_t kind[256] = {};
    constexpr CNameBytes() {
        for (int c = 0; c < 256; ++c) {
            const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_';
            const bool follow = start || (c >= '0' && c <= '9') || c == '.' || c == '-';
            kind[c] = static_cast<uint8_t>((start ? 1 : 0) | (follow ? 2 : 0) |
                                           (follow && c != '_' ? kPlainBesidesUnderscore : 0));
        }
    }
};
constexpr CNameBytes kNameBytes;

bool IsPlainNameStart(unsigned char c) { return (kNameBytes.kind[c] & 1) != 0; }

bool IsPlainNameByte(unsigned char c) { return (kNameBytes.kind[c] & 2) != 0; }

// The stored name of a value and its length: the name itself when encoding keeps it as it is (the usual
// case, without a copy), else its encoded form in scratch.
const char* StoredName(const char* name, std::string& scratch, size_t& length) {
    const unsigned char* const start = reinterpret_cast<const unsigned char*>(name);
    if (IsPlainNameStart(*start)) {
        const unsigned char* p = start;
        for (;;) {
            while (kNameBytes.kind[*p] & kPlainBesidesUnderscore)
                ++p;
            if (*p == '\0') {
                length = static_cast<size_t>(p - start);
                return name;
            }
            // "_x" would read as an escape.
            if (*p != '_' || p[1] == 'x')
                break;
            ++p;
        }
    }
    scratch = EncodeXmlName(name);
    length = scratch.size();
    return scratch.c_str();
}

// Names are mostly short and differ at their ends: these and the length make the hash (a shared hash
// only costs a comparison).
uint64_t NameHash(const char* name, size_t length) {
    uint64_t head = 0;
    uint64_t tail = 0;
    memcpy(&head, name, length < 8 ? length : 8);
    if (length > 8) {
        const size_t count = length - 8 < 8 ? length - 8 : 8;
        memcpy(&tail, name + length - count, count);
    }
    uint64_t h = head * 0x9E3779B97F4A7C15ULL ^ (tail + length) * 0xC2B2AE3D27D4EB4FULL;
    return h ^ (h >> 29);
}

// Names are short: compared in place once their lengths agree.
bool SameName(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Below this many attributes or child elements a plain search is as quick as an index.
constexpr uint32_t kIndexThreshold = 8;

using CHashEntry = std::pair<uint64_t, uint32_t>;

bool HashLess(const CHashEntry& entry, uint64_t hash) { return entry.first < hash; }

} // namespace

// ---------------------------------------------------------------------------
// CCompactXmlWriter

struct CCompactXmlWriter::CDocument {
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr size_t kFilterWords = 16;
    // An element with this many values and objects gets a filter of their names.
    static constexpr uint32_t kFilteredItems = 8;
    // Names and values live in one text, and the values and objects of every element in two lists each
    // linked through one array: items refer to the text by offset.
    struct CAttribute {
        uint64_t hash;
        uint32_t name, nameLength, value, valueLength;
        uint32_t next = kNone;
    };
    struct CChild {
        uint64_t hash;
        uint32_t element;
        uint32_t next = kNone;
    };
    struct CElement {
        uint32_t name = 0, nameLength = 0;
        int depth = 1;
        uint32_t firstAttribute = kNone, lastAttribute = kNone;
        uint32_t firstChild = kNone, lastChild = kNone;
        uint32_t items = 0;
        // A filter of the names stored so far, once there are many: no bit set, no value or object of that
        // name yet.
        uint32_t filter = kNone;
    };
    using CFilter = std::array<uint64_t, kFilterWords>;

    std::string text;
    std::vector<CElement> elements;
    std::vector<CAttribute> attributes;
    std::vector<CChild> children;
    std::vector<CFilter> filters;

    uint32_t Append(const char* chars, size_t count) {
        const uint32_t offset = static_cast<uint32_t>(text.size());
        text.append(chars, count);
        return offset;
    }

    bool Matches(uint32_t offset, uint32_t length, const char* name, size_t nameLength) const {
        return length == nameLength && memcmp(text.data() + offset, name, nameLength) == 0;
    }

    static void AddToFilter(CFilter& filter, uint64_t hash) {
        const uint64_t bits = kFilterWords * 64;
        const uint64_t first = hash % bits, second = (hash >> 32) % bits;
        filter[first / 64] |= uint64_t(1) << (first % 64);
        filter[second / 64] |= uint64_t(1) << (second % 64);
    }

    static bool MayHold(const CFilter& filter, uint64_t hash) {
        const uint64_t bits = kFilterWords * 64;
        const uint64_t first = hash % bits, second = (hash >> 32) % bits;
        return (filter[first / 64] & (uint64_t(1) << (first % 64))) != 0 &&
               (filter[second / 64] & (uint64_t(1) << (second % 64))) != 0;
    }

    // A value or object replaces the value or object of the same name, and is stored after the others.
    void RemoveStored(uint32_t element, const char* name, size_t nameLength, uint64_t hash) {
        CElement& e = elements[element];
        if (e.filter != kNone && !MayHold(filters[e.filter], hash)) {
            AddToFilter(filters[e.filter], hash);
            ++e.items;
            return;
        }
        for (uint32_t i = e.firstAttribute, previous = kNone; i != kNone; previous = i, i = attributes[i].next) {
            const CAttribute& a = attributes[i];
            if (a.hash == hash && Matches(a.name, a.nameLength, name, nameLength)) {
                (previous == kNone ? e.firstAttribute : attributes[previous].next) = a.next;
                if (e.lastAttribute == i)
                    e.lastAttribute = previous;
                --e.items;
                break;
            }
        }
        for (uint32_t i = e.firstChild, previous = kNone; i != kNone; previous = i, i = children[i].next) {
            const CChild& c = children[i];
            const CElement& child = elements[c.element];
            if (c.hash == hash && Matches(child.name, child.nameLength, name, nameLength)) {
                (previous == kNone ? e.firstChild : children[previous].next) = c.next;
                if (e.lastChild == i)
                    e.lastChild = previous;
                --e.items;
                break;
            }
        }
        ++e.items;
        if (e.filter != kNone) {
            AddToFilter(filters[e.filter], hash);
        } else if (e.items >= kFilteredItems) {
            e.filter = static_cast<uint32_t>(filters.size());
            CFilter& filter = filters.emplace_back();
            filter.fill(0);
            AddToFilter(filter, hash);
            for (uint32_t i = e.firstAttribute; i != kNone; i = attributes[i].next)
                AddToFilter(filter, attributes[i].hash);
            for (uint32_t i = e.firstChild; i != kNone; i = children[i].next)
                AddToFilter(filter, children[i].hash);
        }
    }

    void AddAttribute(uint32_t element, const CAttribute& attribute) {
        const uint32_t index = static_cast<uint32_t>(attributes.size());
        attributes.push_back(attribute);
        CElement& e = elements[element];
        (e.lastAttribute == kNone ? e.firstAttribute : attributes[e.lastAttribute].next) = index;
        e.lastAttribute = index;
    }

    void AddChild(uint32_t element, uint64_t hash, uint32_t child) {
        const uint32_t index = static_cast<uint32_t>(children.size());
        children.push_back({hash, child});
        CElement& e = elements[element];
        (e.lastChild == kNone ? e.firstChild : children[e.lastChild].next) = index;
        e.lastChild = index;
    }

    // What a value's bytes print to: themselves, or the entity that stands for them.
    struct CEscapes {
        const char* entity[256] = {};
        uint8_t length[256] = {};
        constexpr CEscapes() {
            const auto set = [this](unsigned char c, const char* text, uint8_t count) {
                entity[c] = text;
                length[c] = count;
            };
            set('"', "&quot;", 6);
            set('&', "&amp;", 5);
            set('\'', "&apos;", 6);
            set('<', "&lt;", 4);
            set('>', "&gt;", 4);
            // Parsing turns a raw carriage return into a line feed.
            set('\r', "&#xD;", 5);
        }
    };
    static constexpr size_t kLongestEscape = 6;

    // An upper bound of the printed size of the element and everything in it.
    size_t PrintBound(uint32_t element) const {
        const CElement& e = elements[element];
        size_t bound = 2 * e.nameLength + 5;
        for (uint32_t i = e.firstAttribute; i != kNone; i = attributes[i].next)
            bound += attributes[i].nameLength + 4 + kLongestEscape * attributes[i].valueLength;
        for (uint32_t i = e.firstChild; i != kNone; i = children[i].next)
            bound += PrintBound(children[i].element);
        return bound;
    }

    // Prints into a buffer of at least PrintBound bytes; answers the end of what it printed.
    char* PrintElement(char* out, uint32_t element) const {
        static constexpr CEscapes kEscapes;
        const CElement& e = elements[element];
        const char* const base = text.data();
        *out++ = '<';
        out = std::copy_n(base + e.name, e.nameLength, out);
        for (uint32_t i = e.firstAttribute; i != kNone; i = attributes[i].next) {
            const CAttribute& a = attributes[i];
            *out++ = ' ';
            out = std::copy_n(base + a.name, a.nameLength, out);
            *out++ = '=';
            *out++ = '"';
            const char* p = base + a.value;
            const char* const end = p + a.valueLength;
            for (; p != end; ++p) {
                const auto c = static_cast<unsigned char>(*p);
                if (kEscapes.length[c] == 0) {
                    *out++ = static_cast<char>(c);
                } else {
                    out = std::copy_n(kEscapes.entity[c], kEscapes.length[c], out);
                }
            }
            *out++ = '"';
        }
        if (e.firstChild == kNone) {
            *out++ = '/';
            *out++ = '>';
            return out;
        }
        *out++ = '>';
        for (uint32_t i = e.firstChild; i != kNone; i = children[i].next)
            out = PrintElement(out, children[i].element);
        *out++ = '<';
        *out++ = '/';
        out = std::copy_n(base + e.name, e.nameLength, out);
        *out++ = '>';
        return out;
    }

    size_t PrintBound() const { return kDeclarationLength + PrintBound(0) + 1; }

    // The declaration and the root element, without a terminating zero; answers the end.
    char* Print(char* out) const {
        out = std::copy_n(kDeclaration, kDeclarationLength, out);
        return PrintElement(out, 0);
    }
};

CCompactXmlWriter::CCompactXmlWriter(const char* rootName)
    : m_owned(new CDocument), m_document(m_owned.get()), m_element(0) {
    if (rootName == nullptr)
        rootName = "";
    // Room for a plug-in's state without growing.
    m_document->text.reserve(4096);
    m_document->elements.reserve(128);
    m_document->attributes.reserve(256);
    m_document->children.reserve(128);
    m_document->elements.emplace_back();
    CDocument::CElement& root = m_document->elements.back();
    root.nameLength = static_cast<uint32_t>(strlen(rootName));
    root.name = m_document->Append(rootName, root.nameLength);
}

CCompactXmlWriter::CCompactXmlWriter(CDocument* document, uint32_t element,
                                     const Containers::IConstNamedAttributes* context)
    : m_document(document), m_element(element), m_context(context) {}

CCompactXmlWriter::~CCompactXmlWriter() = default;

void CCompactXmlWriter::SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }

const Containers::IConstNamedAttributes* CCompactXmlWriter::GetContext() const { return m_context; }

bool CCompactXmlWriter::StoreText(const char* name, const char* text) {
    return StoreText(name, text, text ? strlen(text) : 0);
}

bool CCompactXmlWriter::StoreText(const char* name, const char* text, size_t length) {
    if (name == nullptr)
        return false;
    if (text == nullptr)
        text = "";
    std::string scratch;
    size_t nameLength = 0;
    const char* stored = StoredName(name, scratch, nameLength);
    const uint64_t hash = NameHash(stored, nameLength);
    m_document->RemoveStored(m_element, stored, nameLength, hash);
    CDocument::CAttribute attribute;
    attribute.hash = hash;
    attribute.nameLength = static_cast<uint32_t>(nameLength);
    attribute.name = m_document->Append(stored, nameLength);
    attribute.valueLength = static_cast<uint32_t>(length);
    attribute.value = m_document->Append(text, length);
    m_document->AddAttribute(m_element, attribute);
    return true;
}

bool CCompactXmlWriter::WriteBool(const char* name, const bool& value) { return StoreText(name, value ? "1" : "0", 1); }

bool CCompactXmlWriter::WriteInt(const char* name, const int32_t& value) {
    std::string text;
    return XmlValueText::FormatInt(value, text) && StoreText(name, text.data(), text.size());
}

bool CCompactXmlWriter::WriteInt64(const char* name, const int64_t& value) {
    std::string text;
    return XmlValueText::FormatInt64(value, text) && StoreText(name, text.data(), text.size());
}

bool CCompactXmlWriter::WriteFloat(const char* name, const float& value) {
    std::string text;
    return XmlValueText::FormatFloat(value, text) && StoreText(name, text.data(), text.size());
}

bool CCompactXmlWriter::WriteDouble(const char* name, const double& value) {
    std::string text;
    return XmlValueText::FormatDouble(value, text) && StoreText(name, text.data(), text.size());
}

bool CCompactXmlWriter::WriteString(const char* name, const char* text) { return StoreText(name, text); }

bool CCompactXmlWriter::WriteData(const char* name, const void* data, uint64_t size) {
    if (name == nullptr || (data == nullptr && size != 0))
        return false;
    char* encoded = EncodeBase64(data, size);
    const bool result = StoreText(name, encoded);
    delete[] encoded;
    return result;
}

bool CCompactXmlWriter::WriteObject(const char* name, const ISerialize& writer) {
    if (name == nullptr)
        return false;
    std::string scratch;
    size_t nameLength = 0;
    const char* stored = StoredName(name, scratch, nameLength);
    const uint64_t hash = NameHash(stored, nameLength);
    m_document->RemoveStored(m_element, stored, nameLength, hash);
    const int depth = m_document->elements[m_element].depth;
    if (depth >= kMaxXmlElementDepth)
        return false;
    const uint32_t index = static_cast<uint32_t>(m_document->elements.size());
    m_document->elements.emplace_back();
    CDocument::CElement& child = m_document->elements.back();
    child.depth = depth + 1;
    child.nameLength = static_cast<uint32_t>(nameLength);
    child.name = m_document->Append(stored, nameLength);
    m_document->AddChild(m_element, hash, index);
    CCompactXmlWriter nested(m_document, index, m_context);
    return writer.Serialize(nested);
}

void CCompactXmlWriter::Print(std::string& text) const {
    text.resize(m_document->PrintBound());
    char* const begin = text.data();
    text.resize(static_cast<size_t>(m_document->Print(begin) - begin));
}

bool CCompactXmlWriter::PrintToString(char*& text) const {
    if (m_owned == nullptr)
        return false;
    try {
        char* result = new char[m_document->PrintBound()];
        *m_document->Print(result) = '\0';
        text = result;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CCompactXmlReader

struct CCompactXmlReader::CDocument {
    struct CAttribute {
        const char* name;
        const char* value;
        uint32_t nameLength;
    };
    static constexpr uint32_t kNoIndex = UINT32_MAX;
    // Attributes and children of an element are runs of the two arrays below.
    struct CElement {
        const char* name;
        uint32_t nameLength;
        uint32_t firstAttribute, attributeCount;
        uint32_t firstChild, childCount;
        // By name hash, for elements with many attributes or children: made at the first search.
        mutable uint32_t attributeIndex, childIndex;
    };

    std::unique_ptr<char[]> text;
    std::vector<CAttribute> attributes;
    std::vector<CElement> elements;
    std::vector<uint32_t> children;  // element indices
    mutable std::vector<std::vector<CHashEntry>> indexes;

    const uint32_t* ChildrenOf(const CElement& e) const { return children.data() + e.firstChild; }

    // The compact form only: the declaration or nothing, then elements whose attributes are separated by
    // one blank and quoted with double quotes, values holding only what the writer prints (the five named
    // entities and the carriage return's reference stand for themselves), no text, comment or other
    // markup, nothing after the root element. False for anything else, and for what the document model's
    // parser refuses or reads differently: a repeated attribute, a repeated child element name.
    bool Parse(const char* source, size_t length);

    // The value or the child element at the cursor when its stored name is the name as it is (one that
    // encoding keeps as it is), the cursor then moved after it; else null. Names are mostly asked in
    // the order they were written: this spares the general look-up its check and encoding of the name.
    const char* AttributeAtCursor(uint32_t element, const char* name, uint32_t& cursor) const;
    const CElement* ChildAtCursor(uint32_t element, const char* name, uint32_t& cursor) const;
    // The value or the child element of that name (its length given), looked for first where the cursor
    // points and left after it: values are mostly read in the order they were written.
    const char* FindAttribute(uint32_t element, const char* name, size_t length, uint32_t& cursor) const;
    const CElement* FindChild(uint32_t element, const char* name, size_t length, uint32_t& cursor) const;

private:
    static constexpr size_t kMaxDepth = 64;
    bool CloseElement(uint32_t element);
};

namespace {

// What a byte of an attribute value is in the compact form: itself, the closing quote, the start of an
// entity, or something the compact form does not hold.
enum : uint8_t { kValueByte, kValueQuote, kValueEntity, kValueRefused };
struct CValueBytes {
    uint8_t kind[256] = {};
    constexpr CValueBytes() {
        for (int c = 0; c < 256; ++c) {
            const bool plain = (c >= 0x20 && c < 0x7f && c != '<' && c != '>' && c != '\'') || c == '\t' ||
                               c == '\n' || c >= 0x80;
            kind[c] = plain ? kValueByte : kValueRefused;
        }
        kind[static_cast<unsigned char>('"')] = kValueQuote;
        kind[static_cast<unsigned char>('&')] = kValueEntity;
    }
};
constexpr CValueBytes kValueBytes;

// Decodes one attribute value in place from p (after its opening quote) up to the closing quote, which
// becomes the terminating zero. Null when the value is not in the compact form.
char* DecodeValue(char* p) {
    // Values mostly hold no entity: nothing moves until the first one.
    while (kValueBytes.kind[static_cast<unsigned char>(*p)] == kValueByte)
        ++p;
    char* out = p;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (kValueBytes.kind[c]) {
        case kValueByte:
            *out++ = static_cast<char>(c);
            ++p;
            continue;
        case kValueQuote:
            *out = '\0';
            return p + 1;
        case kValueEntity:
            break;
        default:
            return nullptr;
        }
        char decoded;
        size_t length;
        if (strncmp(p, "&quot;", 6) == 0)
            decoded = '"', length = 6;
        else if (strncmp(p, "&amp;", 5) == 0)
            decoded = '&', length = 5;
        else if (strncmp(p, "&apos;", 6) == 0)
            decoded = '\'', length = 6;
        else if (strncmp(p, "&lt;", 4) == 0)
            decoded = '<', length = 4;
        else if (strncmp(p, "&gt;", 4) == 0)
            decoded = '>', length = 4;
        else if (strncmp(p, "&#xD;", 5) == 0)
            decoded = '\r', length = 5;
        else
            return nullptr;
        *out++ = decoded;
        p += length;
    }
}

// The end of a name starting at p; p itself when none starts there.
char* SkipName(char* p) {
    if (!IsPlainNameStart(static_cast<unsigned char>(*p)))
        return p;
    ++p;
    while (IsPlainNameByte(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// A name of the parsed text with its length.
struct CParsedName {
    const char* text;
    uint32_t length;
};

// Bytes after the end of a parsed text, so that a name in it may be read a word at a time.
constexpr size_t kParsedTextPadding = 8;

// A hash of a name of a parsed text, from its first and last eight bytes (at most) and its length.
uint32_t ParsedNameHash(const CParsedName& name) {
    uint64_t head = 0;
    uint64_t tail = 0;
    memcpy(&head, name.text, 8);
    if (name.length < 8)
        head &= (uint64_t(1) << (8 * name.length)) - 1;
    else if (name.length > 8)
        memcpy(&tail, name.text + name.length - 8, 8);
    const uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ ((tail + name.length) * 0xC2B2AE3D27D4EB4FULL);
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}

// True when no two of the count names (more than a few) are alike, found through a table of their hashes.
// Kept out of line: its table would otherwise make every element's check pay for a large frame.
template <typename TName>
[[gnu::noinline]] bool ManyNamesAreUnique(uint32_t count, TName nameOf) {
    constexpr uint32_t kEmpty = UINT32_MAX;
    constexpr size_t kLocalSlots = 512;
    size_t size = 16;
    while (size < 2 * size_t(count))
        size *= 2;
    // Name positions by slot, kEmpty for a free one, and the hashes of the names there.
    uint32_t localPositions[kLocalSlots];
    uint32_t localHashes[kLocalSlots];
    std::vector<uint32_t> wide;
    uint32_t* positions = localPositions;
    uint32_t* hashes = localHashes;
    if (size > kLocalSlots) {
        wide.resize(2 * size);
        positions = wide.data();
        hashes = positions + size;
    }
    std::fill_n(positions, size, kEmpty);
    for (uint32_t i = 0; i < count; ++i) {
        const CParsedName name = nameOf(i);
        const uint32_t hash = ParsedNameHash(name);
        size_t slot = hash & (size - 1);
        for (; positions[slot] != kEmpty; slot = (slot + 1) & (size - 1)) {
            if (hashes[slot] != hash)
                continue;
            const CParsedName other = nameOf(positions[slot]);
            if (SameName(other.text, other.length, name.text, name.length))
                return false;
        }
        positions[slot] = i;
        hashes[slot] = hash;
    }
    return true;
}

// True when no two of the count names are alike: compared pair by pair when they are few.
template <typename TName>
bool NamesAreUnique(uint32_t count, TName nameOf) {
    if (count > kIndexThreshold)
        return ManyNamesAreUnique(count, nameOf);
    for (uint32_t i = 1; i < count; ++i) {
        const CParsedName a = nameOf(i);
        for (uint32_t j = 0; j < i; ++j) {
            const CParsedName b = nameOf(j);
            if (SameName(a.text, a.length, b.text, b.length))
                return false;
        }
    }
    return true;
}

// The positions of the count names sorted by their hashes.
template <typename TName>
void MakeIndex(uint32_t count, TName nameOf, std::vector<CHashEntry>& index) {
    index.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const CParsedName name = nameOf(i);
        index.emplace_back(NameHash(name.text, name.length), i);
    }
    std::sort(index.begin(), index.end());
}

} // namespace

bool CCompactXmlReader::CDocument::CloseElement(uint32_t element) {
    const CElement& e = elements[element];
    // Attribute names: the document model refuses an element that repeats one.
    const CAttribute* const first = attributes.data() + e.firstAttribute;
    if (!NamesAreUnique(e.attributeCount, [first](uint32_t i) { return CParsedName{first[i].name, first[i].nameLength}; }))
        return false;
    // Child names: repeated ones are left to the document model, which reads the first of them.
    const uint32_t* const childrenOfE = ChildrenOf(e);
    return NamesAreUnique(e.childCount, [this, childrenOfE](uint32_t i) {
        const CElement& child = elements[childrenOfE[i]];
        return CParsedName{child.name, child.nameLength};
    });
}

bool CCompactXmlReader::CDocument::Parse(const char* source, size_t length) {
    if (source == nullptr || length == 0 || memchr(source, '\0', length) != nullptr)
        return false;
    text.reset(new char[length + 1 + kParsedTextPadding]);
    // Room for a plug-in's state without growing.
    elements.reserve(128);
    attributes.reserve(256);
    children.reserve(128);
    // The children of the open elements, each element's after those of its parent: a closing element
    // moves its own (the last run) to the children array.
    std::vector<uint32_t> openChildren;
    openChildren.reserve(128);
    uint32_t openChildrenStart[kMaxDepth];
    char* p = text.get();
    memcpy(p, source, length);
    memset(p + length, 0, 1 + kParsedTextPadding);
    char* const end = p + length;
    if (length >= kDeclarationLength && memcmp(p, kDeclaration, kDeclarationLength) == 0)
        p += kDeclarationLength;

    uint32_t open[kMaxDepth];
    size_t depth = 0;
    bool rootDone = false;
    while (!rootDone) {
        if (*p != '<')
            return false;
        if (p[1] == '/') {
            if (depth == 0)
                return false;
            const uint32_t element = open[depth - 1];
            const CElement& e = elements[element];
            if (strncmp(p + 2, e.name, e.nameLength) != 0 || p[2 + e.nameLength] != '>')
                return false;
            p += 3 + e.nameLength;
            const uint32_t start = openChildrenStart[depth - 1];
            elements[element].firstChild = static_cast<uint32_t>(children.size());
            elements[element].childCount = static_cast<uint32_t>(openChildren.size() - start);
            children.insert(children.end(), openChildren.begin() + start, openChildren.end());
            openChildren.resize(start);
            if (!CloseElement(element))
                return false;
            rootDone = --depth == 0;
            continue;
        }
        char* name = p + 1;
        char* nameEnd = SkipName(name);
        if (nameEnd == name)
            return false;
        const uint32_t index = static_cast<uint32_t>(elements.size());
        if (depth > 0)
            openChildren.push_back(index);
        CElement& e = elements.emplace_back(CElement{name, static_cast<uint32_t>(nameEnd - name),
                                                     static_cast<uint32_t>(attributes.size()), 0, 0, 0, kNoIndex,
                                                     kNoIndex});
        p = nameEnd;
        while (*p == ' ') {
            char* attributeName = p + 1;
            char* attributeEnd = SkipName(attributeName);
            if (attributeEnd == attributeName || attributeEnd[0] != '=' || attributeEnd[1] != '"')
                return false;
            char* value = attributeEnd + 2;
            p = DecodeValue(value);
            if (p == nullptr)
                return false;
            *attributeEnd = '\0';
            attributes.push_back({attributeName, value, static_cast<uint32_t>(attributeEnd - attributeName)});
            ++e.attributeCount;
        }
        const char closing = *p;
        *nameEnd = '\0';
        if (closing == '>') {
            if (depth == kMaxDepth)
                return false;
            openChildrenStart[depth] = static_cast<uint32_t>(openChildren.size());
            open[depth++] = index;
            p += 1;
        } else if (closing == '/' && p[1] == '>') {
            p += 2;
            if (!CloseElement(index))
                return false;
            rootDone = depth == 0;
        } else {
            return false;
        }
    }
    return p == end;
}

namespace {

// True when the name is the stored one (a name the parser took, so made of name bytes only, and
// terminated) and holds no "_x", which encoding would change: then it is stored as it is.
bool IsStoredAsItIs(const char* stored, uint32_t storedLength, const char* name) {
    for (uint32_t i = 0; i < storedLength; ++i)
        if (name[i] != stored[i] || (stored[i] == '_' && stored[i + 1] == 'x'))
            return false;
    return name[storedLength] == '\0';
}

} // namespace

const char* CCompactXmlReader::CDocument::AttributeAtCursor(uint32_t element, const char* name, uint32_t& cursor) const {
    const CElement& e = elements[element];
    if (cursor >= e.attributeCount)
        return nullptr;
    const CAttribute& a = attributes[e.firstAttribute + cursor];
    if (!IsStoredAsItIs(a.name, a.nameLength, name))
        return nullptr;
    ++cursor;
    return a.value;
}

const CCompactXmlReader::CDocument::CElement* CCompactXmlReader::CDocument::ChildAtCursor(uint32_t element,
                                                                                           const char* name,
                                                                                           uint32_t& cursor) const {
    const CElement& e = elements[element];
    if (cursor >= e.childCount)
        return nullptr;
    const CElement& child = elements[ChildrenOf(e)[cursor]];
    if (!IsStoredAsItIs(child.name, child.nameLength, name))
        return nullptr;
    ++cursor;
    return &child;
}

const char* CCompactXmlReader::CDocument::FindAttribute(uint32_t element, const char* name, size_t length,
                                                         uint32_t& cursor) const {
    const CElement& e = elements[element];
    const CAttribute* first = attributes.data() + e.firstAttribute;
    const auto matches = [first, name, length](uint32_t i) { return SameName(first[i].name, first[i].nameLength, name, length); };
    if (cursor < e.attributeCount && matches(cursor))
        return first[cursor++].value;
    if (e.attributeCount <= kIndexThreshold) {
        for (uint32_t i = 0; i < e.attributeCount; ++i)
            if (matches(i)) {
                cursor = i + 1;
                return first[i].value;
            }
        return nullptr;
    }
    if (e.attributeIndex == kNoIndex) {
        e.attributeIndex = static_cast<uint32_t>(indexes.size());
        MakeIndex(e.attributeCount, [first](uint32_t i) { return CParsedName{first[i].name, first[i].nameLength}; },
                  indexes.emplace_back());
    }
    const std::vector<CHashEntry>& index = indexes[e.attributeIndex];
    const uint64_t hash = NameHash(name, length);
    for (auto it = std::lower_bound(index.begin(), index.end(), hash, HashLess); it != index.end() && it->first == hash;
         ++it)
        if (matches(it->second)) {
            cursor = it->second + 1;
            return first[it->second].value;
        }
    return nullptr;
}

const CCompactXmlReader::CDocument::CElement* CCompactXmlReader::CDocument::FindChild(uint32_t element,
                                                                                       const char* name, size_t length,
                                                                                       uint32_t& cursor) const {
    const CElement& e = elements[element];
    const uint32_t count = e.childCount;
    const uint32_t* const childrenOfE = ChildrenOf(e);
    const auto matches = [this, childrenOfE, name, length](uint32_t i) {
        const CElement& child = elements[childrenOfE[i]];
        return SameName(child.name, child.nameLength, name, length);
    };
    if (cursor < count && matches(cursor))
        return &elements[childrenOfE[cursor++]];
    if (count <= kIndexThreshold) {
        for (uint32_t i = 0; i < count; ++i)
            if (matches(i)) {
                cursor = i + 1;
                return &elements[childrenOfE[i]];
            }
        return nullptr;
    }
    if (e.childIndex == kNoIndex) {
        e.childIndex = static_cast<uint32_t>(indexes.size());
        MakeIndex(
            count,
            [this, childrenOfE](uint32_t i) {
                const CElement& child = elements[childrenOfE[i]];
                return CParsedName{child.name, child.nameLength};
            },
            indexes.emplace_back());
    }
    const std::vector<CHashEntry>& index = indexes[e.childIndex];
    const uint64_t hash = NameHash(name, length);
    for (auto it = std::lower_bound(index.begin(), index.end(), hash, HashLess); it != index.end() && it->first == hash;
         ++it)
        if (matches(it->second)) {
            cursor = it->second + 1;
            return &elements[childrenOfE[it->second]];
        }
    return nullptr;
}

CCompactXmlReader::CCompactXmlReader() : m_document(nullptr), m_element(0) {}

CCompactXmlReader::CCompactXmlReader(const CDocument* document, uint32_t element,
                                     const Containers::IConstNamedAttributes* context)
    : m_document(document), m_element(element), m_context(context) {}

CCompactXmlReader::~CCompactXmlReader() = default;

bool CCompactXmlReader::Parse(const char* text, size_t length) {
    m_owned.reset();
    m_document = nullptr;
    m_element = 0;
    m_nextAttribute = m_nextChild = 0;
    try {
        std::unique_ptr<CDocument> document(new CDocument);
        if (!document->Parse(text, length))
            return false;
        m_owned = std::move(document);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_document = m_owned.get();
    return true;
}

const char* CCompactXmlReader::GetRootName() const {
    return m_document ? m_document->elements[m_element].name : nullptr;
}

void CCompactXmlReader::SetContext(const Containers::IConstNamedAttributes* context) { m_context = context; }

const Containers::IConstNamedAttributes* CCompactXmlReader::GetContext() const { return m_context; }

bool CCompactXmlReader::IsIncremental() const { return false; }

const char* CCompactXmlReader::FindValue(const char* name, bool* present) const {
    if (present != nullptr)
        *present = false;
    if (m_document == nullptr || name == nullptr)
        return nullptr;
    if (const char* text = m_document->AttributeAtCursor(m_element, name, m_nextAttribute)) {
        if (present != nullptr)
            *present = true;
        return text;
    }
    std::string scratch;
    size_t length = 0;
    const char* stored = StoredName(name, scratch, length);
    const char* text = m_document->FindAttribute(m_element, stored, length, m_nextAttribute);
    if (present != nullptr)
        *present = text != nullptr || m_document->FindChild(m_element, stored, length, m_nextChild) != nullptr;
    return text;
}

bool CCompactXmlReader::ReadBool(const char* name, bool& value) const {
    return ParseStoredNumber(FindValue(name, nullptr), value);
}

bool CCompactXmlReader::ReadInt(const char* name, int32_t& value) const {
    return ParseStoredNumber(FindValue(name, nullptr), value);
}

bool CCompactXmlReader::ReadInt64(const char* name, int64_t& value) const {
    return ParseStoredNumber(FindValue(name, nullptr), value);
}

bool CCompactXmlReader::ReadFloat(const char* name, float& value) const {
    return ParseStoredNumber(FindValue(name, nullptr), value);
}

bool CCompactXmlReader::ReadDouble(const char* name, double& value) const {
    return ParseStoredNumber(FindValue(name, nullptr), value);
}

bool CCompactXmlReader::ReadString(const char* name, char*& text) const {
    bool present;
    const char* stored = FindValue(name, &present);
    return XmlValueText::ReadString(present, stored, text);
}

bool CCompactXmlReader::ReadData(const char* name, void*& data, int32_t& size) const {
    bool present;
    const char* stored = FindValue(name, &present);
    return XmlValueText::ReadData(present, stored, data, size);
}

bool CCompactXmlReader::ReadData(const char* name, void*& data, uint64_t& size) const {
    bool present;
    const char* stored = FindValue(name, &present);
    return XmlValueText::ReadData(present, stored, data, size);
}

bool CCompactXmlReader::ReadData(const char* name, void* buffer, uint64_t& length) const {
    bool present;
    const char* stored = FindValue(name, &present);
    return XmlValueText::ReadDataIntoBuffer(present, stored, buffer, length);
}

bool CCompactXmlReader::ReadObject(const char* name, IDeSerialize& reader) const {
    if (m_document == nullptr || name == nullptr)
        return false;
    const CDocument::CElement* child = m_document->ChildAtCursor(m_element, name, m_nextChild);
    if (child == nullptr) {
        std::string scratch;
        size_t length = 0;
        const char* stored = StoredName(name, scratch, length);
        child = m_document->FindChild(m_element, stored, length, m_nextChild);
    }
    if (child == nullptr)
        return false;
    CCompactXmlReader nested(m_document, static_cast<uint32_t>(child - m_document->elements.data()), m_context);
    return reader.DeSerialize(nested);
}

} // namespace Tarsk::Serialization
