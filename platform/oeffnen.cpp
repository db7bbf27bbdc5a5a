/*
 * Hands a file, link or folder to the desktop's opener program and reports in German when that
 * fails. A target with a scheme goes through the link rule; anything else is resolved to a real
 * path and checked for kinds that run code; a folder skips both. All three then meet in `starten`,
 * which spawns the configured command and watches it for up to two seconds, blocking the caller
 * meanwhile. A child still running after that passes to a background thread that reaps it. The
 * command is shared by the whole process and guarded by `befehl_mutex`.
 */
#include "platform/oeffnen.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/dateitypen.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"

extern char** environ;

namespace kelvo::platform {

namespace fs = std::filesystem;

// How long an opener is watched for ending with a failure.
constexpr auto kOeffnenAbwarten = std::chrono::seconds(2);

namespace {

// Collects the exit status of started opener programs so that none is left
// behind as a zombie. xdg-open usually ends at once; a handler that keeps
// running is looked at again every 200 ms until it ends.
class Kindwaechter {
  public:
    // The thread starts with the first pid, so a process whose openers all end in time never has
    // one. It may start while the lock is still held here; it then waits in `laufen` until this
    // call returns.
    void aufnehmen(pid_t pid) {
        std::lock_guard sperre(mutex_);
        kinder_.push_back(pid);
        if (!faden_.joinable())
            faden_ = std::jthread([this](std::stop_token halt) { laufen(halt); });
        wecker_.notify_all();
    }

  private:
    // Holds the lock except while waiting, so `aufnehmen` can add a pid only between two rounds.
    void laufen(std::stop_token halt) {
        std::unique_lock sperre(mutex_);
        while (!halt.stop_requested()) {
            // Asks for each pid by itself: waiting for any child (-1) would also take the exit
            // status of children that other code is waiting for. ECHILD means the pid is no longer
            // ours to reap, so it is dropped too.
            std::erase_if(kinder_, [](pid_t pid) {
                int status = 0;
                const pid_t r = ::waitpid(pid, &status, WNOHANG);
                return r == pid || (r < 0 && errno == ECHILD);
            });
            if (kinder_.empty()) {
                wecker_.wait(sperre, halt, [this] { return !kinder_.empty(); });
            } else {
                // The condition is constantly false so that a notification does not cut the pause
                // short; only the 200 ms or a stop request end it. A pid added meanwhile is looked
                // at in the next round.
                wecker_.wait_for(sperre, halt, std::chrono::milliseconds(200),
                                 [] { return false; });
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wecker_;
    std::vector<pid_t> kinder_;
    std::jthread faden_;  // last: stopped and joined before the members above go away
};

Kindwaechter& kindwaechter() {
    static Kindwaechter waechter;
    return waechter;
}

// Guards the vector behind `befehl_speicher`; hold it for as long as the returned reference is
// used.
std::mutex befehl_mutex;
std::vector<std::string>& befehl_speicher() {
    static std::vector<std::string> befehl{"xdg-open"};
    return befehl;
}

OeffnenFehler fehler(OeffnenFehler::Art art, std::string text) {
    return OeffnenFehler{art, std::move(text)};
}

// A message names the first 80 characters of a link.
std::string_view kurz(std::string_view adresse) {
    // Counts characters, not bytes, so an "ü" of two bytes counts once and is never cut in half.
    // Stops at the first invalid byte, which keeps the message valid UTF-8. The result points into
    // `adresse` and lives no longer than it.
    std::size_t ende = 0;
    for (int zeichen = 0; zeichen < 80 && ende < adresse.size(); ++zeichen) {
        const auto z = utf8_zeichen(adresse.substr(ende));
        if (!z) break;
        ende += z->laenge;
    }
    return adresse.substr(0, ende);
}

OeffnenFehler abgelehnt(std::string_view adresse) {
    return fehler(
        OeffnenFehler::Art::adresse_abgelehnt,
        "„" + std::string(kurz(adresse)) + "“ ist keine Adresse, die Fenra Kelvo öffnet.");
}

// Whether the text begins with "scheme:" (RFC 3986, section 3.1).
bool hat_schema(std::string_view ziel) {
    // The cast matters: `isalpha` and `isalnum` are undefined for negative values, which the bytes
    // of an umlaut are where char is signed.
    if (ziel.empty() || !std::isalpha(static_cast<unsigned char>(ziel[0]))) return false;
    for (std::size_t i = 1; i < ziel.size(); ++i) {
        const auto c = static_cast<unsigned char>(ziel[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The one rule for links: no control character (C0, DEL, C1), no quotation
// mark or apostrophe (they end an argument in many handlers' command lines),
// and one of four prefixes with at least one byte after it. A web link also
// needs a host right after "//".
std::expected<void, OeffnenFehler> link_pruefen(std::string_view adresse) {
    // Decodes whole characters because single bytes mislead: U+0085 is C2 85 and refused, while
    // "Å" is C3 85 and allowed although it holds the same second byte. Invalid UTF-8 is refused as
    // well.
    for (std::string_view rest = adresse; !rest.empty();) {
        const auto z = utf8_zeichen(rest);
        if (!z) return std::unexpected(abgelehnt(adresse));
        const char32_t c = z->wert;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"' || c == U'\'') {
            return std::unexpected(abgelehnt(adresse));
        }
        rest.remove_prefix(z->laenge);
    }
    for (const std::string_view anfang : {"https://", "http://"}) {
        if (beginnt_ohne_ascii_gross(adresse, anfang)) {
            if (adresse.size() == anfang.size() || adresse[anfang.size()] == '/') {
                return std::unexpected(abgelehnt(adresse));
            }
            return {};
        }
    }
    for (const std::string_view anfang : {"mailto:", "tel:"}) {
        if (beginnt_ohne_ascii_gross(adresse, anfang) && adresse.size() > anfang.size()) return {};
    }
    return std::unexpected(abgelehnt(adresse));
}

// xdg-open ends at once when it finds no handler (3) or the handler fails (4);
// a handler it runs in its own place keeps running, which counts as opened.
std::expected<void, OeffnenFehler> ausgang_abwarten(pid_t pid, std::string_view anzeige) {
    const auto ende = std::chrono::steady_clock::now() + kOeffnenAbwarten;
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        // The status cannot be had any more, for instance because the child was already reaped
        // elsewhere; without proof of a failure it counts as opened.
        if (r < 0) return {};
        if (std::chrono::steady_clock::now() >= ende) {
            // From here on only the watcher may wait for this pid.
            kindwaechter().aufnehmen(pid);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    const std::string name = "„" + std::string(anzeige) + "“";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        return std::unexpected(
            fehler(OeffnenFehler::Art::nicht_gefunden, name + " wurde nicht gefunden."));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return std::unexpected(
            fehler(OeffnenFehler::Art::kein_programm,
                   "Auf diesem Rechner ist kein Programm eingerichtet, das " + name + " öffnet."));
    // Also reached when a signal killed the opener, since WIFEXITED is false then.
    return std::unexpected(fehler(OeffnenFehler::Art::kein_programm,
                                  "Das Standardprogramm konnte " + name + " nicht öffnen."));
}

std::expected<void, OeffnenFehler> starten(const std::string& ziel, std::string_view anzeige,
                                           std::string_view wer = "Das Standardprogramm") {
    std::vector<std::string> befehl;
    {
        // Copied so that the lock is not held during the wait of up to two seconds, and so that a
        // concurrent `standardprogramm_setzen` cannot free the strings that argv points into.
        std::lock_guard sperre(befehl_mutex);
        befehl = befehl_speicher();
    }
    if (befehl.empty()) {
        return std::unexpected(
            fehler(OeffnenFehler::Art::starten,
                   std::string(wer) + " liess sich nicht starten: kein Programm eingestellt"));
    }
    befehl.push_back(ziel);
    // Points into the strings of `befehl`, which must not change from here until the spawn. The
    // list ends with a null pointer, as exec demands.
    std::vector<char*> argumente;
    for (auto& teil : befehl) argumente.push_back(teil.data());
    argumente.push_back(nullptr);

    posix_spawn_file_actions_t aktionen;
    posix_spawnattr_t attribute;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawnattr_init(&attribute);
    // No input from us, and none of our descriptors (sockets, databases).
    posix_spawn_file_actions_addopen(&aktionen, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&aktionen, STDERR_FILENO + 1);
    // Signals we ignore or block would otherwise stay ignored in the program;
    // its own process group keeps a Ctrl+C in our terminal from reaching it.
    sigset_t leer;
    sigemptyset(&leer);
    sigset_t standard;
    sigemptyset(&standard);
    for (const int s :
         {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
        sigaddset(&standard, s);
    }
    posix_spawnattr_setsigmask(&attribute, &leer);
    posix_spawnattr_setsigdefault(&attribute, &standard);
    posix_spawnattr_setpgroup(&attribute, 0);
    posix_spawnattr_setflags(
        &attribute, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    // Searches PATH when the command has no slash. The error is the return value, not errno.
    const int ergebnis =
        ::posix_spawnp(&pid, argumente[0], &aktionen, &attribute, argumente.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
    if (ergebnis != 0) {
        return std::unexpected(
            fehler(OeffnenFehler::Art::starten,
                   std::string(wer) + " liess sich nicht starten: " + systemfehler_text(ergebnis)));
    }
    return ausgang_abwarten(pid, anzeige);
}

std::optional<std::string> endung_von(const fs::path& pfad) {
    const std::string name = pfad.filename().string();
    if (!utf8_gueltig(name)) return std::nullopt;
    if (auto e = gesperrte_endung(name)) return e;
    return linux_gesperrte_endung(name);
}

}  // namespace

std::expected<void, OeffnenFehler> link_erlaubt_pruefen(std::string_view adresse) {
    return link_pruefen(adresse);
}

std::optional<std::string> oeffnen_erlaubt_pruefen(const fs::path& pfad) {
    // The name as passed is checked before anything touches the disk, so "fehlt/bericht.pdf.exe"
    // is blocked even though it cannot be resolved.
    if (auto e = endung_von(pfad)) return e;
    // `c_str()` ends at the first NUL, so `realpath` would look at a different, shorter path.
    if (pfad.native().find('\0') != std::string::npos) return std::nullopt;
    char aufgeloest[PATH_MAX];
    if (::realpath(pfad.c_str(), aufgeloest) == nullptr) return std::nullopt;
    const fs::path ziel(aufgeloest);
    // Catches a link with a harmless name: "rechnung.pdf" pointing to "programm.exe" gives "exe".
    if (auto e = endung_von(ziel)) return e;
    struct stat info {};
    // Limited to regular files because folders normally carry execute bits, where they mean
    // entering. 0111 matches the bit of owner, group or others.
    if (::stat(aufgeloest, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0) {
        return std::string("Ausführrecht");
    }
    return std::nullopt;
}

std::expected<void, OeffnenFehler> url_im_standardprogramm_oeffnen(std::string_view adresse) {
    if (auto geprueft = link_pruefen(adresse); !geprueft) return geprueft;
    return starten(std::string(adresse), kurz(adresse));
}

std::expected<void, OeffnenFehler> mit_standardprogramm_oeffnen(std::string_view ziel) {
    if (!ziel.starts_with('/') && hat_schema(ziel)) return url_im_standardprogramm_oeffnen(ziel);

    const fs::path pfad{std::string(ziel)};
    // A path ending in "/" has an empty file name; the message then shows the whole text.
    const std::string anzeige =
        pfad.filename().empty() ? std::string(ziel) : pfad.filename().string();
    if (ziel.empty() || ziel.find('\0') != std::string_view::npos) {
        return std::unexpected(
            fehler(OeffnenFehler::Art::nicht_gefunden, "„" + anzeige + "“ wurde nicht gefunden."));
    }
    char aufgeloest[PATH_MAX];
    if (::realpath(pfad.c_str(), aufgeloest) == nullptr) {
        // Saved at once, since building the message may overwrite errno.
        const int nummer = errno;
        if (nummer == ENOENT || nummer == ENOTDIR) {
            return std::unexpected(fehler(OeffnenFehler::Art::nicht_gefunden,
                                          "„" + anzeige + "“ wurde nicht gefunden."));
        }
        return std::unexpected(
            fehler(OeffnenFehler::Art::nicht_gefunden,
                   "„" + anzeige + "“ lässt sich nicht öffnen: " + systemfehler_text(nummer)));
    }
    // Gets the path as passed, not the resolved one, so that both names are checked.
    if (const auto endung = oeffnen_erlaubt_pruefen(pfad)) {
        return std::unexpected(fehler(OeffnenFehler::Art::gesperrt,
                                      "„" + anzeige + "“ ist eine ausführbare Datei (" + *endung +
                                          ") — die öffnet Fenra Kelvo nicht."));
    }
    // The resolved path begins with "/", so the opener cannot take it for an option or a link.
    return starten(aufgeloest, anzeige);
}

std::expected<void, OeffnenFehler> ordner_im_dateimanager_oeffnen(
    const std::filesystem::path& ordner) {
    const auto name = ordner.filename().empty() ? ordner.string() : ordner.filename().string();
    // "Der Dateimanager" appears only when the start itself fails; a failing exit status is worded
    // by `ausgang_abwarten`, which does not know this name.
    return starten(ordner.string(), name, "Der Dateimanager");
}

void standardprogramm_setzen(std::vector<std::string> befehl) {
    // Applies to later starts; one already under way keeps its copy. An empty command makes every
    // start fail with "kein Programm eingestellt".
    std::lock_guard sperre(befehl_mutex);
    befehl_speicher() = std::move(befehl);
}

}  // namespace kelvo::platform
