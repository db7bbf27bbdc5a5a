/*
 * Carries a conversation and named events between the main window and the persona window, and
 * opens, raises and closes windows through the host held in `App`. `WindowState` keeps one
 * hand-over slot and one event list for each of the two sides, and its methods take the same lock.
 * The open and dock commands first check the calling window, the payload and the host, and only
 * then store the hand-over that the other page picks up. Errors travel back as German text for the
 * interface.
 */
#include "shell/kel_window.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kelvo::shell {

namespace {

// Returns the bare `unexpected`, so one helper serves `WindowState` methods with different value
// types.
std::unexpected<std::string> vergiftet() {
    return std::unexpected(std::string(kUebergabeNichtVerfuegbar));
}

// Tests a drafts key for a signed decimal 64-bit number: "42" and "-3" pass, while "", "+4" and "
// 4" do not, because `from_chars` takes neither a plus sign nor leading blanks.
bool ist_konversationsnummer(std::string_view s) {
    if (s.empty()) return false;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
    // Both conditions are needed: "4x" parses without an error but stops at the x, and
    // 9223372036854775808 is read to its end but reports an overflow.
    return fehler == std::errc() && ende == s.data() + s.size();
}

// The host may be null, so callers test the pointer and answer with `kein_host` before using it.
platform::Fensterhost* host_von(const App& app) { return app.fenster; }

std::unexpected<std::string> kein_host() {
    return std::unexpected(std::string("Die Fenster stehen nicht bereit."));
}

}  // namespace

std::expected<std::uint64_t, std::string> WindowState::uebergabe_ablegen(std::string_view ziel,
                                                                         ChatTransfer payload) {
    auto z = daten_.sperren();
    if (!z) return vergiftet();
    auto& d = **z;
    // One counter serves both slots: after hand-over 1 to the persona window, the first one to the
    // main window gets 2. It is raised under the lock, so two callers cannot draw the same number.
    const auto nummer = ++d.last_transfer_id;
    auto& slot = ziel == kHauptfenster ? d.main_transfer : d.chat_transfer;
    slot = TransferEintrag{nummer, std::move(payload)};
    return nummer;
}

// Returns a copy and leaves the slot filled, so a page can ask again until it acknowledges. An
// empty optional means that nothing waits; an error means that the lock was refused.
std::expected<std::optional<TransferEintrag>, std::string> WindowState::uebergabe_ansehen(
    std::string_view label) {
    auto z = daten_.sperren();
    if (!z) return vergiftet();
    return label == kHauptfenster ? (**z).main_transfer : (**z).chat_transfer;
}

// Acknowledging an empty slot or an outdated number succeeds and changes nothing, so a page may
// repeat the call.
std::expected<void, std::string> WindowState::uebergabe_bestaetigen(std::string_view label,
                                                                    std::uint64_t nummer) {
    auto z = daten_.sperren();
    if (!z) return vergiftet();
    auto& slot = label == kHauptfenster ? (**z).main_transfer : (**z).chat_transfer;
    // A newer hand-over survives the acknowledgement of an older one.
    if (slot && slot->id == nummer) slot.reset();
    return {};
}

std::expected<void, std::string> WindowState::ereignis_anhaengen(std::string_view ziel,
                                                                 WindowRequest ereignis) {
    auto z = daten_.sperren();
    if (!z) return vergiftet();
    (ziel == kHauptfenster ? (**z).main_events : (**z).chat_events).push_back(std::move(ereignis));
    return {};
}

std::expected<std::vector<WindowRequest>, std::string> WindowState::ereignisse_nehmen(
    std::string_view label) {
    auto z = daten_.sperren();
    if (!z) return vergiftet();
    auto& liste = label == kHauptfenster ? (**z).main_events : (**z).chat_events;
    // Takes the list and leaves an empty one in a single step under the lock, so an event appended
    // by another thread falls either into this answer or into the next.
    return std::exchange(liste, {});
}

std::expected<void, std::string> uebergabe_pruefen(const ChatTransfer& payload) {
    const auto abgelehnt = [] {
        return std::unexpected(
            std::string("Das Gespräch konnte nicht an das andere Fenster übergeben werden."));
    };
    if (payload.conversationId <= 0 || !payload.textFiles.is_object()) return abgelehnt();
    // Must come before the loop: `items()` also walks a list and uses the index as key, so `["x"]`
    // would pass as a draft of conversation 0.
    if (!payload.drafts.is_object()) return abgelehnt();
    for (const auto& [schluessel, wert] : payload.drafts.items()) {
        if (!ist_konversationsnummer(schluessel) || !wert.is_string()) return abgelehnt();
    }
    return {};
}

// The label ties the window to the commands: `kel_window_open` looks for it before building a
// window, and `kel_window_dock` demands it of its caller.
platform::FensterAngaben personafenster() {
    platform::FensterAngaben a;
    a.label = std::string(kPersonafenster);
    a.seite = "index.html?fenster=kel";
    a.titel = "Kel – Fenra Kelvo";
    a.breite = 720;
    a.hoehe = 900;
    a.min_breite = 420;
    a.min_hoehe = 560;
    return a;
}

std::expected<void, std::string> fenster_heben(platform::Fensterhost& host,
                                               std::string_view label) {
    if (auto r = host.wiederherstellen(label); !r) return r;
    if (auto r = host.zeigen(label); !r) return r;
    return host.fokussieren(label);
}

std::expected<void, std::string> kel_window_open(App app, platform::Fenster fenster,
                                                 Zustand<WindowState> zustand,
                                                 ChatTransfer payload) {
    // The checks come before anything is stored or raised, so a refused call leaves both the
    // waiting hand-over and the windows as they were.
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    if (auto r = uebergabe_pruefen(payload); !r) return r;
    auto* host = host_von(app);
    if (!host) return kein_host();
    // An open persona window keeps the conversation it shows.
    if (host->gibt_es(kPersonafenster)) return fenster_heben(*host, kPersonafenster);
    // Stored before the window exists, so that its first poll finds it.
    if (auto r = zustand->uebergabe_ablegen(kPersonafenster, std::move(payload)); !r)
        return std::unexpected(std::move(r.error()));
    // When building fails, the hand-over stays in its slot; a later attempt replaces it under a
    // new number.
    return host->oeffnen(personafenster());
}

std::expected<void, std::string> kel_window_dock(App app, platform::Fenster fenster,
                                                 Zustand<WindowState> zustand,
                                                 ChatTransfer payload) {
    if (fenster.label != kPersonafenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    if (auto r = uebergabe_pruefen(payload); !r) return r;
    auto* host = host_von(app);
    if (!host) return kein_host();
    // Docking does not create a main window. Without one it ends here, before the state changes
    // and while the persona window still stands.
    if (!host->gibt_es(kHauptfenster))
        return std::unexpected(std::string("Kelvo-Hauptfenster nicht verfügbar."));
    // Raise, store, destroy: the calling window goes last, so a failure in the first two steps
    // leaves the user the page that still shows the conversation.
    if (auto r = fenster_heben(*host, kHauptfenster); !r) return r;
    if (auto r = zustand->uebergabe_ablegen(kHauptfenster, std::move(payload)); !r)
        return std::unexpected(std::move(r.error()));
    // Destroyed, not closed: no close request, so the close handling stays out.
    return host->zerstoeren(fenster.label);
}

std::expected<void, std::string> fenster_schliessen(App app, platform::Fenster fenster) {
    // Closing the main window through this command does nothing and counts as success, even
    // without a host.
    if (fenster.label == kHauptfenster) return {};
    auto* host = host_von(app);
    if (!host) return kein_host();
    if (auto r = host->schliessen(fenster.label); !r)
        return std::unexpected("Das Fenster liess sich nicht schliessen: " + r.error());
    return {};
}

std::expected<void, std::string> fenster_oeffnen(App app, std::string pfad, std::string titel,
                                                 std::string art) {
    // The comparison is exact, so "Mail" is refused. As the kind begins the label, a window opened
    // here cannot take the label "main" or "kel-chat".
    if (art != "mail" && art != "notizen" && art != "verfassen" && art != "bearbeiten")
        return std::unexpected(fmt::format("Unbekannte Fensterart „{}“.", art));
    if (!pfad.starts_with("index.html"))
        return std::unexpected(std::string("Ein eigenes Fenster zeigt nur eigene Seiten."));
    auto* host = host_von(app);
    if (!host) return kein_host();

    // Shared by all kinds and calls of the process: with process id 4711, a mail window and then a
    // notes window get "mail-4711-0" and "notizen-4711-1". A failed opening uses up its number
    // too.
    static std::atomic<std::uint64_t> zaehler{0};
    platform::FensterAngaben a;
    a.label = fmt::format("{}-{}-{}", art, ::getpid(), zaehler++);
    a.seite = std::move(pfad);
    // A title of only blanks would leave the window unnamed in the task bar.
    const auto getrimmt = core::utf8::trimmen(titel);
    a.titel = getrimmt.empty() ? std::string("Fenra Kelvo") : std::string(getrimmt);
    const bool editor = art == "bearbeiten";
    a.breite = editor ? 1280 : 1080;
    a.hoehe = editor ? 860 : 780;
    a.min_breite = 560;
    a.min_hoehe = 420;
    if (auto r = host->oeffnen(a); !r)
        return std::unexpected("Das Fenster liess sich nicht öffnen: " + r.error());
    return {};
}

}  // namespace kelvo::shell
