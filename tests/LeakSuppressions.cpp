// Fontconfig keeps the parts of its patterns behind offsets rather than pointers, so the leak checker
// takes the fonts that the toolkit (and cairo's font caches) keep for the whole process for lost
// memory. GLib's type system and gdk-pixbuf's loader modules likewise keep what they set up once. Only
// those libraries are excused. Mesa's software driver loses buffers of its feedback mode, which the
// OpenGL tests use to count primitives.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgdk_pixbuf-2.0.so\nleak:swrast_dri.so\n";
}
