#include "mitarbeiter/kontext/auswahl.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

std::string kompakt(const json& wert) {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

const json& feld(const json& objekt, std::string_view name) {
    static const json kNichts;
    if (!objekt.is_object()) return kNichts;
    const auto it = objekt.find(name);
    return it == objekt.end() ? kNichts : *it;
}

bool wahr(const json& objekt, std::string_view name) { return feld(objekt, name) == true; }

bool angeheftet(const json& aussage) { return wahr(feld(aussage, "pflege"), "wichtig"); }

std::vector<std::int64_t> nummern(const json& aussagen, std::string_view name) {
    std::vector<std::int64_t> aus;
    if (aussagen.is_array())
        for (const auto& a : aussagen)
            if (const auto n = ganzzahl_feld(a, name)) aus.push_back(*n);
    return aus;
}

// A text member as the ranking writes it: its JSON form, quotes and escapes included. Plain
// ASCII needs no escape, which spares the common case a copy.
void kompakt_anfuegen(std::string& ziel, const std::string& text) {
    const bool schlicht = std::ranges::all_of(text, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7f && c != '"' && c != '\\';
    });
    if (!schlicht) {
        ziel += kompakt(json(text));
        return;
    }
    ziel += '"';
    ziel += text;
    ziel += '"';
}

// Positions in ranking order: the most query words in the search text, then the newest
// version, then as loaded. `suchtext(i)` and `version(i)` describe the statement at i.
template <class Suchtext, class Version>
std::vector<std::size_t> rangfolge(std::size_t anzahl, std::string_view anfrage,
                                   Suchtext suchtext, Version version) {
    const auto woerter = suchbegriffe(anfrage);
    struct Rang {
        std::size_t treffer;
        std::int64_t version;
        std::size_t position;
    };
    std::vector<Rang> raenge;
    raenge.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) {
        const auto text = core::klein(suchtext(i));
        const auto treffer = std::ranges::count_if(
            woerter, [&](const std::string& w) { return text.find(w) != std::string::npos; });
        raenge.push_back({static_cast<std::size_t>(treffer), version(i), i});
    }
    std::ranges::sort(raenge, [](const Rang& x, const Rang& y) {
        if (x.treffer != y.treffer) return x.treffer > y.treffer;
        if (x.version != y.version) return x.version > y.version;
        return x.position < y.position;
    });
    std::vector<std::size_t> folge;
    folge.reserve(anzahl);
    for (const auto& r : raenge) folge.push_back(r.position);
    return folge;
}

using Vorrang = std::array<int, 3>;

// Pinned, contested, decision: 0 leads.
Vorrang vorrang(bool wichtig, bool widerspruch, bool entscheidung) {
    return {wichtig ? 0 : 1, widerspruch ? 0 : 1, entscheidung ? 0 : 1};
}

// `ids` sorted stably by the key of each id's first statement; (1,1,1) without one.
std::vector<std::int64_t> nach_vorrang_sortieren(
    std::vector<std::int64_t> ids, const std::unordered_map<std::int64_t, Vorrang>& rang) {
    if (ids.size() < 2) return ids;
    std::vector<std::pair<Vorrang, std::int64_t>> geordnet;
    geordnet.reserve(ids.size());
    for (const auto id : ids) {
        const auto r = rang.find(id);
        geordnet.emplace_back(r != rang.end() ? r->second : Vorrang{1, 1, 1}, id);
    }
    std::ranges::stable_sort(geordnet, {}, &std::pair<Vorrang, std::int64_t>::first);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = geordnet[i].second;
    return ids;
}

}  // namespace

bool ist_antwort(const json& n) {
    if (!n.is_object()) return false;
    const auto r = n.find("rolle");
    return r != n.end() && r->is_string() &&
           (*r == "assistent" || *r == "briefing" || *r == "wiedervorlagen");
}

std::vector<std::size_t> rundenanfaenge(std::span<const json> nachrichten) {
    std::vector<std::size_t> anfaenge;
    bool beantwortet = false;
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        const auto& n = nachrichten[i];
        const auto r = n.is_object() ? n.find("rolle") : n.end();
        const bool nutzer = n.is_object() && r != n.end() && *r == "nutzer";
        if (anfaenge.empty() || (nutzer && beantwortet)) {
            anfaenge.push_back(i);
            beantwortet = false;
        }
        if (ist_antwort(n)) beantwortet = true;
    }
    return anfaenge;
}

std::vector<std::vector<json>> verlauf_in_runden(const std::vector<json>& nachrichten) {
    const auto anfaenge = rundenanfaenge(nachrichten);
    std::vector<std::vector<json>> runden;
    runden.reserve(anfaenge.size());
    for (std::size_t r = 0; r < anfaenge.size(); ++r) {
        const auto ende = r + 1 < anfaenge.size() ? anfaenge[r + 1] : nachrichten.size();
        runden.emplace_back(nachrichten.begin() + static_cast<std::ptrdiff_t>(anfaenge[r]),
                            nachrichten.begin() + static_cast<std::ptrdiff_t>(ende));
    }
    return runden;
}

Ergebnis<json> erinnerungen_nach_anfrage(store::Verbindung& v, std::int64_t gespraech,
                                         std::string_view anfrage) {
    auto aussagen = erinnerungen_des_themas(v, gespraech);
    if (!aussagen) return aussagen;
    return erinnerungen_ordnen(std::move(*aussagen), anfrage);
}

json erinnerungen_ordnen(json aussagen, std::string_view anfrage) {
    if (!aussagen.is_array() || aussagen.size() < 2) return aussagen;
    const auto folge = rangfolge(
        aussagen.size(), anfrage,
        [&](std::size_t i) {
            const auto& a = aussagen[i];
            return kompakt(feld(a, "text")) + ' ' + kompakt(feld(a, "thema")) + ' ' +
                   kompakt(feld(a, "schluessel"));
        },
        [&](std::size_t i) { return ganzzahl_feld(aussagen[i], "version").value_or(0); });
    json sortiert = json::array();
    sortiert.get_ref<json::array_t&>().reserve(folge.size());
    for (const auto i : folge) sortiert.push_back(std::move(aussagen[i]));
    return sortiert;
}

std::vector<const Themenaussage*> erinnerungen_ordnen(std::span<const Themenaussage> aussagen,
                                                     std::string_view anfrage) {
    std::vector<const Themenaussage*> geordnet;
    geordnet.reserve(aussagen.size());
    if (aussagen.size() < 2) {
        for (const auto& a : aussagen) geordnet.push_back(&a);
        return geordnet;
    }
    const auto folge = rangfolge(
        aussagen.size(), anfrage,
        [&](std::size_t i) {
            const auto& a = aussagen[i];
            std::string text;
            text.reserve(a.text.size() + a.thema.size() + a.schluessel.size() + 8);
            kompakt_anfuegen(text, a.text);
            text += ' ';
            kompakt_anfuegen(text, a.thema);
            text += ' ';
            kompakt_anfuegen(text, a.schluessel);
            return text;
        },
        [&](std::size_t i) { return aussagen[i].version; });
    for (const auto i : folge) geordnet.push_back(&aussagen[i]);
    return geordnet;
}

json erledigte_ausblenden(json aussagen) {
    if (!aussagen.is_array()) return json::array();
    auto& liste = aussagen.get_ref<json::array_t&>();
    std::erase_if(liste, [](const json& a) {
        return feld(feld(a, "einordnung"), "zustand") == "erledigt" && !wahr(a, "widerspruch");
    });
    return aussagen;
}

void erledigte_ausblenden(std::vector<const Themenaussage*>& aussagen) {
    std::erase_if(aussagen, [](const Themenaussage* a) {
        return a->einordnung_zustand == "erledigt" && !a->widerspruch;
    });
}

std::vector<std::int64_t> erinnerungen_nach_vorrang(const json& treffer, const json& aussagen) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    for (const json* liste : {&treffer, &aussagen})
        for (const auto id : nummern(*liste, "erinnerung"))
            if (gesehen.insert(id).second) ids.push_back(id);
    if (ids.size() < 2) return ids;
    // The first statement of each memory decides, read once.
    std::unordered_map<std::int64_t, Vorrang> rang;
    if (aussagen.is_array())
        for (const auto& a : aussagen)
            if (const auto id = ganzzahl_feld(a, "erinnerung"); id && !rang.contains(*id))
                rang.emplace(*id, vorrang(angeheftet(a), wahr(a, "widerspruch"),
                                          feld(feld(a, "einordnung"), "art") == "entscheidung"));
    return nach_vorrang_sortieren(std::move(ids), rang);
}

std::vector<std::int64_t> erinnerungen_nach_vorrang(
    const json& treffer, std::span<const Themenaussage* const> aussagen) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    for (const auto id : nummern(treffer, "erinnerung"))
        if (gesehen.insert(id).second) ids.push_back(id);
    std::unordered_map<std::int64_t, Vorrang> rang;
    for (const auto* a : aussagen) {
        if (gesehen.insert(a->erinnerung).second) ids.push_back(a->erinnerung);
        // An entry without an order is a fact.
        rang.try_emplace(a->erinnerung, vorrang(a->pflege.zeile.wichtig, a->widerspruch,
                                                a->einordnung_art == "entscheidung"));
    }
    return nach_vorrang_sortieren(std::move(ids), rang);
}

std::vector<std::int64_t> versionsnummern(const json& aussagen) {
    return nummern(aussagen, "version");
}

std::vector<std::int64_t> belegnummern(const json& aussagen) { return nummern(aussagen, "beleg"); }

json geladene_erinnerung(const json& gruppe, const json& treffer) {
    const auto id = ganzzahl_feld(gruppe, "erinnerung").value_or(0);
    const auto& aussagen = feld(gruppe, "aussagen");
    std::string_view grund = "Themenbezug und Aktualität";
    if (aussagen.is_array() && std::ranges::any_of(aussagen, angeheftet))
        grund = "angeheftet";
    else if (treffer.is_array() && std::ranges::any_of(treffer, [&](const json& t) {
                 return ganzzahl_feld(t, "erinnerung") == id;
             }))
        grund = "Suchtreffer zur aktuellen Frage";
    json thema = nullptr;
    if (aussagen.is_array() && !aussagen.empty()) thema = feld(aussagen.front(), "thema");
    return {{"belege", belegnummern(aussagen)},
            {"grund", grund},
            {"id", id},
            {"thema", std::move(thema)},
            {"versionen", versionsnummern(aussagen)}};
}

}  // namespace kelvo::kontext
