#pragma once
// COLLECTION and FOREACH in the user-interface section: the model builder declares the collection at the
// element's start; at its end the recorded content becomes a user-interface item factory that starts
// where the element stood.

namespace Tarsk::AppEngine
{

class CSkinUIElementsHandler;
class IParsedTemplate;

// Replaces the model builder's ends of COLLECTION and FOREACH; call after the model's handlers.
void RegisterCollectionElements(CSkinUIElementsHandler& handler);

// True when replaying the recording opens at least one element.
bool HasRecordedElements(IParsedTemplate& content);

}  // namespace Tarsk::AppEngine
