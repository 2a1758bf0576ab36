// Fontconfig keeps the parts of its patterns behind offsets rather than pointers, so the leak checker
// takes the fonts that the toolkit (and cairo's font caches) keep for the whole process for lost memory.
// Only that library is excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
