#include "mitarbeiter/speicher/zeilenvorrat.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvo::mitarbeiter {

nlohmann::json als_json(const Eintragsliste& liste) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& e : liste) j.push_back(*e);
    return j;
}

Eintragsliste geteilt(nlohmann::json liste) {
    Eintragsliste l;
    if (!liste.is_array()) return l;
    l.reserve(liste.size());
    for (auto& e : liste) l.push_back(std::make_shared<const nlohmann::json>(std::move(e)));
    return l;
}

std::deque<Zeilenvorrat::Gruppe>::iterator Zeilenvorrat::finden(const std::filesystem::path& ordner,
                                                                std::int64_t gespraech) {
    // The same folder is always the same text here; another spelling only builds anew.
    return std::ranges::find_if(gruppen_, [&](const Gruppe& x) {
        return x.gespraech == gespraech && x.ordner.native() == ordner.native();
    });
}

Eintrag Zeilenvorrat::gefunden(const Gruppe& g, std::int64_t id, std::string_view schluessel) {
    const auto e = g.eintraege.find(id);
    if (e == g.eintraege.end() || e->second.schluessel != schluessel) return nullptr;
    return e->second.eintrag;
}

void Zeilenvorrat::ablegen(const std::filesystem::path& ordner, std::int64_t gespraech,
                           Eintraege neu, const std::vector<std::int64_t>& ids) {
    // Most entries stay from one poll to the next: the kept map is mended where it stands, not
    // built again an entry at a time.
    std::vector<std::int64_t> bleiben(ids);
    std::ranges::sort(bleiben);
    Eintraege weg;  // freed outside the lock
    std::lock_guard sperre(m_);
    const auto g = finden(ordner, gespraech);
    Gruppe gruppe{ordner, gespraech, {}};
    if (g != gruppen_.end()) {
        gruppe.eintraege = std::move(g->eintraege);
        gruppen_.erase(g);
        for (auto e = gruppe.eintraege.begin(); e != gruppe.eintraege.end();) {
            if (std::ranges::binary_search(bleiben, e->first) || neu.contains(e->first)) {
                ++e;
                continue;
            }
            weg.insert(gruppe.eintraege.extract(e++));
        }
    }
    for (auto& [id, e] : neu) gruppe.eintraege.insert_or_assign(id, std::move(e));
    gruppen_.push_front(std::move(gruppe));
    if (gruppen_.size() > kGruppen) gruppen_.pop_back();
}

Zeilenvorrat::Lage Zeilenvorrat::nachsehen(const std::filesystem::path& ordner,
                                           std::int64_t gespraech, const Marken& marken) {
    Lage lage;
    lage.eintraege.reserve(marken.size());
    std::lock_guard sperre(m_);
    const auto g = finden(ordner, gespraech);
    for (const auto& [id, s] : marken) {
        auto& e =
            lage.eintraege.emplace_back(s && g != gruppen_.end() ? gefunden(*g, id, *s) : nullptr);
        if (!e) lage.fehlen.push_back(id);
    }
    return lage;
}

std::optional<Eintragsliste> Zeilenvorrat::zusammenfuegen(const std::filesystem::path& ordner,
                                                          std::int64_t gespraech,
                                                          const Marken& marken, Lage lage,
                                                          std::vector<nlohmann::json> gelesen) {
    Eintraege neu;
    std::vector<std::int64_t> ids;
    Eintragsliste liste;
    liste.reserve(lage.eintraege.size());
    auto g = gelesen.begin();
    for (std::size_t i = 0; i < lage.eintraege.size(); ++i) {
        const auto& [id, s] = marken[i];
        ids.push_back(id);
        auto& e = lage.eintraege[i];
        if (!e) {
            if (g == gelesen.end() || (*g)["id"] != id) return std::nullopt;
            e = std::make_shared<const nlohmann::json>(std::move(*g++));
            if (s) neu.insert_or_assign(id, Gebaut{*s, e});
        }
        liste.push_back(std::move(e));
    }
    ablegen(ordner, gespraech, std::move(neu), ids);
    return liste;
}

void schluessel_feld(std::string& schluessel, std::string_view wert) {
    schluessel += std::to_string(wert.size());
    schluessel += ':';
    schluessel += wert;
}

void schluessel_spalte(std::string& schluessel, const store::Zeile& z, int spalte) {
    schluessel += static_cast<char>('0' + static_cast<int>(z.typ(spalte)));
    schluessel_feld(schluessel, z.roh(spalte));
}

}  // namespace kelvo::mitarbeiter
