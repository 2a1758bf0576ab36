/*
 * Starts and stops the XML platform under one process-wide mutex and turns the reader's UTF-16
 * strings into UTF-8. A transcoder gets its converter from the platform's transcoding service, so
 * it has to be constructed after a successful initialization and destroyed before the matching
 * termination. Conversion tries a plain ASCII copy first and calls the converter only for other
 * text.
 */
#include "SkinEngine/XercesPlatform.h"

#include <mutex>

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

XERCES_CPP_NAMESPACE_USE

namespace Tarsk::AppEngine
{

namespace
{

std::mutex& PlatformLock()
{
    // A function-local static is constructed on first use, and the language makes that
    // construction thread-safe.
    static std::mutex lock;
    return lock;
}

}  // namespace

bool XercesInitialize(const char* locale)
{
    std::lock_guard<std::mutex> guard(PlatformLock());
    try
    {
        XMLPlatformUtils::Initialize(locale);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void XercesTerminate()
{
    std::lock_guard<std::mutex> guard(PlatformLock());
    XMLPlatformUtils::Terminate();
}

CXMLTranscoder::CXMLTranscoder()
{
    XMLTransService::Codes code = XMLTransService::Ok;
    // Without the service the pointer stays null, and Transcode then returns "" even for ASCII
    // text.
    if (XMLPlatformUtils::fgTransService != nullptr)
        m_pTranscoder = XMLPlatformUtils::fgTransService->makeNewTranscoderFor("UTF-8", code, 16 * 1024);
}

CXMLTranscoder::~CXMLTranscoder() { delete m_pTranscoder; }

const char* CXMLTranscoder::Transcode(const XMLCh* text, std::string& out)
{
    out.clear();
    if (text == nullptr || m_pTranscoder == nullptr)
        return out.c_str();
    XMLSize_t length = XMLString::stringLen(text);
    // Markup is mostly ASCII, which needs no transcoder.
    out.resize(length);
    XMLSize_t ascii = 0;
    while (ascii < length && text[ascii] < 0x80)
    {
        out[ascii] = static_cast<char>(text[ascii]);
        ++ascii;
    }
    if (ascii == length)
        return out.c_str();
    // A UTF-16 unit never needs more than 3 bytes of UTF-8 (a surrogate pair takes 4 for 2 units).
    out.resize(length * 3);
    // Conversion starts again from the first character, overwriting the ASCII prefix already
    // copied.
    XMLSize_t written = 0;
    while (length > 0)
    {
        XMLSize_t eaten = 0;
        const XMLSize_t bytes =
            m_pTranscoder->transcodeTo(text, length, reinterpret_cast<XMLByte*>(&out[written]), out.size() - written,
                                       eaten, XMLTranscoder::UnRep_RepChar);
        written += bytes;
        // A pass that consumes nothing would repeat forever; the bytes written so far are kept.
        if (eaten == 0)
            break;
        text += eaten;
        length -= eaten;
    }
    out.resize(written);
    return out.c_str();
}

}  // namespace Tarsk::AppEngine
