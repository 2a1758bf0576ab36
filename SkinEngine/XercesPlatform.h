#pragma once
// The Xerces-C platform utilities are process-wide and reference counted, but their Initialize and
// Terminate are not thread-safe: model documents are parsed on another thread than skins, so every
// pair goes through one lock.

#include <cstddef>
#include <string>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XMLTranscoder;
XERCES_CPP_NAMESPACE_END

namespace Tarsk::AppEngine
{

// False when the platform could not be initialized (nothing to terminate then).
bool XercesInitialize(const char* locale);
void XercesTerminate();

// Reader strings (UTF-16) to UTF-8 through one transcoder made once: making one per string costs
// more than the reading itself. Needs an initialized platform for its whole life.
class CXMLTranscoder
{
public:
    CXMLTranscoder();
    ~CXMLTranscoder();
    CXMLTranscoder(const CXMLTranscoder&) = delete;
    CXMLTranscoder& operator=(const CXMLTranscoder&) = delete;

    // The UTF-8 text of a zero-terminated reader string (null gives ""); valid until the next call
    // on the same output.
    const char* Transcode(const XMLCh* text, std::string& out);

private:
    XERCES_CPP_NAMESPACE::XMLTranscoder* m_pTranscoder = nullptr;
};

}  // namespace Tarsk::AppEngine
