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

}  // namespace

bool ist_antwort(const json& n) {
    if (!n.is_object()) return false;
    const auto r = n.find("rolle");
    return r != n.end() && r->is_string() &&
           (*r == "assistent" || *r == "briefing" || *r == "wiedervorlagen");
}

std::vector<std::vector<json>> verlauf_in_runden(const std::vector<json>& nachrichten) {
    std::vector<std::vector<json>> runden;
    bool beantwortet = false;
    for (const auto& n : nachrichten) {
        const auto r = n.is_object() ? n.find("rolle") : n.end();
        const bool nutzer = n.is_object() && r != n.end() && *r == "nutzer";
        if (runden.empty() || (nutzer && beantwortet)) {
            runden.emplace_back();
            beantwortet = false;
        }
        runden.back().push_back(n);
        if (ist_antwort(n)) beantwortet = true;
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
    const auto woerter = suchbegriffe(anfrage);
    struct Rang {
        std::size_t treffer;
        std::int64_t version;
        std::size_t position;
    };
    std::vector<Rang> raenge;
    raenge.reserve(aussagen.size());
    for (std::size_t i = 0; i < aussagen.size(); ++i) {
        const auto& a = aussagen[i];
        const auto text = core::klein(kompakt(feld(a, "text")) + ' ' + kompakt(feld(a, "thema")) +
                                      ' ' + kompakt(feld(a, "schluessel")));
        const auto treffer = std::ranges::count_if(
            woerter, [&](const std::string& w) { return text.find(w) != std::string::npos; });
        raenge.push_back({static_cast<std::size_t>(treffer),
                          ganzzahl_feld(a, "version").value_or(0), i});
    }
    std::ranges::sort(raenge, [](const Rang& x, const Rang& y) {
        if (x.treffer != y.treffer) return x.treffer > y.treffer;
        if (x.version != y.version) return x.version > y.version;
        return x.position < y.position;
    });
    json sortiert = json::array();
    sortiert.get_ref<json::array_t&>().reserve(raenge.size());
    for (const auto& r : raenge) sortiert.push_back(std::move(aussagen[r.position]));
    return sortiert;
}

json erledigte_ausblenden(json aussagen) {
    if (!aussagen.is_array()) return json::array();
    auto& liste = aussagen.get_ref<json::array_t&>();
    std::erase_if(liste, [](const json& a) {
        return feld(feld(a, "einordnung"), "zustand") == "erledigt" && !wahr(a, "widerspruch");
    });
    return aussagen;
}

std::vector<std::int64_t> erinnerungen_nach_vorrang(const json& treffer, const json& aussagen) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    for (const json* liste : {&treffer, &aussagen})
        for (const auto id : nummern(*liste, "erinnerung"))
            if (gesehen.insert(id).second) ids.push_back(id);
    if (ids.size() < 2) return ids;
    using Schluessel = std::array<int, 3>;
    // The first statement of each memory decides, read once.
    std::unordered_map<std::int64_t, Schluessel> rang;
    if (aussagen.is_array())
        for (const auto& a : aussagen)
            if (const auto id = ganzzahl_feld(a, "erinnerung"); id && !rang.contains(*id))
                rang.emplace(*id,
                             Schluessel{angeheftet(a) ? 0 : 1, wahr(a, "widerspruch") ? 0 : 1,
                                        feld(feld(a, "einordnung"), "art") == "entscheidung" ? 0 : 1});
    std::vector<std::pair<Schluessel, std::int64_t>> geordnet;
    geordnet.reserve(ids.size());
    for (const auto id : ids) {
        const auto r = rang.find(id);
        geordnet.emplace_back(r != rang.end() ? r->second : Schluessel{1, 1, 1}, id);
    }
    std::ranges::stable_sort(geordnet, {}, &std::pair<Schluessel, std::int64_t>::first);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = geordnet[i].second;
    return ids;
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
