// Caches that fontconfig, JavaScriptCore and D-Bus keep for the whole process and partly free out
// of reach are no leaks of ours. LeakSanitizer reads this one definition; the build links it into
// every program once, so no two copies can meet in one program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libdbus-1.so\n";
}

// The window system's libraries come in by dlopen (the desktop module), so their thread-local
// blocks are dynamic; this runtime's tracking of those (GCC 12 against glibc 2.36) reads a bogus
// block and crashes the leak check at exit. Without the tracking the blocks are not scanned.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
