#pragma once
// Registers the GUI action types of this library with a skin model factory, which owns the makers.

namespace Tarsk::AppEngine
{
class CSkinModelFactory;
}

namespace Tarsk::AppEngine::GUIActions
{

// "DisplayFileOpenDialog", "DisplayFileSaveDialog", "DisplayFolderSelectDialog", "DisplayMessageBox",
// "OpenUrl", "OpenDirectory", "DisplayObjectLoadDialog", "DisplayObjectSaveDialog", "CopyObject", "PasteObject",
// "LoadObject" and "SaveObject", in that order. False when a type name was already taken.
bool AddGUIActionFactories(CSkinModelFactory& factory);

}  // namespace Tarsk::AppEngine::GUIActions
