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

// Called once at the start: at most eight arenas, which keep freed heap (blocks below 32 MiB
// are not mapped apart), so that a large polled answer reuses its pages; an arena's free end
// beyond 1 MiB goes back at the free that makes it.
void freigegebenen_speicher_behalten();

// After large transient work (a page of 1,000 mails, searches, the start's index checks) the
// arenas keep what it freed; when more than `ab_bytes` lie free, their free pages go back to
// the system (malloc_trim). True when it gave some back.
bool freigegebenen_speicher_abgeben(std::size_t ab_bytes);

// Right after a command: when the resident anonymous memory has grown by `gewachsen` since
// the lowest size seen after the last return, the arenas' free pages go back. Each thread's
// arena would otherwise keep the pages of its last large answer. True when it gave some back.
bool gewachsenen_speicher_abgeben(std::size_t gewachsen);

// Before a thread takes megabytes in small blocks (a pass's page cache, a run of fetched
// mail): its arena grows once by `bytes`. An arena other than the main heap grows by exactly
// what each allocation lacks, one mprotect a page, each taking the process's memory map for
// writing; in a first sync's writer and fetcher that was thousands of calls. The block goes
// back at once, so nothing more stays resident.
void arena_vorstrecken(std::size_t bytes);

// The resident anonymous bytes now, the measure a run's growth is taken from.
[[nodiscard]] std::size_t anonym_belegt();

// Right after a run that began at `vorher` (`anonym_belegt`): when the resident anonymous
// memory grew by `gewachsen` during the run, the arenas' free pages go back. What other threads
// grew before it is not the run's: a first sync's threads refill the pages a trim took and a
// poll counted that as growth again, so every poll of 1 ms or more trimmed every arena. True
// when it asked the allocator to give back.
bool im_lauf_gewachsenen_speicher_abgeben(std::size_t vorher, std::size_t gewachsen);

}  // namespace kelvo::platform
