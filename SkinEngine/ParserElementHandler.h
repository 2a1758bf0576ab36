#pragma once

namespace Tarsk::Containers
{
class INamedAttributes;
}

namespace Tarsk::AppEngine
{

// What receives element starts and ends: the skin parser itself, into which templates and recorded
// content are replayed. The attributes may be completed or rewritten by the receiver.
class IParserElementHandler
{
public:
    virtual bool OpenElement(const char* name, Containers::INamedAttributes& attributes) = 0;
    virtual bool CloseElement(const char* name) = 0;
    virtual ~IParserElementHandler() = default;
};

}  // namespace Tarsk::AppEngine
