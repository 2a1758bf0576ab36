// A shared object that is no plug-in: it exports neither entry point.
extern "C" __attribute__((visibility("default"))) int Vst2NoEntryAnswer()
{
    return 42;
}
