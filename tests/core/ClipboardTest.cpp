/*
 * Checks the X11 clipboard, and the object clipboard layered on it, against a second X client on
 * the same display. Data travel both ways: the clipboard copies and the raw client reads, or the
 * raw client offers and the clipboard reads. The raw client reads on the test's thread but answers
 * from a thread of its own, because the test's thread is then blocked inside the clipboard call.
 * Objects cross as XML documents under a format name built from category and data type. The
 * fixture gives its tests a new clipboard each; the format name test and the test without a
 * display do without it.
 */
#include "core/Clipboard.h"
#include "core/ObjectClipboard.h"
#include "core/ObjectsFactory.h"
#include "core/XmlDataObject.h"

#include "tests/support/XvfbServer.h"

// GoogleTest before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarsk;
using Tarsk::Serialization::CObjectClipboard;
using Tarsk::System::CClipboard;

namespace
{

using CBytes = std::vector<uint8_t>;

// Another program on the display, speaking plain Xlib: it reads the clipboard, takes it over and offers
// data of its own (in pieces above a size, as large transfers go).
class CRawClient
{
public:
    // When the display cannot be opened, the members keep their zero defaults and IsOpen() returns
    // false. Callers must check that before using the client, since the other methods pass
    // m_display to Xlib as it is.
    CRawClient()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        // CWEventMask tells Xlib that event_mask is the one field filled in, so the others may
        // stay uninitialised. Without PropertyChangeMask, Read() would not learn that the next
        // piece of a large transfer has arrived.
        XSetWindowAttributes attributes;
        attributes.event_mask = PropertyChangeMask;
        // An InputOnly window is never drawn, yet it can hold properties and own a selection,
        // which is all this client needs. X requires depth and border width 0 for this class of
        // window.
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
        m_clipboard = Intern("CLIPBOARD");
        m_targets = Intern("TARGETS");
        m_incr = Intern("INCR");
        m_property = Intern("RAW_CLIENT_DATA");
        XSync(m_display, False);
    }
    ~CRawClient()
    {
        // The server thread must end before the connection closes, as it uses m_display
        // throughout; a std::thread destroyed while joinable would also terminate the process.
        // Destroying the window afterwards makes the X server drop its ownership of the clipboard.
        StopOffering();
        if (m_display)
        {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    // The client owns a connection, a window and perhaps a running thread bound to this object, so
    // a copy would release them twice.
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;

    bool IsOpen() const { return m_display != nullptr; }
    Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

    // Converts the clipboard to the target; pieces (INCR) are put together. False when refused or silent.
    bool Read(const char* target, CBytes& bytes, Atom* type = nullptr)
    {
        // One property serves all reads, so what an earlier read may have left there is deleted
        // before the owner is asked to write into it.
        const Atom targetAtom = Intern(target);
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, targetAtom, m_property, m_window, CurrentTime);
        XEvent event;
        // Events that do not match are thrown away while waiting. This matters for INCR: an owner
        // that sets the property before sending its notice causes a PropertyNewValue event first,
        // and dropping it here keeps the loop below from taking it for a piece.
        if (!WaitFor(event, [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == m_window &&
                       e.xselection.target == targetAtom;
            }))
            return false;
        // A notice without a property is how an owner, or the server when there is no owner,
        // refuses a conversion.
        if (event.xselection.property == None)
            return false;
        Atom propertyType = None;
        int format = 0;
        if (!TakeProperty(bytes, propertyType, format))
            return false;
        // Filled from the first property, so after a transfer in pieces the caller sees INCR here
        // and not the type of the pieces.
        if (type)
            *type = propertyType;
        if (propertyType != m_incr)
            return true;
        // What was read so far is the announced size, not data. Taking it also deleted the
        // property, and that deletion is the owner's signal to write the first piece.
        bytes.clear();
        for (;;)
        {
            // The time limit starts anew for each piece, so a long transfer may take more than one
            // limit in total as long as pieces keep coming.
            if (!WaitFor(event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.window == m_window &&
                           e.xproperty.atom == m_property && e.xproperty.state == PropertyNewValue;
                }))
                return false;
            CBytes piece;
            if (!TakeProperty(piece, propertyType, format))
                return false;
            // A property of length zero ends an INCR transfer. It has been deleted by
            // TakeProperty() like the others, which tells the owner that the end was seen.
            if (piece.empty())
                return true;
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
    }

    std::vector<std::string> ReadTargets()
    {
        std::vector<std::string> names;
        CBytes bytes;
        if (!Read("TARGETS", bytes))
            return names;
        // Xlib delivers items of format 32 as long, whatever the size of long. With 8-byte longs,
        // three targets fill 24 bytes and are read at offsets 0, 8 and 16; an incomplete item at
        // the end would be ignored.
        for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long))
        {
            long atom = 0;
            std::memcpy(&atom, bytes.data() + i, sizeof atom);
            char* name = XGetAtomName(m_display, static_cast<Atom>(atom));
            names.emplace_back(name ? name : "");
            if (name)
                XFree(name);
        }
        return names;
    }

    // Takes the clipboard without answering anybody.
    bool TakeOwnership()
    {
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        // The question needs an answer from the server, so on return the change of owner has been
        // processed there and another client that asks next will see it.
        const bool owner = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        XSync(m_display, False);
        return owner;
    }

    // Takes the clipboard and serves the formats from a thread of its own. Data above piecesAbove bytes go
    // in pieces of that size; announcedSize, when set, is the size claimed for them.
    bool Offer(std::map<std::string, CBytes> formats, size_t piecesAbove = SIZE_MAX, long announcedSize = -1)
    {
        // The formats and limits are set before the thread starts and are left alone while it
        // runs, so they need no lock.
        for (auto& entry : formats)
            m_offered[Intern(entry.first.c_str())] = std::move(entry.second);
        m_piecesAbove = piecesAbove;
        m_announcedSize = announcedSize;
        if (!TakeOwnership())
            return false;
        // Requests that arrive between the take-over and the thread's start wait in the
        // connection's queue. While the thread runs, the caller must not use Read() on this
        // client, as both would take events from one queue. A second Offer() needs StopOffering()
        // first, because assigning to a joinable std::thread terminates the process.
        m_serving = true;
        m_server = std::thread([this] { Serve(); });
        return true;
    }

    // The thread checks the flag between polls of 20 ms, so the join is short. Ownership is not
    // given up: the window still holds the clipboard, but requests go unanswered. Calling this
    // without a thread running does nothing more than clear the flag.
    void StopOffering()
    {
        m_serving = false;
        if (m_server.joinable())
            m_server.join();
    }

private:
    // One INCR transfer in progress, identified by the requestor's window and property. The offset
    // counts the bytes already written, and the entry lives until the closing empty piece has been
    // written.
    struct SPieces
    {
        Window requestor;
        Atom property;
        Atom target;
        size_t offset;
    };

    // Returns the first event that satisfies match and drops those before it, so a caller must
    // wait for events in the order in which they arrive. XPending() also flushes requests still
    // buffered, without which the peer might never see them.
    template <class TMatch>
    bool WaitFor(XEvent& event, TMatch match)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            while (XPending(m_display) > 0)
            {
                XNextEvent(m_display, &event);
                if (match(event))
                    return true;
            }
            // The poll is capped at 50 ms so that the deadline is looked at again even when the
            // connection stays quiet.
            pollfd fd = {ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return false;
    }

    // Reads the whole property and deletes it in the same request, which is the acknowledgement an
    // INCR sender waits for. The length argument counts units of 4 bytes, hence the division. A
    // missing property yields type None and false, whereas an existing empty one yields true with
    // no bytes.
    bool TakeProperty(CBytes& bytes, Atom& type, int& format)
    {
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_window, m_property, 0, 0x7fffffff / 4, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success ||
            type == None)
            return false;
        // The count is in items, and their size in memory differs from the format: 32-bit items
        // are held as long, so 2 of them take 16 bytes where long has 8.
        const size_t itemSize = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        bytes.assign(data, data + count * itemSize);
        XFree(data);
        return true;
    }

    // Runs on m_server. Requests start a transfer through Answer(), and deletions of a property
    // drive the running ones forward through SendPiece(), so one slow reader does not hold up the
    // others.
    void Serve()
    {
        while (m_serving)
        {
            while (XPending(m_display) > 0)
            {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    SendPiece(event.xproperty);
            }
            XFlush(m_display);
            pollfd fd = {ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    // The reply starts with property None, which means refused, and names the property only in the
    // branches that have written data. The data are written before the notice is sent, since the
    // requestor reads them as soon as it arrives.
    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const auto found = m_offered.find(request.target);
        if (request.target == m_targets)
        {
            // TARGETS is not among the offered formats but is listed along with them. The elements
            // are long because Xlib expects that type for format 32.
            std::vector<long> atoms = {static_cast<long>(m_targets)};
            for (const auto& entry : m_offered)
                atoms.push_back(static_cast<long>(entry.first));
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
            reply.xselection.property = request.property;
        }
        else if (found != m_offered.end() && found->second.size() > m_piecesAbove)
        {
            // Deletions on the requestor's window must be watched before the INCR property is
            // written; a quick reader could otherwise delete it unnoticed, and the transfer would
            // never start.
            XSelectInput(m_display, request.requestor, PropertyChangeMask);
            // The value is a claim, independent of what is sent: 100 real bytes can be announced
            // as more than 64 MiB to see whether the reader refuses on the announcement alone.
            const long size = m_announcedSize >= 0 ? m_announcedSize : static_cast<long>(found->second.size());
            XChangeProperty(m_display, request.requestor, request.property, m_incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            m_pieces.push_back({request.requestor, request.property, request.target, 0});
            reply.xselection.property = request.property;
        }
        else if (found != m_offered.end())
        {
            XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            found->second.data(), static_cast<int>(found->second.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
    }

    // Writes the next piece for the transfer whose property was just deleted, and ignores
    // deletions that belong to none. For 1 MiB in pieces of 64 KiB this runs 17 times: 16 full
    // pieces bring the offset to 1048576, then the minimum with the 0 bytes left gives the empty
    // piece that marks the end.
    void SendPiece(const XPropertyEvent& deleted)
    {
        for (auto it = m_pieces.begin(); it != m_pieces.end(); ++it)
        {
            if (it->requestor != deleted.window || it->property != deleted.atom)
                continue;
            const CBytes& data = m_offered[it->target];
            const size_t piece = std::min(m_piecesAbove, data.size() - it->offset);
            XChangeProperty(m_display, it->requestor, it->property, it->target, 8, PropModeReplace,
                            data.data() + it->offset, static_cast<int>(piece));
            it->offset += piece;
            // Erasing invalidates the iterator, which is harmless because the method returns
            // straight after.
            if (piece == 0)
                m_pieces.erase(it);
            return;
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    Atom m_clipboard = 0;
    Atom m_targets = 0;
    Atom m_incr = 0;
    Atom m_property = 0;
    // Keyed by atom and not by name, so the server thread can look up a requested target directly.
    std::map<Atom, CBytes> m_offered;
    size_t m_piecesAbove = SIZE_MAX;
    long m_announcedSize = -1;
    std::vector<SPieces> m_pieces;
    // Cleared by the caller while the server thread reads it, hence atomic.
    std::atomic<bool> m_serving{false};
    std::thread m_server;
};

// Multiplying by the odd number 131 runs through all 256 byte values, and i / 4096 shifts the
// sequence by one per block: byte 0 is 0, byte 1 is 131, byte 4096 is 1. The 256 blocks of 1 MiB
// therefore all differ, so pieces lost, repeated or swapped show up in a comparison.
CBytes Pattern(size_t size)
{
    CBytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + i / 4096) & 0xff);
    return bytes;
}

CBytes TextBytes(const std::string& text, bool withZero)
{
    CBytes bytes(text.begin(), text.end());
    if (withZero)
        bytes.push_back(0);
    return bytes;
}

// Takes ownership of the buffer and frees it after copying. A null buffer and one without data
// both give an empty result, so tests that expect a refusal compare the pointer with nullptr
// instead.
CBytes Take(Core::IConstBuffer* buffer)
{
    std::unique_ptr<Core::IConstBuffer> owned(buffer);
    if (!owned || !owned->GetData())
        return {};
    const auto* first = static_cast<const uint8_t*>(owned->GetData());
    return CBytes(first, first + owned->GetSize());
}

// Keeps the order of the iterator, which tests compare exactly. No iterator at all gives an empty
// list, just like an iterator without entries.
std::vector<std::string> Formats(const System::IClipboard& clipboard)
{
    std::vector<std::string> names;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> formats(clipboard.CreateFormatsIterator());
    if (formats)
    {
        for (bool more = formats->First(); more; more = formats->Next())
            names.emplace_back(formats->GetCurrent());
    }
    return names;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The object that travels: a gain and a name.
class ITestSetting : public virtual Serialization::ISerializable
{
public:
    static constexpr const char* kTypeId = "{4B1D6C0E-7A52-4C3B-9E61-1F0C2D3A4B5C}";
};

// Has a type id of its own besides the interface's. The registration in the fixture ties the two
// together, so that a request for the interface can lead to this class.
class CTestSetting : public virtual ITestSetting, public virtual Serialization::ITypeSerializable
{
public:
    static constexpr const char* kTypeId = "{9E0A3F27-5C18-4D6B-8A94-2B7E1C0D5F63}";

    CTestSetting() = default;
    CTestSetting(int32_t gain, const char* name) : gain(gain), name(name) {}

    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        return stream.WriteInt("gain", gain) && stream.WriteString("name", name.c_str());
    }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        // Both values are read into locals and assigned once both reads have succeeded, so a
        // failed read leaves the object as it was. The name arrives as an array this method must
        // free on both paths; it is still null if the gain failed, and delete[] accepts that.
        int32_t readGain = 0;
        char* readName = nullptr;
        if (!stream.ReadInt("gain", readGain) || !stream.ReadString("name", readName))
        {
            delete[] readName;
            return false;
        }
        gain = readGain;
        name = readName ? readName : "";
        delete[] readName;
        return true;
    }

    int32_t gain = 0;
    std::string name;
};

// The document text a copy of the setting stores, with the class id when typed.
std::string DocumentOf(const CTestSetting& setting, bool typed)
{
    // The element names and the order of writing matter, because a test compares this text byte
    // for byte with what the clipboard hands out. The class id goes before the data.
    Serialization::CXmlDataObject document("ClipboardData", 0);
    if (typed)
        document.WriteString("DataType", setting.GetTypeId());
    document.WriteObject("Data", setting);
    char* text = nullptr;
    document.PrintToString(text);
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

class ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test of the fixture, so the same class is registered repeatedly. A
        // failed ASSERT here keeps the test body from running, which lets the tests use
        // m_clipboard without checking it.
        TARSK_REQUIRE_XVFB();
        Runtime::RegisterObjectType<CTestSetting, ITestSetting>();
        m_clipboard = std::make_unique<CClipboard>();
        ASSERT_TRUE(m_clipboard->IsAvailable());
    }

    std::unique_ptr<CClipboard> m_clipboard;
};

TEST(ObjectClipboardFormatTest, NamesCarryCategoryAndDataType)
{
    // A null part becomes empty text while the brackets and dashes stay, so the parser can still
    // find both parts.
    const struct
    {
        const char* dataType;
        const char* category;
        const char* name;
    } made[] = {
        {nullptr, "PluginParamsMap", "_VarnholdAudio_-[PluginParamsMap]-"},
        {"X", "Preset", "_VarnholdAudio_-[Preset]-X"},
        {"{ID}", nullptr, "_VarnholdAudio_-[]-{ID}"},
    };
    for (const auto& c : made)
    {
        Core::CCharString name;
        CObjectClipboard::MakeFormatName(c.dataType, c.category, name);
        EXPECT_STREQ(name.GetCString(), c.name);
    }

    // A data type may itself contain "]-" and come back whole, but a category may not, since it
    // would be cut there. In rows that are not ours the last two columns are not compared.
    const struct
    {
        const char* name;
        bool ours;
        const char* category;
        const char* dataType;
    } parsed[] = {
        {"_VarnholdAudio_-[Preset]-X", true, "Preset", "X"},
        {"_VarnholdAudio_-[PluginParamsMap]-", true, "PluginParamsMap", ""},
        // The category ends at the first "]-".
        {"_VarnholdAudio_-[a]-b]-c", true, "a", "b]-c"},
        {"_VarnholdAudio_-[Preset", false, "", ""},
        {"UTF8_STRING", false, "", ""},
        {"_VarnholdAudio_-Preset]-X", false, "", ""},
    };
    for (const auto& c : parsed)
    {
        Core::CCharString category;
        Core::CCharString dataType;
        EXPECT_EQ(CObjectClipboard::ParseFormatName(c.name, category, dataType), c.ours) << c.name;
        if (c.ours)
        {
            EXPECT_STREQ(category.GetCString(), c.category) << c.name;
            EXPECT_STREQ(dataType.GetCString(), c.dataType) << c.name;
        }
    }
}

TEST_F(ClipboardTest, CopiedObjectReachesOtherPrograms)
{
    CObjectClipboard objects(*m_clipboard);
    // The ampersand and the quotes must be escaped in the XML and restored on paste, so the
    // comparison of the pasted name covers both directions.
    const CTestSetting setting(3, "drive & \"tone\"");
    ASSERT_TRUE(objects.Clear());
    ASSERT_TRUE(objects.CopyObject(setting, nullptr, "PluginParamsMap"));

    CRawClient other;
    ASSERT_TRUE(other.IsOpen());
    // This thread waits inside the raw client during the read, so the clipboard must answer
    // requests without being called from here.
    const std::vector<std::string> targets = other.ReadTargets();
    EXPECT_TRUE(Contains(targets, "_VarnholdAudio_-[PluginParamsMap]-"));
    EXPECT_TRUE(Contains(targets, "TARGETS"));
    EXPECT_TRUE(Contains(targets, "TIMESTAMP"));

    CBytes bytes;
    Atom type = None;
    ASSERT_TRUE(other.Read("_VarnholdAudio_-[PluginParamsMap]-", bytes, &type));
    EXPECT_EQ(type, other.Intern("_VarnholdAudio_-[PluginParamsMap]-"));
    // The compact document followed by its zero byte; a plain copy names no class.
    EXPECT_EQ(bytes, TextBytes(DocumentOf(setting, false), true));
    // The string is built up to the first zero byte, so it relies on the terminator that the
    // comparison above expects.
    const std::string text(reinterpret_cast<const char*>(bytes.data()));
    EXPECT_NE(text.find("<ClipboardData><Data gain=\"3\""), std::string::npos) << text;
    EXPECT_EQ(text.find("DataType"), std::string::npos);

    // We read our own copy back from the store.
    CTestSetting pasted;
    EXPECT_TRUE(objects.CanPaste(nullptr, "PluginParamsMap"));
    EXPECT_TRUE(objects.CanPaste("", nullptr));
    EXPECT_FALSE(objects.CanPaste(nullptr, "Preset"));
    ASSERT_TRUE(objects.PasteObject(pasted, nullptr, "PluginParamsMap"));
    EXPECT_EQ(pasted.gain, 3);
    EXPECT_EQ(pasted.name, setting.name);

    CBytes stamp;
    EXPECT_TRUE(other.Read("TIMESTAMP", stamp));
    // A time stamp is one item of format 32, which the raw client holds as a long.
    EXPECT_EQ(stamp.size(), sizeof(long));
    // What we do not hold is refused.
    EXPECT_FALSE(other.Read("UTF8_STRING", stamp));
}

TEST_F(ClipboardTest, ForeignOfferIsSeenAndPasted)
{
    CObjectClipboard objects(*m_clipboard);
    const CTestSetting offered(-7, "from elsewhere");
    CRawClient other;
    ASSERT_TRUE(other.IsOpen());
    // Without its zero byte: the text ends with the data.
    ASSERT_TRUE(other.Offer({{"_VarnholdAudio_-[Preset]-X", TextBytes(DocumentOf(offered, false), false)},
                             {"UTF8_STRING", TextBytes("plain text", false)}}));

    // Null accepts anything for its part, and a part that is given must match. The last row shows
    // that one matching part is not enough: X is on offer, but not under the category Other.
    const struct
    {
        const char* dataType;
        const char* category;
        bool expected;
    } cases[] = {
        {nullptr, "Preset", true}, {"X", "Preset", true},  {"X", nullptr, true},   {nullptr, nullptr, true},
        {"Y", "Preset", false},    {nullptr, "Other", false}, {"X", "Other", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(objects.CanPaste(c.dataType, c.category), c.expected)
            << (c.dataType ? c.dataType : "<null>") << " / " << (c.category ? c.category : "<null>");

    CTestSetting pasted;
    ASSERT_TRUE(objects.PasteObject(pasted, nullptr, "Preset"));
    EXPECT_EQ(pasted.gain, -7);
    EXPECT_EQ(pasted.name, "from elsewhere");
    EXPECT_TRUE(m_clipboard->HasFormat("UTF8_STRING"));
    EXPECT_EQ(Take(m_clipboard->GetData("UTF8_STRING")), TextBytes("plain text", false));
    // The raw client lists TARGETS in its own answer, yet that is a request of the protocol and
    // not data, so it must not count as a format.
    EXPECT_FALSE(m_clipboard->HasFormat("TARGETS"));
    EXPECT_EQ(m_clipboard->GetData("image/png"), nullptr);
}

TEST_F(ClipboardTest, BrokenForeignDocumentsLeaveTheTargetAlone)
{
    CObjectClipboard objects(*m_clipboard);
    CRawClient other;
    ASSERT_TRUE(other.IsOpen());
    // Three ways to fail: text that breaks off inside a tag, a well-formed document with other
    // element names, and no bytes at all.
    ASSERT_TRUE(other.Offer({{"_VarnholdAudio_-[Preset]-A", TextBytes("<ClipboardData><Data gain=", true)},
                             {"_VarnholdAudio_-[Other]-B", TextBytes("<Root><Else gain=\"1\"/></Root>", true)},
                             {"_VarnholdAudio_-[Empty]-C", CBytes()}}));
    for (const char* category : {"Preset", "Other", "Empty"})
    {
        // CanPaste() still says yes because the format name matches; the contents fail later in
        // PasteObject(). The values 42 and "kept" would reveal a target overwritten by a failed
        // paste.
        CTestSetting target(42, "kept");
        EXPECT_TRUE(objects.CanPaste(nullptr, category)) << category;
        EXPECT_FALSE(objects.PasteObject(target, nullptr, category)) << category;
        EXPECT_EQ(target.gain, 42) << category;
        EXPECT_EQ(target.name, "kept") << category;
    }
    EXPECT_EQ(objects.CreatePastedObject(ITestSetting::kTypeId, nullptr), nullptr);
}

TEST_F(ClipboardTest, OneMebibytePassesBothWays)
{
    const CBytes large = Pattern(1 << 20);
    ASSERT_TRUE(m_clipboard->SetData(large.data(), large.size(), "application/x-test-large"));
    {
        CRawClient reader;
        ASSERT_TRUE(reader.IsOpen());
        CBytes bytes;
        Atom type = None;
        ASSERT_TRUE(reader.Read("application/x-test-large", bytes, &type));
        EXPECT_EQ(type, reader.Intern("INCR"));  // too large for one piece
        EXPECT_EQ(bytes, large);
    }
    EXPECT_EQ(Take(m_clipboard->GetData("application/x-test-large")), large);

    // From another program, in pieces and in one property.
    for (const size_t piecesAbove : {size_t(64 * 1024), SIZE_MAX})
    {
        CRawClient other;
        ASSERT_TRUE(other.IsOpen());
        ASSERT_TRUE(other.Offer({{"application/x-test-large", large}}, piecesAbove));
        EXPECT_EQ(Take(m_clipboard->GetData("application/x-test-large")), large) << piecesAbove;
    }
}

TEST_F(ClipboardTest, OversizedOrSilentPeersAreRefused)
{
    {
        // Pieces announced above 64 MiB are refused before any is taken.
        CRawClient other;
        ASSERT_TRUE(other.IsOpen());
        // Just 100 bytes are really there, cut into pieces of 10 to force INCR, so nothing but the
        // announced 67108865 bytes can cause the refusal.
        ASSERT_TRUE(other.Offer({{"application/x-test", Pattern(100)}}, 10, (64 << 20) + 1));
        EXPECT_EQ(m_clipboard->GetData("application/x-test"), nullptr);
    }
    {
        // An owner that never answers: the read gives up.
        CRawClient silent;
        ASSERT_TRUE(silent.IsOpen());
        ASSERT_TRUE(silent.TakeOwnership());
        EXPECT_EQ(m_clipboard->GetData("application/x-test"), nullptr);
        EXPECT_EQ(m_clipboard->CreateFormatsIterator(), nullptr);
        CObjectClipboard objects(*m_clipboard);
        EXPECT_FALSE(objects.CanPaste(nullptr, nullptr));
    }
    // Our own copies are limited the same way.
    const uint8_t byte = 0;
    // A single byte stands behind the pointer, so the size has to be rejected before any data are
    // read.
    EXPECT_FALSE(m_clipboard->SetData(&byte, CClipboard::kMaxDataSize + 1, "application/x-test"));
    EXPECT_FALSE(m_clipboard->SetData(nullptr, 1, "application/x-test"));
    EXPECT_FALSE(m_clipboard->SetData(&byte, 1, nullptr));
}

TEST_F(ClipboardTest, FormatsAccumulateUntilCleared)
{
    const CBytes a = TextBytes("a", false);
    const CBytes b = TextBytes("bb", false);
    ASSERT_TRUE(m_clipboard->Clear());
    ASSERT_TRUE(m_clipboard->SetData(a.data(), a.size(), "text/x-a"));
    ASSERT_TRUE(m_clipboard->SetData(b.data(), b.size(), "text/x-b"));
    ASSERT_TRUE(m_clipboard->SetData(b.data(), b.size(), "text/x-a"));  // replaces its own format only
    // Replacing text/x-a keeps its place ahead of text/x-b.
    EXPECT_EQ(Formats(*m_clipboard), (std::vector<std::string>{"text/x-a", "text/x-b"}));
    EXPECT_EQ(Take(m_clipboard->GetData("text/x-a")), b);

    ASSERT_TRUE(m_clipboard->Clear());
    EXPECT_TRUE(Formats(*m_clipboard).empty());
    EXPECT_FALSE(m_clipboard->HasFormat("text/x-a"));
    CRawClient other;
    ASSERT_TRUE(other.IsOpen());
    // Cleared means owned with nothing in it.
    EXPECT_EQ(other.ReadTargets(), (std::vector<std::string>{"TARGETS", "TIMESTAMP"}));

    // A copy after another program took over starts afresh.
    ASSERT_TRUE(m_clipboard->SetData(a.data(), a.size(), "text/x-a"));
    ASSERT_TRUE(other.Offer({{"text/x-c", a}}));
    // The raw client still owns the clipboard but has stopped answering. The next copy must
    // succeed all the same and must not bring back text/x-a from before the take-over.
    other.StopOffering();
    ASSERT_TRUE(m_clipboard->SetData(b.data(), b.size(), "text/x-b"));
    EXPECT_EQ(Formats(*m_clipboard), std::vector<std::string>{"text/x-b"});
}

TEST_F(ClipboardTest, ChangeCountFollowsEveryChange)
{
    const CBytes data = TextBytes("x", true);
    int32_t last = m_clipboard->GetChangeCount();
    EXPECT_GE(last, 0);
    // Requires a strictly larger count and then makes it the new baseline, so the steps below
    // depend on their order. How much the count grows is left open.
    auto grew = [&](const char* what) {
        const int32_t now = m_clipboard->GetChangeCount();
        EXPECT_GT(now, last) << what;
        last = now;
    };
    ASSERT_TRUE(m_clipboard->SetData(data.data(), data.size(), "text/x-a"));
    grew("copy");
    ASSERT_TRUE(m_clipboard->SetData(data.data(), data.size(), "text/x-b"));
    grew("second copy");
    ASSERT_TRUE(m_clipboard->Clear());
    grew("clear");

    CRawClient other;
    ASSERT_TRUE(other.IsOpen());
    ASSERT_TRUE(other.TakeOwnership());
    grew("take-over of our clipboard");
    // The owner is the same window as before, so a count based on comparing owners would miss this
    // change.
    ASSERT_TRUE(other.TakeOwnership());
    grew("another program's new copy");
    EXPECT_EQ(m_clipboard->GetChangeCount(), last);  // nothing happened since

    // The process-wide clipboard is one more program to the others.
    CClipboard& shared = CClipboard::GetInstance();
    EXPECT_EQ(&shared, &CClipboard::GetInstance());
    ASSERT_TRUE(shared.SetData(data.data(), data.size(), "text/x-shared"));
    grew("copy by the process-wide clipboard");
    EXPECT_EQ(Take(m_clipboard->GetData("text/x-shared")), data);

    // Another clipboard of ours sees our copies as foreign changes.
    CClipboard second;
    // Measured against its own starting value, as the counts of two clipboards are not comparable
    // with each other.
    int32_t secondLast = second.GetChangeCount();
    ASSERT_TRUE(m_clipboard->SetData(data.data(), data.size(), "text/x-a"));
    grew("copy after the take-over");
    EXPECT_GT(second.GetChangeCount(), secondLast);
    EXPECT_EQ(Take(second.GetData("text/x-a")), data);
}

TEST_F(ClipboardTest, TypedObjectsAreCreatedFromTheirClass)
{
    CObjectClipboard objects(*m_clipboard);
    const CTestSetting setting(12, "typed");
    ASSERT_TRUE(objects.Clear());
    // With no data type given, the class's own id goes into the format name, as the next check
    // shows.
    ASSERT_TRUE(objects.CopyTypedObject(setting, nullptr, "Preset"));
    EXPECT_TRUE(m_clipboard->HasFormat((std::string("_VarnholdAudio_-[Preset]-") + CTestSetting::kTypeId).c_str()));

    // The class is registered for the interface, so a paste asking for the interface takes it.
    EXPECT_TRUE(objects.CanPaste(ITestSetting::kTypeId, "Preset"));
    EXPECT_TRUE(objects.CanPasteAs(ITestSetting::kTypeId, "Preset"));
    EXPECT_FALSE(objects.CanPasteAs(ITestSetting::kTypeId, "Other"));
    EXPECT_FALSE(objects.CanPasteAs("{00000000-0000-0000-0000-000000000000}", nullptr));
    EXPECT_FALSE(objects.CanPasteAs(nullptr, nullptr));
    // The cast must name the interface whose id is passed, since static_cast checks nothing at run
    // time. The unique_ptr then owns the created object.
    std::unique_ptr<ITestSetting> created(
        static_cast<ITestSetting*>(objects.CreatePastedObject(ITestSetting::kTypeId, "Preset")));
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(objects.PasteObject(*created, ITestSetting::kTypeId, "Preset"));
    // Shows that the object behind the interface is the registered class, and gives access to its
    // fields.
    auto* concrete = dynamic_cast<CTestSetting*>(created.get());
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->gain, 12);

    // Stored under the interface's own name, the document tells the class.
    ASSERT_TRUE(objects.Clear());
    ASSERT_TRUE(objects.CopyTypedObject(setting, ITestSetting::kTypeId, "Preset"));
    EXPECT_TRUE(objects.CanPasteAs(ITestSetting::kTypeId, nullptr));
    std::unique_ptr<ITestSetting> again(
        static_cast<ITestSetting*>(objects.CreatePastedObject(ITestSetting::kTypeId, nullptr)));
    EXPECT_NE(again, nullptr);
    // Untyped copies name no class to create.
    ASSERT_TRUE(objects.Clear());
    ASSERT_TRUE(objects.CopyObject(setting, ITestSetting::kTypeId, "Preset"));
    EXPECT_FALSE(objects.CanPasteAs(ITestSetting::kTypeId, nullptr));
    EXPECT_EQ(objects.CreatePastedObject(ITestSetting::kTypeId, nullptr), nullptr);
}

TEST(ClipboardWithoutDisplayTest, EveryOperationFails)
{
    // The value is copied because the pointer from getenv() may not outlive a change of the
    // environment. The checks up to the restore are all EXPECT: a failing ASSERT would return
    // early and leave DISPLAY unset for the tests that follow.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    {
        // The inner scope ends the clipboard's life before DISPLAY is set again, so all of it
        // takes place without a display.
        CClipboard clipboard;
        EXPECT_FALSE(clipboard.IsAvailable());
        EXPECT_EQ(clipboard.GetChangeCount(), -1);
        const char data[] = "x";
        EXPECT_FALSE(clipboard.SetData(data, sizeof data, "text/x-a"));
        EXPECT_FALSE(clipboard.Clear());
        EXPECT_FALSE(clipboard.HasFormat("text/x-a"));
        EXPECT_EQ(clipboard.GetData("text/x-a"), nullptr);
        EXPECT_EQ(clipboard.CreateFormatsIterator(), nullptr);

        CObjectClipboard objects(clipboard);
        const CTestSetting setting(1, "x");
        EXPECT_FALSE(objects.CopyObject(setting, nullptr, "PluginParamsMap"));
        EXPECT_FALSE(objects.CanPaste(nullptr, nullptr));
        CTestSetting target;
        EXPECT_FALSE(objects.PasteObject(target, nullptr, nullptr));
        // The failed operations must not have moved the count away from -1, the value that stands
        // for no display.
        EXPECT_EQ(clipboard.GetChangeCount(), -1);
    }
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
