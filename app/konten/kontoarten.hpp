#pragma once

// The kinds of stored accounts this build can connect: per `protokoll`, how
// the provider is built from the stored entry and the sign-in (for the
// account itself and for a shared mailbox it owns), and whether the kind gets
// a new-mail watcher. Each provider adds its own entry. Beside the kinds, what
// the watchers need from the program: the notification paths and the pauses.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/konten/kontoregister.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/konten/neue_post.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

using Anbieterbau = std::function<std::expected<std::unique_ptr<core::Backend>, std::string>(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktesPostfach& konto)>;
// A shared mailbox's provider, signed in as the account that owns it.
using Freigabebau = std::function<std::expected<std::unique_ptr<core::Backend>, std::string>(
    const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner, std::string_view inhaber,
    const GemerktesPostfach& postfach)>;

// The provider from secrets at hand, as the credential store holds them for the account.
using Anbieterbau_mit = std::function<std::expected<std::unique_ptr<core::Backend>, std::string>(
    const std::filesystem::path& datenordner, const GemerktesPostfach& konto,
    std::string_view geheimnisse)>;

struct Kontoart {
    Anbieterbau bauen;
    Freigabebau freigabe;
    bool waechter = false;
    // Kinds that can build from the secrets a connect has just stored (none: always `bauen`).
    Anbieterbau_mit mit_geheimnissen = {};
};

// What a connect has just written to the credential store for `konto` of kind `art`: its
// watcher is built from these instead of reading them back.
struct Frischeanmeldung {
    std::string konto;
    std::string art;
    std::string geheimnisse;
};

// By the `protokoll` value ("graph" for accounts without one).
using Kontoarten = std::map<std::string, Kontoart, std::less<>>;

// The kinds of this build.
[[nodiscard]] Kontoarten kontoarten_dieser_fassung();

// The provider of a stored account; a kind without entry cannot be built. With `frisch` for
// this very account and kind, from those secrets where the kind can.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> anbieter_bauen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const GemerktesPostfach& konto, const Frischeanmeldung* frisch = nullptr);
// The provider of a shared mailbox of `inhaber`, the same way.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> freigabe_bauen(
    const Kontoarten& arten, const auth::MsAnmeldung& ms, const std::filesystem::path& datenordner,
    std::string_view inhaber, const GemerktesPostfach& postfach);
// Whether accounts of this kind get a new-mail watcher.
[[nodiscard]] bool mit_waechter(const Kontoarten& arten, const GemerktesPostfach& konto);

struct Postwachepausen {
    std::chrono::milliseconds fehler{30'000};  // after a failed wait or pass
    // No store, or no inbox yet (a pass that runs meanwhile ends the wait for the inbox).
    std::chrono::milliseconds ohne_ablage{15'000};
    std::chrono::milliseconds leerlauf{15'000};  // a stream that ended at once, naming nothing
    std::chrono::milliseconds leerlauf_grenze{1'000};
    // Between looks for the inbox while the store has none yet.
    std::chrono::milliseconds kern_versuch{100};
    // Between tries of the core while the watcher waits for it: a holder that sees it waiting
    // (the drain, at its next document) lets go at once, and each look waited out the rest of
    // a longer pause, a tenth of a second a look while the drain ran.
    std::chrono::milliseconds kern_takt{5};
};

// What the account commands and the start work with; tests bring kinds,
// notification paths and pauses of their own.
struct Kontenbetrieb {
    Kontoarten arten;
    NeuePostWege wege;
    Postwachepausen pausen;
};

// The notification paths of the program: the store's switches, the newest
// rows, the desktop notification.
[[nodiscard]] NeuePostWege neue_post_wege_des_programms();

// The kinds of this build with the program's notification paths and pauses.
[[nodiscard]] Kontenbetrieb kontenbetrieb_dieser_fassung(
    Kontoarten arten = kontoarten_dieser_fassung());

}  // namespace kelvo::app
