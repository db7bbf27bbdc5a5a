// The folder order and favourite tools. Every id they are given is checked against the
// account's folders before anything is written; no provider learns of the order.

#include <algorithm>
#include <set>
#include <utility>

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/ordner/favoriten.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/pim/kontaktlisten.hpp"
#include "app/pim/pimlisten.hpp"
#include "app/werkzeuge/mailwerkzeuge/koerper.hpp"
#include "core/versuch.hpp"
#include "store/sqlite.hpp"

namespace kelvo::app::werkzeugruf {

using nlohmann::json;

namespace {

namespace j = core::json;

struct Ordnerliste {
    std::optional<json> ids;
    static constexpr auto json_fields() {
        return j::record("Ordnerliste", j::field("ids", &Ordnerliste::ids)).lenient();
    }
};

struct Favorit {
    std::string konto;
    std::string folder;
    std::optional<bool> favorite;
    static constexpr auto json_fields() {
        return j::record("Favorit", j::field("konto", &Favorit::konto, pflichtfeld),
                         j::field("folder", &Favorit::folder, pflichtfeld),
                         j::field("favorite", &Favorit::favorite))
            .lenient();
    }
};

// Asked after the mailbox is known to be set up.
struct Ordnerart {
    std::string kind;
    static constexpr auto json_fields() {
        return j::record("Ordnerart", j::field("kind", &Ordnerart::kind, pflichtfeld)).lenient();
    }
};

constexpr std::string_view kFremd = "Die Reihenfolge enthält einen fremden Ordner.";

// A folder of the main account is keyed by its id, any other by account, U+0001 and id.
std::string favoritenschluessel(const std::optional<std::string>& haupt, std::string_view konto,
                                std::string_view ordner) {
    if (haupt && *haupt == konto) return std::string(ordner);
    return std::string(konto) + '\x01' + std::string(ordner);
}

}  // namespace

Werkzeugergebnis<std::vector<std::string>> ordnerkennungen_aus_json(const json& elemente) {
    std::vector<std::string> ids;
    for (const auto& e : elemente) {
        if (!e.is_string() || e.get_ref<const std::string&>().empty())
            return meldung("Ungültige Ordnerkennung.");
        ids.push_back(e.get<std::string>());
    }
    return ids;
}

Werkzeugergebnis<std::vector<std::string>> ordnerkennungen_lesen(const json& argumente) {
    KELVO_VERSUCH(auto liste, argumente_lesen<Ordnerliste>(argumente));
    if (!liste.ids || !liste.ids->is_array()) return meldung("Ordnerliste fehlt.");
    return ordnerkennungen_aus_json(*liste.ids);
}

bool fremder_ordner_enthalten(const std::vector<std::string>& kennungen,
                              const std::vector<OrdnerDto>& ordner) {
    return std::any_of(kennungen.begin(), kennungen.end(), [&](const std::string& id) {
        return std::none_of(ordner.begin(), ordner.end(),
                            [&](const OrdnerDto& o) { return o.id == id; });
    });
}

Mailwerkzeugantwort mailordner_reihenfolge_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto ids, ordnerkennungen_lesen(a));
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_VERSUCH(auto ordner, konto_ordner_laden(konto, s));
    if (fremder_ordner_enthalten(ids, ordner)) return meldung(std::string(kFremd));
    KELVO_SCHRITT(ordner_reihenfolge_fuer_konto_setzen(s, konto, ids));
    return json{{"saved", true}};
}

// The account's favourites move as one block to the end, in the given order; the other
// accounts' entries keep their places. Read and write are one IMMEDIATE transaction, so a
// change the settings page makes meanwhile through the reader is not lost.
Mailwerkzeugantwort favoriten_reihenfolge_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_VERSUCH(auto ids, ordnerkennungen_lesen(a));
    KELVO_VERSUCH(auto ordner, konto_ordner_laden(konto, s));
    if (fremder_ordner_enthalten(ids, ordner)) return meldung(std::string(kFremd));
    auto t = store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate);
    if (!t) return app_fehler(AppError::store(std::move(t.error())));
    KELVO_VERSUCH(auto haupt, hauptkonto_text(s));
    KELVO_VERSUCH(auto reihe, favoriten_reihe_lesen(s));
    std::set<std::string> eigene;
    for (const auto& o : ordner) eigene.insert(favoritenschluessel(haupt, konto, o.id));
    std::erase_if(reihe, [&](const std::string& e) { return eigene.contains(e); });
    for (const auto& id : ids) reihe.push_back(favoritenschluessel(haupt, konto, id));
    KELVO_SCHRITT(favoriten_reihe_schreiben(s, reihe));
    if (auto c = t->commit(); !c) return app_fehler(AppError::store(std::move(c.error())));
    return json{{"saved", true}};
}

Mailwerkzeugantwort ordner_favorit_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto f, argumente_lesen<Favorit>(a));
    const std::string& konto = f.konto;
    const std::string& ordner_id = f.folder;
    KELVO_VERSUCH(auto ordner, konto_ordner_laden(konto, s));
    if (std::none_of(ordner.begin(), ordner.end(),
                     [&](const OrdnerDto& o) { return o.id == ordner_id; }))
        return meldung("Ordner gehört nicht zu diesem Postfach.");
    if (!f.favorite) return meldung("Favoritenstatus fehlt.");
    KELVO_SCHRITT(ordner_favorit_setzen(s, konto, ordner_id, *f.favorite));
    return json{{"saved", true}};
}

Mailwerkzeugantwort pimordner_reihenfolge_werkzeug(store::Store& s, const json& a) {
    KELVO_VERSUCH(auto postfach, argumente_lesen<Postfach>(a));
    const std::string& konto = postfach.konto;
    KELVO_SCHRITT(postfach_eingerichtet_pruefen(s, konto));
    KELVO_VERSUCH(auto ids, ordnerkennungen_lesen(a));
    KELVO_VERSUCH(auto ordnerart, argumente_lesen<Ordnerart>(a));
    const std::string& art = ordnerart.kind;
    std::vector<std::string> vorhanden;
    if (art == "tasks") {
        KELVO_VERSUCH(auto liste, aufgabenordner_auflisten(s, konto));
        for (const auto& o : liste) vorhanden.push_back(o.id);
    } else if (art == "notes") {
        KELVO_VERSUCH(auto liste, notizordner_auflisten(s, konto));
        for (const auto& o : liste) vorhanden.push_back(o.id);
    } else if (art == "contacts") {
        KELVO_VERSUCH(auto liste, kontaktordner_auflisten(s, konto));
        for (const auto& o : liste) vorhanden.push_back(o.id);
    } else {
        return meldung("Unbekannte Ordnerart.");
    }
    for (const auto& id : ids)
        if (std::find(vorhanden.begin(), vorhanden.end(), id) == vorhanden.end())
            return meldung(std::string(kFremd));
    if (art == "tasks")
        KELVO_SCHRITT(aufgabenordner_reihenfolge_setzen(s, konto, ids));
    else if (art == "notes")
        KELVO_SCHRITT(notizordner_reihenfolge_setzen(s, konto, ids));
    else
        KELVO_SCHRITT(kontaktordner_reihenfolge_setzen(s, konto, ids));
    return json{{"saved", true}};
}

}  // namespace kelvo::app::werkzeugruf
