// The entry of the twenty-two administration tools, the common account check and the mail
// list page. They work on the local store alone; no provider is asked.

#include <algorithm>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

// Equals 2^32 - 1, the top of std::uint32_t, so an offset that passes the check in
// mailseite_werkzeug can be narrowed to 32 bits without losing a digit.
constexpr std::uint64_t seitenposition_max = 4'294'967'295;

namespace j = core::json;

// A page of a folder: `offset` a non-negative integer up to the largest position, `limit`
// one to 100 (50 when not given as a non-negative integer).
struct Mailseite {
    std::string konto;
    std::string folder;
    // Read as 64 bits on purpose: 4294967296 arrives whole and can be refused by name, where a
    // 32-bit field could not hold it. Empty means the caller gave no usable offset, and the page
    // then starts at 0.
    std::optional<std::uint64_t> offset;
    std::uint32_t limit = 50;
    // The two fields marked pflichtfeld turn a blank or absent value into a refusal, while a bad
    // `limit` never refuses the call: the tests expect 0 to become 1, 500 to become 100 and the
    // text "5" to fall back to 50.
    static constexpr auto json_fields() {
        using A = Mailseite;
        return j::record("Mailseite", j::field("konto", &A::konto, pflichtfeld),
                         j::field("folder", &A::folder, pflichtfeld),
                         j::field("offset", &A::offset),
                         j::field("limit", &A::limit, grenze_1_bis_100))
            .lenient();
    }
};

}  // namespace

// The _eintrag functions down to office_list_calendar_colors_eintrag share one signature so that a
// tool card can hold each of them as a plain function pointer in `lokal`. A parameter without a
// name is one the tool has no use for; keep it in the list, or the pointer type no longer matches.
Mailwerkzeugantwort mail_list_page_eintrag(store::Store& s, const json& a, std::int64_t) {
    return mailseite_werkzeug(s, a);
}

Mailwerkzeugantwort mail_list_outbox_eintrag(store::Store& s, const json& a, std::int64_t) {
    return postausgang_auflisten_werkzeug(s, a);
}

// Retry and discard run through the same function, and the last argument alone decides: true
// queues the order for another attempt, false drops it. Swapping the flag would turn a retry into
// a deletion.
Mailwerkzeugantwort mail_retry_outbox_eintrag(store::Store& s, const json& a, std::int64_t) {
    return ausgangsauftrag_werkzeug(s, a, true);
}

// One of the few entries that hand on the time of the call; it comes from the caller and not from
// a clock read here, so a test can fix it.
Mailwerkzeugantwort mail_discard_draft_eintrag(store::Store& s, const json& a,
                                               std::int64_t jetzt_ms) {
    return entwurf_verwerfen_werkzeug(s, a, jetzt_ms);
}

Mailwerkzeugantwort mail_discard_outbox_eintrag(store::Store& s, const json& a, std::int64_t) {
    return ausgangsauftrag_werkzeug(s, a, false);
}

Mailwerkzeugantwort mail_get_preferences_eintrag(store::Store& s, const json& a, std::int64_t) {
    return einstellungen_lesen_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_preferences_eintrag(store::Store& s, const json& a,
                                                 std::int64_t jetzt_ms) {
    return einstellungen_setzen_werkzeug(s, a, jetzt_ms);
}

Mailwerkzeugantwort mail_list_signatures_eintrag(store::Store& s, const json& a, std::int64_t) {
    return signaturen_auflisten_werkzeug(s, a);
}

Mailwerkzeugantwort mail_save_signatures_eintrag(store::Store& s, const json& a, std::int64_t) {
    return signaturen_speichern_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_folder_order_eintrag(store::Store& s, const json& a, std::int64_t) {
    return mailordner_reihenfolge_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_answer_status_eintrag(store::Store& s, const json& a,
                                                   std::int64_t jetzt_ms) {
    return antwortstatus_werkzeug(s, a, jetzt_ms);
}

// The arguments are not passed on, so a `konto` in the call has no influence: there is one sender
// profile for the whole store.
Mailwerkzeugantwort mail_get_sender_profile_eintrag(store::Store& s, const json&, std::int64_t) {
    return absenderprofil_lesen_werkzeug(s);
}

Mailwerkzeugantwort mail_set_sender_profile_eintrag(store::Store& s, const json& a, std::int64_t) {
    return absenderprofil_setzen_werkzeug(s, a);
}

Mailwerkzeugantwort office_set_folder_order_eintrag(store::Store& s, const json& a, std::int64_t) {
    return pimordner_reihenfolge_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_favorite_order_eintrag(store::Store& s, const json& a, std::int64_t) {
    return favoriten_reihenfolge_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_category_color_eintrag(store::Store& s, const json& a, std::int64_t) {
    return kategoriefarbe_setzen_werkzeug(s, a);
}

Mailwerkzeugantwort mail_set_folder_favorite_eintrag(store::Store& s, const json& a, std::int64_t) {
    return ordner_favorit_werkzeug(s, a);
}

Mailwerkzeugantwort office_set_calendar_color_eintrag(store::Store& s, const json& a,
                                                      std::int64_t) {
    return kalenderfarbe_setzen_werkzeug(s, a);
}

Mailwerkzeugantwort mail_list_category_colors_eintrag(store::Store& s, const json&, std::int64_t) {
    return kategoriefarben_auflisten_werkzeug(s);
}

// Makes the same call as mail_discard_outbox_eintrag, so a change to the discard path changes both
// tools.
Mailwerkzeugantwort mail_cancel_pending_change_eintrag(store::Store& s, const json& a,
                                                       std::int64_t) {
    return ausgangsauftrag_werkzeug(s, a, false);
}

Mailwerkzeugantwort mail_delete_category_color_eintrag(store::Store& s, const json& a,
                                                       std::int64_t) {
    return kategoriefarbe_entfernen_werkzeug(s, a);
}

Mailwerkzeugantwort office_list_calendar_colors_eintrag(store::Store& s, const json&,
                                                        std::int64_t) {
    return kalenderfarben_auflisten_werkzeug(s);
}

// Runs a tool in three steps: rename the folder argument, find the card by name, call the card's
// `lokal`. An unknown name passes the first step untouched and is refused at the second. A card
// that exists but has no `lokal` gets the same refusal, so tools belonging to another entry cannot
// be run through this one.
Werkzeugergebnis<json> verwaltungswerkzeug_ausfuehren(Betrieb&, const Aufrufer&,
                                                      store::Store& store, std::string_view name,
                                                      const json& argumente,
                                                      std::int64_t jetzt_ms) {
    // The arguments come in as const, and the folder step renames a key, so it works on a copy
    // that the tool then receives.
    json kopie = argumente;
    KELVO_SCHRITT(list_page_ordner_normalisieren(name, kopie));
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr || karte->lokal == nullptr)
        return meldung(std::string(unbekanntes_mailwerkzeug_text));
    return karte->lokal(store, kopie, jetzt_ms);
}

// Accepts `ordner` as a second spelling of `folder`, but only for cards that set
// ordner_als_folder. {"ordner":"X"} becomes {"folder":"X"}; with both keys equal only `folder` is
// left; with different values the call is refused and the object stays as it was. An unknown tool
// or arguments that are no object count as success, because judging them is left to the later
// steps.
Werkzeugergebnis<void> list_page_ordner_normalisieren(std::string_view name, json& argumente) {
    const auto* karte = kern_werkzeugdefinition_finden(name);
    if (karte == nullptr || !karte->ordner_als_folder || !argumente.is_object()) return {};
    auto ordner = argumente.find("ordner");
    if (ordner == argumente.end()) return {};
    // Guessing which of two different folders was meant could show the wrong mails, so a conflict
    // is an error. The comparison is on JSON values, so numbers count too: 1 and 1.5 differ.
    if (auto folder = argumente.find("folder");
        folder != argumente.end() && !core::json::gleich(*folder, *ordner))
        return meldung(
            "folder und ordner bezeichnen verschiedene Ordner. Verwende genau eine geprüfte "
            "Ordnerkennung im Feld folder.");
    // The value is moved out before the erase, since erasing the key ends the life of the value
    // and of the iterator `ordner`.
    json wert = std::move(*ordner);
    argumente.erase("ordner");
    argumente["folder"] = std::move(wert);
    return {};
}

// Succeeds when an account has exactly this address. The comparison neither trims nor folds case,
// so " a " does not match "a". A failure to list the accounts is returned as its own error and not
// as an unknown mailbox.
Werkzeugergebnis<void> postfach_eingerichtet_pruefen(store::Store& store, std::string_view konto) {
    KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_auflisten(store));
    for (const auto& k : konten)
        if (k.adresse == konto) return {};
    return meldung("Dieses Postfach ist nicht eingerichtet.");
}

// The checks run from cheap to costly: argument shape, folder ownership, position, and only then
// the page is read. The folder check therefore answers first when both folder and offset are bad.
Mailwerkzeugantwort mailseite_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto wahl, argumente_lesen<Mailseite>(a));
    const std::string& konto = wahl.konto;
    const std::string& ordner = wahl.folder;
    KELVO_VERSUCH(auto liste, konto_ordner_laden(konto, s));
    // The folder must be in this account's own list. Without this a folder id of another account
    // would reach the page query and look like an empty folder, not like a mistake.
    bool gefunden = false;
    for (const auto& o : liste) gefunden = gefunden || o.id == ordner;
    if (!gefunden) return meldung("Der Ordner gehört nicht zum gewählten Postfach.");
    std::uint32_t offset = 0;
    if (wahl.offset) {
        if (*wahl.offset > seitenposition_max) return meldung("Ungültige Seitenposition.");
        offset = static_cast<std::uint32_t>(*wahl.offset);
    }
    const std::uint32_t limit = wahl.limit;
    KELVO_VERSUCH(auto seite, ordner_mails_seite(s, konto, ordner, offset, limit));
    // Added in 64 bits, because an offset of 4294967295 plus any row would wrap to a small number
    // in 32 bits and point back to the start. With 120 mails and limit 100, offset 19 gives 119,
    // which is below 120, so there is more; offset 20 gives 120 and the list ends.
    const std::uint64_t weiter = std::uint64_t{offset} + seite.messages.size();
    const bool mehr = weiter < seite.total;
    json zeilen = json::array();
    for (const auto& z : seite.messages) zeilen.push_back(core::json::to_value(z));
    // `nextOffset` is null exactly when `hasMore` is false, so a caller may test either one. The
    // count of rows actually returned drives both, not the limit asked for.
    return json{{"account", konto},
                {"folder", ordner},
                {"messages", std::move(zeilen)},
                {"total", seite.total},
                {"nextOffset", mehr ? json(weiter) : json(nullptr)},
                {"hasMore", mehr},
                {"hint",
                 "Lokaler Bestand. Nach Verschieben/Löschen Offset nicht unverändert "
                 "weiterverwenden; IDs vor Änderungen sichern und verbleibende Liste neu laden."}};
}

}  // namespace kelvo::app::werkzeugruf
