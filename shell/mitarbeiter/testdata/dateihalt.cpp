// Loaded into the program by LD_PRELOAD in the file-plan end-to-end run, never linked into it:
// before the KELVO_HALT_BEI-th staging file of a copy gets its name (or, with
// KELVO_HALT_ANFANG, the KELVO_HALT_BEI-th file whose name starts so: a move's rename), it
// writes the file "angehalten" into KELVO_HALT_ORDNER and waits until a writer opens and closes
// the FIFO "weiter" there. The run stops the conversation, or kills the program, at exactly that
// point.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> g_gesehen{0};

void anhalten(const char* ordner) {
    const std::string marke = std::string(ordner) + "/angehalten";
    const int m = ::open(marke.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m >= 0) ::close(m);
    const std::string fifo = std::string(ordner) + "/weiter";
    const int f = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return;
    char puffer[64];
    while (::read(f, puffer, sizeof puffer) > 0) {
    }
    ::close(f);
}

// Halts before the name `von` gets its new name, when it is the one counted to.
void vielleicht_anhalten(const char* von) {
    const char* ordner = std::getenv("KELVO_HALT_ORDNER");
    const char* bei = std::getenv("KELVO_HALT_BEI");
    const char* anfang = std::getenv("KELVO_HALT_ANFANG");
    if (anfang == nullptr) anfang = ".kel-stage-";
    if (ordner != nullptr && bei != nullptr &&
        std::strncmp(von, anfang, std::strlen(anfang)) == 0 && ++g_gesehen == std::atol(bei))
        anhalten(ordner);
}

}  // namespace

extern "C" int linkat(int von_ordner, const char* von, int nach_ordner, const char* nach,
                      int flags) {
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const auto weiter = reinterpret_cast<Linkat>(::dlsym(RTLD_NEXT, "linkat"));
    vielleicht_anhalten(von);
    return weiter(von_ordner, von, nach_ordner, nach, flags);
}

// A move renames its file.
extern "C" int renameat2(int von_ordner, const char* von, int nach_ordner, const char* nach,
                         unsigned flags) {
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
    static const auto weiter = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
    vielleicht_anhalten(von);
    return weiter(von_ordner, von, nach_ordner, nach, flags);
}
