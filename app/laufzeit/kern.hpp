#pragma once

// What the application API needs of the core: the connected accounts, each
// with its own connection to tarvex.db and its provider, the search index
// with its vector part, the optional embedding client and the back-fill flag.
// The shell keeps this inside the core behind the core lock; every function
// here runs while the caller holds that lock and borrows from the core for no
// longer than the caller's operation.
//
// Also here: the choice of an operation's account (`konto_oder_standard`) and
// the lookup of its provider among the connected accounts (`backend_fuer_konto`).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/einbettung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "core/backend.hpp"
#include "search/embed_queue.hpp"
#include "search/suchindex.hpp"
#include "store/logkopie.hpp"
#include "store/store.hpp"
#include "sync/kontext.hpp"

namespace kelvo::app {

// One connected account: its own store connection and its provider.
struct Kontozugang {
    store::Store speicher;
    core::BackendHandle anbieter;
    // The embedding worker's rows of this store whose vectors wait to be saved.
    search::Einbettrest einbettrest{};
    // The folder list of a pass that gave way to a holder of the core, for the round that
    // goes on right after it (no new listing, counts or folder rows); none otherwise.
    std::optional<std::vector<core::Folder>> abgabeliste{};
    // Copies the log a pass leaves after its answer, on a connection of its own; its end waits
    // for a copy under way.
    std::unique_ptr<store::Logkopierer> logkopie{};
};

struct Kern {
    // The account the core was opened with; empty while no mailbox is
    // connected, and then `haupt.anbieter` is `core::KeinPostfach`.
    std::string hauptkonto;
    Kontozugang haupt;
    // Shared mailboxes in their order: id and access.
    std::vector<std::pair<std::string, Kontozugang>> geteilte_postfaecher;
    search::Suchindex index;
    // The embedding endpoint; none: texts get their local word-hash vector.
    std::shared_ptr<agent::EinbettPlatz> einbettung;
    // Set when the core is opened and when the embedding settings change; the
    // sync pass clears it after a pass whose main account succeeded.
    bool einbettung_nachholen = true;
    // Set by a pass that left a folder's change feed unfinished (its page
    // requests or its mailbox's time were used up), cleared by one that did not.
    bool abgleich_offen = false;
    // Messages that looks handed to a pass stored in folders they left unfinished: they
    // count as brought by the pass, so that one more pass goes on with those folders.
    std::uint64_t blicke_gebracht = 0;
    // Set by a pass that ended between two transactions of a folder's step
    // because a holder waited for the core; the caller lets the core go and
    // runs the pass again, which goes on from what the store holds.
    bool abgleich_abgegeben = false;
    // Queue entries the embedding drain embedded since a sync pass last answered.
    std::uint64_t eingebettet_seit_abgleich = 0;
    // When (steady clock) a pass last committed the index; a round that gives way commits
    // only once `kIndexcommitAbstand` has passed since, the pass's end always.
    std::optional<std::chrono::steady_clock::time_point> index_commit_zuletzt{};
    // Documents the index drain built since its last commit.
    std::size_t index_ohne_commit = 0;
    // The index's count of lost writes the drain has made up for.
    std::uint64_t index_verluste_gesehen = 0;
    // Since when (Unix ms) vectors wait in memory for their save; none when all are saved.
    std::optional<std::int64_t> vektoren_ungesichert_seit{};
    // The sentence of a stored main account that could not be connected at opening (its
    // sign-in gone from the keyring, say): every pass fails with it, as with a failing main
    // account, instead of answering as if no mailbox were stored.
    std::optional<std::string> hauptkonto_ausfall{};
    // One sentence for each further account or shared mailbox that could not be connected at
    // opening; a pass names the first in `teilFehler`, as it names a failing shared mailbox.
    std::vector<std::string> nicht_angebunden{};
    // The shared mailboxes whose part of the last pass failed, with why: the pass gets through
    // without them, and whether one may get through later decides whether it is tried again.
    std::vector<std::pair<std::string, AppError>> postfachfehler{};
};

// A core without a mailbox: the placeholder provider and an empty account id.
[[nodiscard]] Kontozugang kontozugang_ohne_postfach(store::Store speicher);

// The given account trimmed of Unicode white space when that leaves
// something, else `standard`; always a new text.
[[nodiscard]] std::string konto_oder_standard(std::optional<std::string_view> konto,
                                              std::string_view standard);

// The account text of the operations that take the given text unchanged and
// fall back to the main account only when none is given.
[[nodiscard]] std::string konto_oder_haupt(const Kern& kern, std::optional<std::string_view> konto);

// The provider of the chosen account (trimmed, else the main account): the
// main account when the id equals `hauptkonto` byte for byte, else the first
// shared mailbox with that id; otherwise Ablage "{} ist hier nicht angebunden.".
[[nodiscard]] AppResult<core::Backend*> backend_fuer_konto(Kern& kern,
                                                           std::optional<std::string_view> konto);

[[nodiscard]] AppResult<core::Faehigkeiten> faehigkeiten_fuer_konto(
    Kern& kern, std::optional<std::string_view> konto);
// False also when the account is not connected.
[[nodiscard]] bool konto_kann_abwesenheit(Kern& kern, std::optional<std::string_view> konto);
[[nodiscard]] AppResult<bool> konto_kann_ordner_aendern(Kern& kern,
                                                        std::optional<std::string_view> konto);

// The access of exactly this account id (no trimming, no case folding): the
// main account when it equals `hauptkonto`, else the first shared mailbox
// with that id; none when neither.
[[nodiscard]] Kontozugang* zugang_genau(Kern& kern, std::string_view konto);

// The sync engine's view of one account for one run.
[[nodiscard]] sync::Kontext sync_kontext(std::string_view konto, Kontozugang& zugang,
                                         sync::Laufgrenze grenze = {});

// The refusal of a shared mailbox in a core without data directory.
inline constexpr std::string_view geteilte_ohne_ablage_text =
    "Freigegebene Postfächer brauchen eine Ablage auf der Platte.";

}  // namespace kelvo::app
