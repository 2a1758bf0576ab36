#pragma once
// Pictures of what the X server shows, written as PNG files for a person to look at. Xlib stays out of
// this header.

#include <string>

typedef struct _XDisplay Display;

namespace TarskTest
{

// Writes an area of a drawable (a window, the root window) as the server shows it to a PNG file; false
// when the area cannot be read or the file cannot be written.
bool WriteAreaPng(Display* display, unsigned long drawable, int x, int y, int width, int height,
                  const std::string& path);

// The same into the picture folder (GetPngOutputFolder) as <name>.png; nothing when no folder is set.
void SaveAreaPicture(Display* display, unsigned long drawable, int x, int y, int width, int height,
                     const std::string& name);

// A whole window into the picture folder as <name>.png.
void SaveWindowPicture(Display* display, unsigned long window, const std::string& name);

}  // namespace TarskTest
