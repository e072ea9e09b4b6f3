// An alert is a real desktop window. Setting its title, and
// the text of a bare Xvfb's BadAtom errors, make libX11 load its locale
// converters, whose memory becomes unreachable when JUCE unloads libX11 at
// shut-down; LeakSanitizer then reports it from an unknown module. Unwinding
// through libX11 needs the slow unwinder, so that the report reaches JUCE's X11
// layer and the suppression can name it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:juce_linux_XWindowSystem.cpp\n"; // JUCE's calls into libX11
}
#endif
