#pragma once
// What the fuzz programs of stored objects share: an object read from an XML document given as fuzz input,
// and an object printed back to the document text the system would store, so that a round trip can be
// checked as text.

#include <cstddef>
#include <string>

#include "core/DataStream.h"
#include "core/XmlDataObject.h"

namespace TarskFuzz
{

// The object read from the document text; false when the text is no document (nothing is read then).
// readResult receives what DeSerialize answered.
inline bool ReadDocument(const char* text, size_t size, Tarsk::Serialization::IDeSerialize& object,
                         bool* readResult = nullptr)
{
    Tarsk::Serialization::CXmlDataObject document("Root");
    if (!document.Parse(text, size))
        return false;
    const bool result = object.DeSerialize(document);
    if (readResult)
        *readResult = result;
    return true;
}

// The document the object writes, as compact text; empty when it could not be printed.
inline std::string PrintDocument(const Tarsk::Serialization::ISerialize& object, bool* writeResult = nullptr)
{
    Tarsk::Serialization::CXmlDataObject document("Root");
    const bool result = object.Serialize(document);
    if (writeResult)
        *writeResult = result;
    char* printed = nullptr;
    if (!document.PrintToString(printed) || !printed)
        return std::string();
    std::string text(printed);
    delete[] printed;
    return text;
}

}  // namespace TarskFuzz
