#pragma once
// Native handles that the platform layer stands behind: fonts are fontconfig patterns (matched in
// the toolkit's own fontconfig configuration), native contexts the paint context of a view.
// Nothing here needs the platform's headers.

#include <cstdint>

#include <cairo.h>

#include "core/Geometry.h"

struct _FcPattern;

namespace Tarsk::Graphics
{

class IFontDescription;

// A reference-counted, fully matched fontconfig pattern.
typedef struct ::_FcPattern* TNativeFont;

// The paint context of one view: the top level's back buffer, the view's position in it and the part
// of the view that is being painted (view coordinates). The platform layer fills it for each paint pass.
class CPaintContext
{
public:
    cairo_surface_t* pTarget = nullptr;
    Core::C2DPoint origin;
    // Clip in view coordinates; an empty rectangle means the whole target.
    Core::C2DRectangle clip;
    // Damaged area in view coordinates, or null for all of the clip.
    const cairo_region_t* pDamage = nullptr;
};
typedef CPaintContext* TNativeContext;

// Native font services (platform layer).
TNativeFont CreateNativeFont(const IFontDescription& description);
// One more reference; null passes through.
TNativeFont RetainNativeFont(TNativeFont font);
void ReleaseNativeFont(TNativeFont font);
void ReadFontDescription(TNativeFont font, IFontDescription& description);
// Point size of the font, 0 without one; the context does not change it.
double GetContextFontSize(TNativeFont font, TNativeContext context);
// The system user-interface font; a new reference the caller releases.
TNativeFont GetSystemUIFont();
// A new cairo font face for the font, null when none can be made.
cairo_font_face_t* CreateCairoFontFace(TNativeFont font);
// Registers the font file for this process only; true when the font is usable from then on. The path is given
// with its links resolved (as a skin's folders check it) and read once without following any link; the
// font is registered from a private copy of what was read.
bool LoadFontFile(const char* filePath);
void UnloadFontFile(const char* filePath);

}  // namespace Tarsk::Graphics
