#pragma once
// Open and close handlers written as free functions over the element handler, for the element tables of
// the widget elements.

#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"

namespace Tarsk::AppEngine
{

using TElementOpenFunction = bool (*)(CSkinUIElementsHandler&, const Containers::IConstNamedAttributes&);

class CElementOpenCommand : public virtual CSkinUIElementsHandler::COpenHandler
{
public:
    CElementOpenCommand(CSkinUIElementsHandler& handler, TElementOpenFunction open) : m_handler(handler), m_open(open)
    {
    }
    bool Execute(const Containers::IConstNamedAttributes& attributes) override { return m_open(m_handler, attributes); }

private:
    CSkinUIElementsHandler& m_handler;
    TElementOpenFunction m_open;
};

// The close of elements that push nothing.
class CElementTrueCommand : public virtual CSkinUIElementsHandler::CCloseHandler
{
public:
    bool Execute() override { return true; }
};

struct SElementEntry
{
    enum EClose
    {
        kNoClose,       // nothing is registered for the end of the element
        kGenericClose,  // CloseElement
        kTrueClose      // succeeds and pops nothing
    };
    const char* name;
    TElementOpenFunction open;
    EClose close;
};

// Registers each entry's open handler and its close.
void RegisterElementTable(CSkinUIElementsHandler& handler, const SElementEntry* entries, int count);

template <int N>
void RegisterElementTable(CSkinUIElementsHandler& handler, const SElementEntry (&entries)[N])
{
    RegisterElementTable(handler, entries, N);
}

}  // namespace Tarsk::AppEngine
