// Caches that fontconfig, JavaScriptCore and D-Bus keep for the whole process and partly free out
// of reach are no leaks of ours. LeakSanitizer reads this one definition; the build links it into
// every program once, so no two copies can meet in one program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libdbus-1.so\n";
}
