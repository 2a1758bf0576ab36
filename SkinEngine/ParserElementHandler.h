#pragma once

namespace Tarsk::AppEngine
{

class CFlatAttributes;

// What receives element starts and ends: the skin parser itself, into which templates and recorded
// content are replayed. The attributes may be completed or rewritten by the receiver.
class IParserElementHandler
{
public:
    virtual bool OpenElement(const char* name, CFlatAttributes& attributes) = 0;
    virtual bool CloseElement(const char* name) = 0;
    virtual ~IParserElementHandler() = default;
};

}  // namespace Tarsk::AppEngine
