// Fontconfig, cairo's font caches, GLib and gdk-pixbuf keep what they set up once for the whole process;
// the leak checker would take it for lost memory. Only those libraries are excused.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgdk_pixbuf-2.0.so\n";
}
