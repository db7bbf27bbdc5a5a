#include "platform/system.hpp"

#include <fcntl.h>
#include <krb5/krb5.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

namespace kelvo::platform {

std::string systembeschreibung() {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    std::string text = name.sysname[0] != '\0' ? name.sysname : "Linux";
    if (name.release[0] != '\0') text += std::string(" ") + name.release;
    if (name.machine[0] != '\0') text += std::string(" (") + name.machine + ")";
    return text;
}

std::string anmeldename() {
    long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> puffer(groesse > 0 ? static_cast<std::size_t>(groesse) : 16384);
    passwd eintrag{};
    passwd* gefunden = nullptr;
    if (::getpwuid_r(::geteuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 &&
        gefunden && gefunden->pw_name && *gefunden->pw_name)
        return gefunden->pw_name;
    // A user the password database does not list (a container's bare uid).
    for (const char* name : {"LOGNAME", "USER"})
        if (const char* wert = std::getenv(name); wert && *wert) return wert;
    return {};
}

namespace {

// The library's handles, freed in reverse order of taking.
struct Kerberossitzung {
    krb5_context kontext = nullptr;
    krb5_ccache ablage = nullptr;
    krb5_principal inhaber = nullptr;
    krb5_cc_cursor zeiger = nullptr;

    ~Kerberossitzung() {
        if (zeiger) krb5_cc_end_seq_get(kontext, ablage, &zeiger);
        if (inhaber) krb5_free_principal(kontext, inhaber);
        if (ablage) krb5_cc_close(kontext, ablage);
        if (kontext) krb5_free_context(kontext);
    }
};

}  // namespace

Kerberosanmeldung kerberos_anmeldung() {
    Kerberosanmeldung ergebnis;
    Kerberossitzung s;
    if (krb5_init_context(&s.kontext) != 0) {
        s.kontext = nullptr;
        return ergebnis;
    }
    if (krb5_cc_default(s.kontext, &s.ablage) != 0) {
        s.ablage = nullptr;
        return ergebnis;
    }
    // A cache file that does not exist has no principal: no sign-in.
    if (krb5_cc_get_principal(s.kontext, s.ablage, &s.inhaber) != 0) {
        s.inhaber = nullptr;
        return ergebnis;
    }
    ergebnis.bereich = std::string(s.inhaber->realm.data, s.inhaber->realm.length);
    char* name = nullptr;
    if (krb5_unparse_name_flags(s.kontext, s.inhaber, KRB5_PRINCIPAL_UNPARSE_NO_REALM, &name) ==
        0) {
        ergebnis.inhaber = std::string(name);
        krb5_free_unparsed_name(s.kontext, name);
    }
    if (krb5_cc_start_seq_get(s.kontext, s.ablage, &s.zeiger) != 0) {
        s.zeiger = nullptr;
        return ergebnis;
    }
    const auto jetzt = static_cast<krb5_timestamp>(std::time(nullptr));
    krb5_creds karte;
    while (krb5_cc_next_cred(s.kontext, s.ablage, &s.zeiger, &karte) == 0) {
        // Configuration entries of the cache are no tickets.
        const bool echt = !krb5_is_config_principal(s.kontext, karte.server);
        // Ticket times are unsigned 32-bit seconds past 2038; compare as such.
        const bool offen =
            static_cast<std::uint32_t>(karte.times.endtime) > static_cast<std::uint32_t>(jetzt);
        krb5_free_cred_contents(s.kontext, &karte);
        if (echt && offen) {
            ergebnis.gueltig = true;
            break;
        }
    }
    return ergebnis;
}

namespace {

// The system allocator sets itself up at its first use and marks that done before its bins
// are. Under a sanitizer, whose allocator serves every block, that first use may be one of the
// calls below from several threads at once, and a second one read the empty bins: the first
// runs alone.
void speicherverwaltung_bereit() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { (void)::mallinfo2(); });
}

}  // namespace

void freigegebenen_speicher_behalten() {
    speicherverwaltung_bereit();
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // malloc_trim never shrinks the free end of a thread's arena; only a free that finds it above
    // this does. At 64 MiB each of the pool's arenas kept the pages of the largest page or search
    // it served (anonymous 15.5 MiB after paging 100,000 mails and ten searches, 9 at 1 MiB).
    ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
    // Each arena keeps its freed heap up to the threshold above, so the count bounds what the
    // process holds (one arena per thread held about 115 MiB after paging 100,000 mails). The
    // first sync runs the pass, a fetch thread per batch and three index builders at once; with
    // four arenas they queued on the arenas' locks (the pass at 100,000 mails took a third longer
    // and its CPU a mail grew with the folder). Small blocks come from each thread's own cache.
    ::mallopt(M_ARENA_MAX, 8);
}

bool freigegebenen_speicher_abgeben(std::size_t ab_bytes) {
    speicherverwaltung_bereit();
    const struct mallinfo2 stand = ::mallinfo2();
    if (stand.fordblks <= ab_bytes) return false;
    return ::malloc_trim(0) != 0;
}

namespace {

// Resident anonymous bytes (heap, arenas, stacks) from statm: resident less file-backed pages.
// The file stays open: a command reads it at its start and at its end.
std::size_t anonym_resident() {
    static const int datei = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (datei < 0) return 0;
    char puffer[128];
    const ssize_t n = ::pread(datei, puffer, sizeof puffer - 1, 0);
    if (n <= 0) return 0;
    puffer[n] = '\0';
    unsigned long groesse = 0, resident = 0, geteilt = 0;
    if (std::sscanf(puffer, "%lu %lu %lu", &groesse, &resident, &geteilt) != 3 ||
        resident < geteilt)
        return 0;
    return (resident - geteilt) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void arena_vorstrecken(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator serves every block: there is no arena to grow, and the freed
    // block would only fill its quarantine.
    (void)bytes;
#else
    speicherverwaltung_bereit();
    if (bytes == 0) return;
    // Freed, the arena's free end goes back (beyond the trim threshold) but stays writable, so
    // later growth up to it is no system call.
    auto* block = static_cast<volatile char*>(::malloc(bytes));
    if (block == nullptr) return;
    // The one write keeps the pair from being dropped as unused.
    block[bytes - 1] = 0;
    ::free(const_cast<char*>(block));
#endif
}

std::size_t anonym_belegt() { return anonym_resident(); }

bool im_lauf_gewachsenen_speicher_abgeben(std::size_t vorher, std::size_t gewachsen) {
    speicherverwaltung_bereit();
    if (anonym_resident() < vorher + gewachsen) return false;
    (void)::malloc_trim(0);
    return true;
}

bool gewachsenen_speicher_abgeben(std::size_t gewachsen) {
    speicherverwaltung_bereit();
    static std::atomic<std::size_t> zuletzt{anonym_resident()};
    const std::size_t jetzt = anonym_resident();
    std::size_t stand = zuletzt.load(std::memory_order_relaxed);
    // Growth counts from the lowest size seen, so live data is not trimmed for again and again.
    if (jetzt < stand + gewachsen) {
        if (jetzt < stand) zuletzt.compare_exchange_strong(stand, jetzt);
        return false;
    }
    // Of two threads that saw the same growth, one gives it back.
    if (!zuletzt.compare_exchange_strong(stand, jetzt)) return false;
    const bool abgegeben = ::malloc_trim(0) != 0;
    zuletzt = anonym_resident();
    return abgegeben;
}

}  // namespace kelvo::platform
