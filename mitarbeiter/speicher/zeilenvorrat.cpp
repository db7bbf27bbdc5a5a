#include "mitarbeiter/speicher/zeilenvorrat.hpp"

#include <algorithm>
#include <utility>

namespace kelvo::mitarbeiter {

std::optional<nlohmann::json> Zeilenvorrat::holen(const std::filesystem::path& ordner,
                                                  std::int64_t gespraech, std::int64_t id,
                                                  std::string_view schluessel) {
    std::lock_guard sperre(m_);
    const auto g = std::ranges::find_if(
        gruppen_, [&](const Gruppe& x) { return x.gespraech == gespraech && x.ordner == ordner; });
    if (g == gruppen_.end()) return std::nullopt;
    const auto e = g->eintraege.find(id);
    if (e == g->eintraege.end() || e->second.schluessel != schluessel) return std::nullopt;
    return e->second.eintrag;
}

void Zeilenvorrat::ablegen(const std::filesystem::path& ordner, std::int64_t gespraech,
                           Eintraege neu, const std::vector<std::int64_t>& ids) {
    std::lock_guard sperre(m_);
    const auto g = std::ranges::find_if(
        gruppen_, [&](const Gruppe& x) { return x.gespraech == gespraech && x.ordner == ordner; });
    if (g != gruppen_.end()) {
        for (auto id : ids)
            if (auto e = g->eintraege.find(id); e != g->eintraege.end())
                neu.try_emplace(id, std::move(e->second));
        gruppen_.erase(g);
    }
    gruppen_.push_front(Gruppe{ordner, gespraech, std::move(neu)});
    if (gruppen_.size() > kGruppen) gruppen_.pop_back();
}

Zeilenvorrat::Lage Zeilenvorrat::nachsehen(const std::filesystem::path& ordner,
                                           std::int64_t gespraech, const Marken& marken) {
    Lage lage;
    for (const auto& [id, s] : marken) {
        auto& e = lage.eintraege.emplace_back(s ? holen(ordner, gespraech, id, *s) : std::nullopt);
        if (!e) lage.fehlen.push_back(id);
    }
    return lage;
}

std::optional<nlohmann::json> Zeilenvorrat::zusammenfuegen(const std::filesystem::path& ordner,
                                                           std::int64_t gespraech,
                                                           const Marken& marken, Lage lage,
                                                           std::vector<nlohmann::json> gelesen) {
    Eintraege neu;
    std::vector<std::int64_t> ids;
    nlohmann::json liste = nlohmann::json::array();
    auto g = gelesen.begin();
    for (std::size_t i = 0; i < lage.eintraege.size(); ++i) {
        const auto& [id, s] = marken[i];
        ids.push_back(id);
        auto& e = lage.eintraege[i];
        if (!e) {
            if (g == gelesen.end() || (*g)["id"] != id) return std::nullopt;
            if (s) neu.insert_or_assign(id, Gebaut{*s, *g});
            e = std::move(*g++);
        }
        liste.push_back(std::move(*e));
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
