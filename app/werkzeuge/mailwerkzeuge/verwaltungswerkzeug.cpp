// The entry of the twenty-two administration tools, the common account check and the mail
// list page. They work on the local store alone; no provider is asked.

#include <algorithm>
#include <array>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/ordner_sicht.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/json.hpp"
#include "core/versuch.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

using nlohmann::json;

using Koerper = Mailwerkzeugantwort (*)(store::Store&, const json&, std::int64_t);

struct Verwaltungswerkzeug {
    std::string_view name;
    Koerper koerper;
};

template <Mailwerkzeugantwort (*F)(store::Store&, const json&)>
Mailwerkzeugantwort ohne_zeit(store::Store& s, const json& a, std::int64_t) {
    return F(s, a);
}

constexpr std::array<Verwaltungswerkzeug, 22> werkzeuge{{
    {"mail.list_page", ohne_zeit<mailseite_werkzeug>},
    {"mail.list_outbox", ohne_zeit<postausgang_auflisten_werkzeug>},
    {"mail.retry_outbox", [](store::Store& s, const json& a,
                             std::int64_t) { return ausgangsauftrag_werkzeug(s, a, true); }},
    {"mail.discard_draft", entwurf_verwerfen_werkzeug},
    {"mail.discard_outbox", [](store::Store& s, const json& a,
                               std::int64_t) { return ausgangsauftrag_werkzeug(s, a, false); }},
    {"mail.get_preferences", ohne_zeit<einstellungen_lesen_werkzeug>},
    {"mail.set_preferences", einstellungen_setzen_werkzeug},
    {"mail.list_signatures", ohne_zeit<signaturen_auflisten_werkzeug>},
    {"mail.save_signatures", ohne_zeit<signaturen_speichern_werkzeug>},
    {"mail.set_folder_order", ohne_zeit<mailordner_reihenfolge_werkzeug>},
    {"mail.set_answer_status", antwortstatus_werkzeug},
    {"mail.get_sender_profile",
     [](store::Store& s, const json&, std::int64_t) { return absenderprofil_lesen_werkzeug(s); }},
    {"mail.set_sender_profile", ohne_zeit<absenderprofil_setzen_werkzeug>},
    {"office.set_folder_order", ohne_zeit<pimordner_reihenfolge_werkzeug>},
    {"mail.set_favorite_order", ohne_zeit<favoriten_reihenfolge_werkzeug>},
    {"mail.set_category_color", ohne_zeit<kategoriefarbe_setzen_werkzeug>},
    {"mail.set_folder_favorite", ohne_zeit<ordner_favorit_werkzeug>},
    {"office.set_calendar_color", ohne_zeit<kalenderfarbe_setzen_werkzeug>},
    {"mail.list_category_colors",
     [](store::Store& s, const json&, std::int64_t) {
         return kategoriefarben_auflisten_werkzeug(s);
     }},
    {"mail.cancel_pending_change",
     [](store::Store& s, const json& a, std::int64_t) {
         return ausgangsauftrag_werkzeug(s, a, false);
     }},
    {"mail.delete_category_color", ohne_zeit<kategoriefarbe_entfernen_werkzeug>},
    {"office.list_calendar_colors",
     [](store::Store& s, const json&, std::int64_t) {
         return kalenderfarben_auflisten_werkzeug(s);
     }},
}};

constexpr std::uint64_t seitenposition_max = 4'294'967'295;

}  // namespace

Werkzeugergebnis<json> verwaltungswerkzeug_ausfuehren(Betrieb&, const Aufrufer&,
                                                      store::Store& store, std::string_view name,
                                                      const json& argumente,
                                                      std::int64_t jetzt_ms) {
    json kopie = argumente;
    KELVO_SCHRITT(list_page_ordner_normalisieren(name, kopie));
    for (const auto& w : werkzeuge)
        if (w.name == name) return w.koerper(store, kopie, jetzt_ms);
    return meldung(std::string(unbekanntes_mailwerkzeug_text));
}

Werkzeugergebnis<void> list_page_ordner_normalisieren(std::string_view name, json& argumente) {
    if (name != "mail.list_page" || !argumente.is_object()) return {};
    auto ordner = argumente.find("ordner");
    if (ordner == argumente.end()) return {};
    if (auto folder = argumente.find("folder");
        folder != argumente.end() && !core::json::gleich(*folder, *ordner))
        return meldung(
            "folder und ordner bezeichnen verschiedene Ordner. Verwende genau eine geprüfte "
            "Ordnerkennung im Feld folder.");
    json wert = std::move(*ordner);
    argumente.erase("ordner");
    argumente["folder"] = std::move(wert);
    return {};
}

Werkzeugergebnis<void> postfach_eingerichtet_pruefen(store::Store& store, std::string_view konto) {
    KELVO_VERSUCH(auto konten, konten_mit_hauptkonto_auflisten(store));
    for (const auto& k : konten)
        if (k.adresse == konto) return {};
    return meldung("Dieses Postfach ist nicht eingerichtet.");
}

Mailwerkzeugantwort mailseite_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto konto, pflichtargument_text(a, "konto"));
    KELVO_VERSUCH(auto ordner, pflichtargument_text(a, "folder"));
    KELVO_VERSUCH(auto liste, konto_ordner_laden(konto, s));
    bool gefunden = false;
    for (const auto& o : liste) gefunden = gefunden || o.id == ordner;
    if (!gefunden) return meldung("Der Ordner gehört nicht zum gewählten Postfach.");
    std::uint32_t offset = 0;
    if (auto n = nichtnegative_zahl(a, "offset")) {
        if (*n > seitenposition_max) return meldung("Ungültige Seitenposition.");
        offset = static_cast<std::uint32_t>(*n);
    }
    std::uint32_t limit = 50;
    if (auto n = nichtnegative_zahl(a, "limit"))
        limit = *n == 0 ? 1 : static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, 100));
    KELVO_VERSUCH(auto seite, ordner_mails_seite(s, konto, ordner, offset, limit));
    const std::uint64_t weiter = std::uint64_t{offset} + seite.messages.size();
    const bool mehr = weiter < seite.total;
    json zeilen = json::array();
    for (const auto& z : seite.messages) zeilen.push_back(core::json::to_value(z));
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
