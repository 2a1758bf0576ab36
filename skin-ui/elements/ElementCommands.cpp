/*
 * Turns a table of element names and free functions into handlers on the parser; without a parser
 * nothing is registered.
 */
#include "skin-ui/elements/ElementCommands.h"

#include "SkinEngine/SkinParser.h"

namespace Tarsk::AppEngine
{

void RegisterElementTable(CSkinUIElementsHandler& handler, const SElementEntry* entries, int count)
{
    CSkinParser* parser = handler.GetParser();
    if (!parser)
        return;
    using CGenericClose = Core::TReturnCommand<CSkinUIElementsHandler, bool>;
    for (int i = 0; i < count; ++i)
    {
        // The command copies the function pointer but only refers to the element handler, which
        // must therefore outlive the parser's use of it.
        parser->RegisterOpenElementHandler(entries[i].name, new CElementOpenCommand(handler, entries[i].open));
        if (entries[i].close == SElementEntry::kGenericClose)
            parser->RegisterCloseElementHandler(entries[i].name,
                                                new CGenericClose(&handler, &CSkinUIElementsHandler::CloseElement));
        else if (entries[i].close == SElementEntry::kTrueClose)
            parser->RegisterCloseElementHandler(entries[i].name, new CElementTrueCommand());
    }
}

}  // namespace Tarsk::AppEngine
