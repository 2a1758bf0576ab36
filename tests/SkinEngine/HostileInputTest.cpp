// Documents written to hurt: entities that read files or the network or expand without end, and markup
// that would grow without bound through includes, repeats, templates and variables.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;

namespace
{

class HostileInputTest : public ParserTest
{
protected:
    HostileInputTest() { Watch({"SKIN", "A"}); }

    // Counts events that begin with the prefix; rfind at position 0 tests only the start of the
    // string. "+A" therefore also counts starts with attributes, such as "+A v=after".
    size_t CountStarts(const char* prefix) const
    {
        size_t count = 0;
        for (const std::string& event : events)
            count += event.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
    // Looks for the text wherever a parse could have let it out: in the recorded events, and in
    // log messages of the kinds 0 (error), 1 (warning) and 2 (information).
    bool Delivered(const std::string& text) const
    {
        for (const std::string& event : events)
        {
            if (event.find(text) != std::string::npos)
                return true;
        }
        for (int kind = 0; kind < 3; ++kind)
        {
            if (Logged(kind, text))
                return true;
        }
        return false;
    }

    CTempFolder folder;
};

// A TCP listener on the loopback interface that tells whether anybody connected.
class CListener
{
public:
    // If any step fails, m_port stays 0. Tests therefore assert a non-zero port first; otherwise
    // "nobody connected" would hold without proving anything.
    CListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port, so parallel test runs do not collide.
        // getsockname then reads back which one was chosen.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_fd, 16) == 0 && getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~CListener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int GetPort() const { return m_port; }
    bool WasConnected() const
    {
        // A listening socket becomes readable once a connection is waiting, so no accept is
        // needed. The 50 ms wait gives a connection that is just arriving time to show up.
        pollfd entry{m_fd, POLLIN, 0};
        return poll(&entry, 1, 50) > 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(HostileInputTest, ExternalEntitiesReadNothing)
{
    const std::string secret = folder.Write("secret.txt", "TOP-SECRET");
    CListener listener;
    ASSERT_NE(0, listener.GetPort());
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.GetPort()) + "/x";
    // In order: a file URL, a bare path, a network address, a parameter entity that would be
    // fetched while the document type is read, and a plain inline entity. The last reads nothing
    // from outside but is refused too, because the rule covers the declaration itself.
    const std::string documents[] = {
        "<!DOCTYPE SKIN [<!ENTITY x SYSTEM \"file://" + secret + "\">]><SKIN><A v=\"&x;\">&x;</A></SKIN>",
        "<!DOCTYPE SKIN [<!ENTITY x SYSTEM \"" + secret + "\">]><SKIN><A>&x;</A></SKIN>",
        "<!DOCTYPE SKIN [<!ENTITY x SYSTEM \"" + url + "\">]><SKIN><A>&x;</A></SKIN>",
        "<!DOCTYPE SKIN [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><SKIN><A/></SKIN>",
        "<!DOCTYPE SKIN [<!ENTITY x \"inline\">]><SKIN><A v=\"&x;\"/></SKIN>",
    };
    for (const std::string& document : documents)
    {
        // Events and log are shared by all rounds, so both are emptied to keep one document's
        // results out of the next one's checks.
        events.clear();
        log.Clear();
        EXPECT_FALSE(parser.ParseString(document.c_str())) << document;
        EXPECT_TRUE(events.empty()) << document;
        EXPECT_FALSE(Delivered("TOP-SECRET")) << document;
        // Has to be an ASSERT, because the next line reads element 0 of the list.
        ASSERT_EQ(1u, Errors().size()) << document;
        EXPECT_NE(std::string::npos, Errors()[0].find("entity declarations are not allowed")) << Errors()[0];
    }
    // Checked once after the loop, since a connection made by any of the documents stays pending
    // on the listener.
    EXPECT_FALSE(listener.WasConnected());
}

TEST_F(HostileInputTest, ExternalDocumentTypesAreNotFetched)
{
    CListener listener;
    ASSERT_NE(0, listener.GetPort());
    const std::string dtd = folder.Write("skin.dtd", "<!ENTITY x \"from the dtd\">");
    // Naming an external document type or schema is allowed, unlike declaring an entity. These
    // documents parse normally, and the files or addresses they name are left alone.
    const std::string documents[] = {
        "<!DOCTYPE SKIN SYSTEM \"http://127.0.0.1:" + std::to_string(listener.GetPort()) + "/skin.dtd\"><SKIN><A/></SKIN>",
        "<!DOCTYPE SKIN SYSTEM \"file://" + dtd + "\"><SKIN><A/></SKIN>",
        "<SKIN xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"http://127.0.0.1:" +
            std::to_string(listener.GetPort()) + "/s.xsd\"><A/></SKIN>",
    };
    for (const std::string& document : documents)
    {
        events.clear();
        EXPECT_TRUE(parser.ParseString(document.c_str())) << document;
        // The four events are the start and end of SKIN and of A.
        EXPECT_EQ(4u, events.size()) << document;
    }
    EXPECT_FALSE(listener.WasConnected());
    // A reference to an entity that only the external document would declare reads nothing.
    log.Clear();
    const std::string withReference = "<!DOCTYPE SKIN SYSTEM \"file://" + dtd + "\"><SKIN><A v=\"&x;\">&x;</A></SKIN>";
    // The return value is left open on purpose: what counts is that the text in the DTD file
    // reaches neither a handler nor the log.
    parser.ParseString(withReference.c_str());
    EXPECT_FALSE(Delivered("from the dtd"));
}

TEST_F(HostileInputTest, ExpandingEntitiesFailAtOnce)
{
    std::string laughs = "<!DOCTYPE SKIN [<!ENTITY l0 \"lol\">";
    // Each entity refers ten times to the one below it, so l9 stands for 10^9 copies of "lol",
    // about 3 GB from a document of a few hundred bytes.
    for (int i = 1; i <= 9; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + std::string() + [i] {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&l" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    laughs += "]><SKIN><A v=\"&l9;\">&l9;</A></SKIN>";
    // The other way to blow up: no nesting, just one entity of 1 MiB used 4000 times, which would
    // come to about 4 GB.
    const std::string large = "<!DOCTYPE SKIN [<!ENTITY big \"" + std::string(1 << 20, 'x') + "\">]><SKIN><A v=\"" +
                              [] {
                                  std::string refs;
                                  for (int k = 0; k < 4000; ++k)
                                      refs += "&big;";
                                  return refs;
                              }() +
                              "\"/></SKIN>";
    // Pointers are used because an initializer list of strings would copy both documents.
    for (const std::string* document : std::initializer_list<const std::string*>{&laughs, &large})
    {
        events.clear();
        log.Clear();
        EXPECT_FALSE(parser.ParseString(document->c_str()));
        EXPECT_TRUE(events.empty());
        ASSERT_EQ(1u, Errors().size());
        EXPECT_NE(std::string::npos, Errors()[0].find("entity declarations are not allowed")) << Errors()[0];
    }
}

TEST_F(HostileInputTest, HugeRepeatsStopBeforeReplaying)
{
    // One above the limit, far above it, a product that is large only once it is evaluated, and a
    // text that is no valid formula.
    for (const char* count : {"10001", "1000000000", "100000*10000", "1e9"})
    {
        events.clear();
        log.Clear();
        const std::string document =
            std::string("<SKIN><REPEAT count=\"") + count + "\"><A/></REPEAT><A v=\"after\"/></SKIN>";
        EXPECT_FALSE(parser.ParseString(document.c_str())) << count;
        // The comparison is with the whole string "+A", so it looks only at the elements of the
        // repeat and not at the one marked "after".
        EXPECT_EQ(0, std::count(events.begin(), events.end(), "+A")) << count;
        ASSERT_EQ(1u, Errors().size()) << count;
    }
    // The log still holds the messages of the last round, the one with "1e9".
    EXPECT_TRUE(Logged(0, "'1e9' is an invalid formula."));  // the formula language has no exponents
    log.Clear();
    // The separators enclose one entry more than their own number, so 20000 semicolons make 20001
    // iterations.
    std::string list(20000, ';');
    EXPECT_FALSE(parser.ParseString(("<SKIN><REPEAT index_list=\"" + list + "\"><A/></REPEAT></SKIN>").c_str()));
    EXPECT_TRUE(Logged(0, "REPEAT of 20001 iterations; at most 10000 are allowed"));
    log.Clear();
    // With both attributes given, the number reported here is the one from count.
    EXPECT_FALSE(parser.ParseString("<SKIN><REPEAT index_list=\"\" count=\"2000000000\"><A/></REPEAT></SKIN>"));
    EXPECT_TRUE(Logged(0, "REPEAT of 2000000000 iterations; at most 10000 are allowed"));
    // The limit itself is allowed.
    events.clear();
    EXPECT_TRUE(parser.ParseString("<SKIN><REPEAT count=\"10000\"><A/></REPEAT></SKIN>"));
    // Exactly 10000 passes, while 10001 above was refused: the limit is inclusive.
    EXPECT_EQ(10000u, CountStarts("+A"));
}

TEST_F(HostileInputTest, SelfDoublingVariableStopsAtTheSubstitutionLimit)
{
    // The new value is built from the old one before it is stored, so every pass doubles A: 2
    // bytes, then 4, then 8. The A element after it marks each pass that got through.
    EXPECT_FALSE(parser.ParseString("<SKIN><VARIABLE id=\"A\" value=\"xx\"/><REPEAT count=\"10000\">"
                                    "<VARIABLE id=\"A\" value=\"$A$$A$\" override=\"true\"/><A/></REPEAT>"
                                    "<A v=\"after\"/></SKIN>"));
    EXPECT_EQ((Strings{"VARIABLE: attribute 'value' would grow past 1 MiB by substitution"}), Errors());
    // 2 bytes doubled 19 times is 1 MiB; the 20th doubling is refused and nothing runs after it.
    EXPECT_EQ(19u, CountStarts("+A"));
}

TEST_F(HostileInputTest, DeepNestingStops)
{
    std::string document = "<SKIN>";
    for (int i = 0; i < 5000; ++i)
        document += "<A>";
    for (int i = 0; i < 5000; ++i)
        document += "</A>";
    document += "</SKIN>";
    EXPECT_FALSE(parser.ParseString(document.c_str()));
    ASSERT_EQ(1u, Errors().size());
    EXPECT_NE(std::string::npos, Errors()[0].find("elements nested deeper than 1000")) << Errors()[0];
    // SKIN itself is level 1, so the A elements at levels 2 to 1000 start, 999 in all, and the
    // next one is refused.
    EXPECT_EQ(999u, CountStarts("+A"));

    // Templates that instantiate one another nest just as deeply, without the document doing so.
    events.clear();
    log.Clear();
    std::string chain = "<SKIN><TEMPLATE id=\"T0\"><A/></TEMPLATE>";
    // Each template holds only the tag of the one before it. The document stays a few levels deep,
    // but using T2999 would open 3000 templates inside one another, so the depth must be counted
    // during replay as well.
    for (int i = 1; i < 3000; ++i)
        chain += "<TEMPLATE id=\"T" + std::to_string(i) + "\"><T" + std::to_string(i - 1) + "/></TEMPLATE>";
    chain += "<T2999/></SKIN>";
    EXPECT_FALSE(parser.ParseString(chain.c_str()));
    EXPECT_TRUE(Logged(0, "elements nested deeper than 1000"));
}

TEST_F(HostileInputTest, ReplaysAreBoundedPerParse)
{
    // Ten times more at every level: 10^7 elements from a few lines.
    std::string document = "<SKIN><TEMPLATE id=\"T0\"><A/><A/><A/><A/><A/><A/><A/><A/><A/><A/></TEMPLATE>";
    // T0 holds ten A elements and each level uses the one below ten times, so T6 stands for 10 *
    // 10^6 = 10^7 of them.
    for (int level = 1; level <= 6; ++level)
    {
        const std::string inner = "<T" + std::to_string(level - 1) + "/>";
        document += "<TEMPLATE id=\"T" + std::to_string(level) + "\">";
        for (int k = 0; k < 10; ++k)
            document += inner;
        document += "</TEMPLATE>";
    }
    document += "<T6/><B/></SKIN>";
    // Counts starts in place of the fixture's probe, which would store a string for each of up to
    // a million elements. Returning true lets the parse go on, so only the limit can end it.
    struct CCounter
    {
        int64_t starts = 0;
        bool Open(const Tarsk::Containers::IConstNamedAttributes&) { return ++starts, true; }
    } counter;
    parser.RegisterOpenElementHandler(
        "A", new Tarsk::Core::TArgReturnCommand<CCounter, bool, const Tarsk::Containers::IConstNamedAttributes&>(
                 &counter, &CCounter::Open));
    // The end of A would otherwise still be recorded by the probe from the constructor.
    parser.UnregisterCloseElementHandler("A");
    Watch("B");
    EXPECT_FALSE(parser.ParseString(document.c_str()));
    EXPECT_EQ((Strings{"More than 1000000 elements replayed by templates and repeats in one parse"}), Errors());
    // The range leaves room for the template tags replayed among the A elements, about one for
    // every nine of them, so the number of A starts need not reach the limit itself.
    EXPECT_GT(counter.starts, 800000);
    EXPECT_LE(counter.starts, 1000000);
    // B stands after the templates, so seeing it would mean that the parse went on past the limit.
    EXPECT_EQ(0u, CountStarts("+B"));
}

TEST_F(HostileInputTest, IncludesAreBounded)
{
    // A chain deeper than allowed.
    for (int i = 0; i < 40; ++i)
        folder.Write("chain" + std::to_string(i) + ".xml",
                     "<A><INCLUDE file=\"chain" + std::to_string(i + 1) + ".xml\"/></A>");
    folder.Write("chain40.xml", "<A/>");
    const std::string deep = folder.Write("deep.xml", "<SKIN><INCLUDE file=\"chain0.xml\"/><A v=\"after\"/></SKIN>");
    EXPECT_FALSE(parser.ParseFile(deep.c_str()));
    EXPECT_EQ((Strings{folder.GetPath() + "chain32.xml: includes nested deeper than 32"}), Errors());
    // The element after the include in the root file must not appear either: the error ends the
    // whole parse and not just the branch that went too deep.
    EXPECT_EQ(0u, CountStarts("+A v=after"));

    // Too many includes in one parse, each of them harmless.
    log.Clear();
    events.clear();
    folder.Write("leaf.xml", "<A/>");
    // The 5000 passes are within the limit for repeats, so it is the number of includes that stops
    // the parse. Including the same file again is fine in itself, but each time counts.
    const std::string many =
        folder.Write("many.xml", "<SKIN><REPEAT count=\"5000\"><INCLUDE file=\"leaf.xml\"/></REPEAT></SKIN>");
    EXPECT_FALSE(parser.ParseFile(many.c_str()));
    EXPECT_EQ((Strings{folder.GetPath() + "leaf.xml: more than 4096 includes in one parse"}), Errors());
    // Every accepted include delivers the one A in leaf.xml, so 4096 starts show that the limit
    // itself is still allowed.
    EXPECT_EQ(4096u, CountStarts("+A"));
}

TEST_F(HostileInputTest, OnlyModestRegularFilesAreRead)
{
    const std::string big = folder.GetPath() + "big.xml";
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // One byte more than 64 MiB, the smallest size that is refused.
        ASSERT_EQ(0, ftruncate(fd, (off_t(64) << 20) + 1));  // sparse: costs no disk
        close(fd);
    }
    const std::string fifo = folder.GetPath() + "fifo.xml";
    // Opening a FIFO for reading normally blocks until somebody writes to it. Nobody does here, so
    // a parser that opened it like an ordinary file would hang this test.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string root =
        folder.Write("skin.xml", "<SKIN><INCLUDE file=\"big.xml\"/><INCLUDE file=\"fifo.xml\"/><A/></SKIN>");
    EXPECT_FALSE(parser.ParseFile(root.c_str()));
    // Both messages are present and A is still delivered, so a refused file fails the parse as a
    // whole but does not stop it, unlike the include limits.
    EXPECT_EQ((Strings{big + ": file is larger than 64 MiB", fifo + ": not a regular file"}), Errors());
    EXPECT_EQ(1u, CountStarts("+A"));
}

}  // namespace
