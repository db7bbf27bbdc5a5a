#pragma once

// The mail synchronisation pass over every connected mailbox: the main
// account first, then each shared mailbox in the core's order. Per mailbox:
// the provider's folder list, every folder's sync step, the search index,
// retention, the embedding queue, the outbox and the refresh of the folders
// the outbox touched. A failing shared mailbox is reported once in
// `teilFehler` and the pass goes on; a failing main account fails the pass.
// Accounts the core could not connect when it was opened count the same way:
// a main account fails every pass, a further one is named in `teilFehler`.
//
// The caller holds the core lock for the whole pass. So that one slow
// mailbox cannot keep it forever, each mailbox's folder phase, and then its
// outbox, get a time budget: when it is used up the remaining work stays
// where the next pass takes it up (state tokens, baselines, pending orders).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_status.hpp"

namespace kelvo::app {

// Receives the live progress; called on the pass's own thread, before each
// folder and once after the last. It must not take the core lock.
using Fortschrittsmelder = std::function<void(const SyncFortschrittDto&)>;

// Receives a sentence for the user; the caller puts it into the notice slot.
using Hinweismelder = std::function<void(std::string)>;

struct Abgleichgrenzen {
    std::stop_token stop;
    // For the folder phase of one mailbox, and again for its outbox.
    std::chrono::milliseconds je_postfach{std::chrono::minutes(4)};
    // Told when a mailbox's budget ran out before all its folders were
    // synchronised (not when the pass was stopped), and when the provider
    // ended a folder's step early, or brought messages it could store only as
    // their raw text.
    Hinweismelder hinweisen;
    // Told, where `hinweisen` is not, that a single folder's step (a watcher's look) stored
    // messages it could keep only as their raw text: whoever stores such a mail says it once.
    Hinweismelder unlesbar_melden{};
    // Called under the pass's hold between folder steps and between the pieces
    // of a folder's closing work after its listing (see `Zwischenblicke`), and
    // where `abgeben` ended a step or `blick_wartet` let a look in (`im_schritt` true).
    std::function<void(bool im_schritt)> zwischendurch{};
    // Asked under the pass's hold after each stapel of a folder's step (the
    // pages written after one fetch of their mail):
    // true ends the step there, its state stored. The pass then calls
    // `zwischendurch`; when `kern_wartet` says so it ends, marked in
    // `Kern::abgleich_abgegeben`, for its caller to let the core go and run it
    // again; else the step goes on from where it stopped.
    std::function<bool()> abgeben{};
    std::function<bool()> kern_wartet{};
    // Asked under the pass's hold between the transactions of a folder's step
    // and while it waits for the mail of its next pages: true when a look
    // handed in waits. The step lets it in there through `zwischendurch(true)`
    // and goes on, instead of ending for it.
    std::function<bool()> blick_wartet{};
    // Told under the pass's hold before each step of a folder of the mailbox `konto`.
    std::function<void(std::string_view konto, std::string_view ordner)> schritt_beginnt{};
    // Page requests of one folder in this pass, its steps together; none: no bound but the
    // budget.
    std::optional<std::uint32_t> seiten_je_ordner;
    // Page requests of one step where `seiten_je_ordner` sets none; none: the sync engine's
    // own cap. A step that ends there is followed by the folder's next one.
    std::optional<std::uint32_t> seiten_je_schritt;
    // A single folder's step inside a pass's hold (`einzelordner_abgleichen`): its mail is
    // searchable once stored, its documents and the embedding are left to the drain that
    // follows the pass, so that the look holds up neither the pass nor the look after it.
    bool dem_nachlauf_lassen = false;
    // A pass that gives way keeps its folder list for the round its caller runs right after it.
    bool liste_behalten = false;
};

inline constexpr std::string_view abgleich_unvollstaendig_text =
    "Nicht alle Ordner wurden abgeglichen; der Abgleich wird beim nächsten Durchlauf fortgesetzt.";

// The notice of a folder step that brought `anzahl` messages it could store
// only as their raw text.
[[nodiscard]] std::string unlesbar_text(std::uint64_t anzahl, std::string_view ordner);
// A folder as the folder list names it: a special folder by its German name ("Posteingang").
[[nodiscard]] std::string ordner_im_hinweis(const core::Folder& ordner);

// Page requests of a look carried out inside a pass's folder step: the new
// mail of a watched folder, which its first page hands out ahead of the rest,
// left to the pass. Every page costs the server a look at the whole folder,
// and the next look handed in waits for this one.
inline constexpr std::uint32_t blickseiten_im_schritt = 1;
// Page requests of the watcher's own look, outside a pass: it looks again at
// once when it left the folder unfinished.
inline constexpr std::uint32_t blickseiten_allein = 2;

// Adds the counters of a pass that gave way to those of the pass after it;
// the first notice stays.
void syncergebnis_addieren(SyncErgebnisDto& summe, const SyncErgebnisDto& teil);

// Newest messages counted per folder when the provider reports no totals.
inline constexpr std::uint32_t zaehl_nachrichten_max = 100'000;
inline constexpr std::uint32_t nachholen_max = 10'000;
inline constexpr std::uint32_t einbett_stapel = 64;
// Saved queue rows the drain deletes per hold of the core.
inline constexpr std::size_t geloescht_je_halt = 500;
inline constexpr std::uint32_t postausgang_je_lauf = 50;
inline constexpr std::uint32_t haengt_ab_versuchen = 5;

// The counters of one mailbox (its `teilFehler` the first notice of a folder
// step that ended early, its stuck figure 0).
[[nodiscard]] AppResult<SyncErgebnisDto> postfach_abgleichen(std::string_view konto,
                                                             Kontozugang& zugang, Kern& kern,
                                                             std::string_view praefix,
                                                             const Fortschrittsmelder& melden,
                                                             std::int64_t jetzt, bool nachholen,
                                                             const Abgleichgrenzen& grenzen = {});

// A pass fills the embedding queues but leaves them to the drain below; its
// `embedded` is what the drain embedded since the previous pass answered.
// With `vektorsicherung` the pass's vector save is prepared there, for the
// caller to carry out once it has let go of the core, before it takes the
// core again; the drain's next step lets go of the rows it saved. Without it
// the save runs in place.
[[nodiscard]] AppResult<SyncErgebnisDto> postfaecher_abgleichen(
    Kern& kern, const Fortschrittsmelder& melden, std::int64_t jetzt,
    const Abgleichgrenzen& grenzen = {}, search::Indexschreibung* vektorsicherung = nullptr);

// Whether a pass left a feed unfinished and brought something (itself or through the looks
// handed to it), or gave way to a holder of the core, so that one more pass goes on with it.
[[nodiscard]] bool weiter_abgleichen(const Kern& kern, const AppResult<SyncErgebnisDto>& ergebnis);

// The embedding drain's step: one batch of each mailbox's queue, the main
// mailbox first, or a piece of the rows a save left to delete. `weiter` while
// a queue has entries left and this step embedded something (a model that
// fails leaves the rest to the next pass), while saved rows are left, or with
// the last save. The save it leaves is due at 5,000 pending changes, 30 s
// after the first, and when the backlog is through (`durch`); its rows go
// from the next step on.
// `weg`: where the batches are embedded; `ohne_kern` hands them out in
// `einbetten` when an endpoint is set; without one it makes the local vectors
// in place and stores them, giving way as `einbettungen_ablegen` does, the
// rest handed out in `einbetten` for the next step to store first; `keiner`
// takes none (after the endpoint failed). The deleting of saved rows gives
// way to `abgeben` after its first piece.
enum class Einbettweg { hier, ohne_kern, keiner };
[[nodiscard]] AppResult<Nachlaufschritt> einbettung_schritt(
    Kern& kern, std::int64_t jetzt, Einbettweg weg = Einbettweg::hier,
    const std::function<bool()>& abgeben = {});

// Stores the vectors of batches embedded without the core, first in the next
// step, after letting go of the rows of a save that ran since (as
// `ohne_kern_gesicherte_freigeben`); a changed endpoint drops them for the
// queue to take again. When
// `abgeben` answers true after a vector was stored (a command waits for the
// core), it stops there and leaves the rest in `auftrag` (`offen()`), for a
// later call. Answers false when the endpoint failed every batch (the drain
// then takes no more).
[[nodiscard]] AppResult<bool> einbettungen_ablegen(Kern& kern, std::int64_t jetzt,
                                                   Einbettauftrag& auftrag,
                                                   const std::function<bool()>& abgeben = {});

// `einbettung_schritt` with its save carried out at once, whose rows then go
// in the same step: answers `weiter`, after the last save whether rows are left.
[[nodiscard]] AppResult<bool> einbettung_weiterfuehren(Kern& kern, std::int64_t jetzt);

// A failure's text for `teilFehler`: an unreachable provider's own sentence
// without the heads before it; other failures their whole text.
[[nodiscard]] std::string teilfehler_kuerzen(const AppError& fehler);
// "Freigegebenes Postfach <postfach>: <text>", as `teilFehler` names a shared mailbox's failure.
[[nodiscard]] std::string teilfehler_text(std::string_view postfach, std::string_view text);

// The remaining-time estimate: only from 20 fetched messages and 501 ms on,
// while the store holds fewer than expected.
[[nodiscard]] std::optional<std::int64_t> restzeit_schaetzen(std::uint64_t jetzt_gezaehlt,
                                                             std::uint64_t anfang_gezaehlt,
                                                             std::uint64_t erwartet,
                                                             std::int64_t vergangen_ms);

}  // namespace kelvo::app
