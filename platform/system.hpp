#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kelvo::platform {

// The operating system as a feedback report names it: kernel name and
// release with the machine architecture, "Linux 6.1.0-18-amd64 (x86_64)";
// "Linux" alone when the kernel cannot be asked.
[[nodiscard]] std::string systembeschreibung();

// The login name of the user this process runs as; empty when the system
// knows none.
[[nodiscard]] std::string anmeldename();

// What the default Kerberos ticket cache says about the user's domain
// sign-in: the realm and name of the cache's principal (none without a cache) and
// whether the cache holds a ticket that has not yet expired. A failure of
// the library counts as no cache.
struct Kerberosanmeldung {
    std::optional<std::string> bereich;
    bool gueltig = false;
    // The cache's principal without its realm ("max" of max@KELVO.TEST).
    std::optional<std::string> inhaber;

    friend bool operator==(const Kerberosanmeldung&, const Kerberosanmeldung&) = default;
};
[[nodiscard]] Kerberosanmeldung kerberos_anmeldung();

// Called once at the start: one arena for all threads, blocks of a quarter MiB and more
// mapped apart and given back when freed, more than 1 MiB free at the heap's top given back
// at once, so that transient answers and searches leave no heap behind.
void freigegebenen_speicher_behalten();

// After large transient work (a page of 1,000 mails, searches, the start's index checks) the
// arenas keep what it freed; when more than `ab_bytes` lie free, their free pages go back to
// the system (malloc_trim). True when it gave some back.
bool freigegebenen_speicher_abgeben(std::size_t ab_bytes);

}  // namespace kelvo::platform
