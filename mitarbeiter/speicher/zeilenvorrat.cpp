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
