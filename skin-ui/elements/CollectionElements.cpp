#include "skin-ui/elements/CollectionElements.h"

#include <memory>

#include "SkinEngine/FlatAttributes.h"
#include "SkinEngine/ParserElementHandler.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/TemplateParser.h"
#include "skin-ui/elements/SkinUICollection.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "core/Command.h"

namespace Tarsk::AppEngine
{

namespace
{

// Notes whether it is shown any element.
class CElementSpotter : public IParserElementHandler
{
public:
    bool OpenElement(const char*, CFlatAttributes&) override
    {
        found = true;
        return true;
    }
    bool CloseElement(const char*) override { return true; }
    bool found = false;
};

class CCollectionClose : public Core::TIReturnCommand<bool>
{
public:
    CCollectionClose(CSkinUIElementsHandler& handler, bool forEach) : m_handler(handler), m_forEach(forEach) {}

    bool Execute() override
    {
        CSkinModelFactory& builder = m_handler.GetModelBuilder();
        std::unique_ptr<IParsedTemplate> content(m_handler.GetParser()->StopRecordingContent());
        CSkinUICollectionItemFactory* factory = nullptr;
        // An element without content makes no items, so it gets no factory.
        if (content && HasRecordedElements(*content))
            factory = CSkinUICollectionItemFactory::CreateFor(m_handler, content.release());
        // Without a pending collection (its start failed) the builder deletes the factory at once, which
        // takes it off the handler's list.
        return m_forEach ? builder.CloseUIForEach(factory) : builder.CloseUICollection(factory);
    }

private:
    CSkinUIElementsHandler& m_handler;
    bool m_forEach;
};

}  // namespace

bool HasRecordedElements(IParsedTemplate& content)
{
    CElementSpotter spotter;
    Containers::CNamedAttributes none;
    std::unique_ptr<IParsedTemplateInstance> instance(content.CreateRootInstance(none, &spotter));
    if (!instance)
        return false;
    instance->Continue();
    return spotter.found;
}

void RegisterCollectionElements(CSkinUIElementsHandler& handler)
{
    CSkinParser* parser = handler.GetParser();
    if (!parser)
        return;
    parser->RegisterCloseElementHandler("COLLECTION", new CCollectionClose(handler, false));
    parser->RegisterCloseElementHandler("FOREACH", new CCollectionClose(handler, true));
}

}  // namespace Tarsk::AppEngine
