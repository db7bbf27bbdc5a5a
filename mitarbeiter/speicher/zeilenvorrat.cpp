/*
 * Keeps built entries per folder and conversation and reuses those whose marker is unchanged. A
 * pass first calls `nachsehen`, reads back the ids it reports as missing, and hands both to
 * `zusammenfuegen`, which merges them and replaces the kept block. Blocks are never changed once
 * stored, so the lock covers only finding and swapping them, not comparing or merging.
 */
#include "mitarbeiter/speicher/zeilenvorrat.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvo::mitarbeiter {

// Copies each entry's value, so the list must hold no null pointer.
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

// The caller must hold `m_`, and the iterator is good only until the deque changes.
std::deque<Zeilenvorrat::Gruppe>::iterator Zeilenvorrat::finden(const std::filesystem::path& ordner,
                                                                std::int64_t gespraech) {
    // The same folder is always the same text here; another spelling only builds anew.
    return std::ranges::find_if(gruppen_, [&](const Gruppe& x) {
        return x.gespraech == gespraech && x.ordner.native() == ordner.native();
    });
}

// Hands out shared ownership, so the block outlives a pass that replaces it meanwhile.
std::shared_ptr<const Zeilenvorrat::Eintraege> Zeilenvorrat::behalten(
    const std::filesystem::path& ordner, std::int64_t gespraech) {
    std::lock_guard sperre(m_);
    const auto g = finden(ordner, gespraech);
    return g == gruppen_.end() ? nullptr : g->eintraege;
}

// With 7 kept under a and 9 under b, the markers (7,a), (8,none), (9,c) give the entry of 7, two
// empty places, and 8 and 9 as missing.
Zeilenvorrat::Lage Zeilenvorrat::nachsehen(const std::filesystem::path& ordner,
                                           std::int64_t gespraech, const Marken& marken) {
    Lage lage;
    lage.eintraege.reserve(marken.size());
    const auto alt = behalten(ordner, gespraech);
    for (const auto& [id, s] : marken) {
        Eintrag e;
        // A marker shared with the kept one is the same; another one is compared by its bytes.
        if (const auto* k = s && alt ? nach_id(*alt, id) : nullptr;
            k && (k->first == s || *k->first == *s))
            e = k->second;
        if (!e) lage.fehlen.push_back(id);
        lage.eintraege.push_back(std::move(e));
    }
    return lage;
}

std::optional<Eintragsliste> Zeilenvorrat::zusammenfuegen(const std::filesystem::path& ordner,
                                                          std::int64_t gespraech,
                                                          const Marken& marken, Lage lage,
                                                          std::vector<nlohmann::json> gelesen) {
    Eintraege neu;
    neu.reserve(marken.size());
    Eintragsliste liste;
    liste.reserve(lage.eintraege.size());
    auto g = gelesen.begin();
    for (std::size_t i = 0; i < lage.eintraege.size(); ++i) {
        const auto& [id, s] = marken[i];
        auto& e = lage.eintraege[i];
        if (!e) {
            // The rows fill the gaps strictly in order. A missing or different id ends the pass
            // before the kept group is touched.
            if (g == gelesen.end() || (*g)["id"] != id) return std::nullopt;
            e = std::make_shared<const nlohmann::json>(std::move(*g++));
        }
        // Must come before the move below, which empties `e`. A row without a marker joins the
        // list but is not kept.
        if (s) neu.emplace_back(id, std::pair{s, e});
        liste.push_back(std::move(e));
    }
    nach_id_ordnen(neu);
    auto jetzt = std::make_shared<const Eintraege>(std::move(neu));
    std::shared_ptr<const Eintraege> weg;  // the entries dropped are freed outside the lock
    // Declared ahead of the lock, so it is destroyed after the lock is released.
    std::optional<Gruppe> letzte;
    std::lock_guard sperre(m_);
    if (const auto a = finden(ordner, gespraech); a != gruppen_.end()) {
        weg = std::move(a->eintraege);
        gruppen_.erase(a);
    }
    gruppen_.push_front(Gruppe{ordner, gespraech, std::move(jetzt)});
    // Only storing moves a group to the front; a look-up does not renew it.
    if (gruppen_.size() > kGruppen) {
        letzte = std::move(gruppen_.back());
        gruppen_.pop_back();
    }
    return liste;
}

Markenliste gefuehrte_marken(const Zeilenvorrat::Marken& marken) {
    Markenliste liste;
    liste.reserve(marken.size());
    for (const auto& [id, s] : marken)
        if (s) liste.emplace_back(id, s);
    nach_id_ordnen(liste);
    return liste;
}

// The fields ab and c give 2:ab1:c, while a and bc give 1:a2:bc.
void schluessel_feld(std::string& schluessel, std::string_view wert) {
    schluessel += std::to_string(wert.size());
    schluessel += ':';
    schluessel += wert;
}

// The type must fit one digit to stay a single character.
void schluessel_spalte(std::string& schluessel, const store::Zeile& z, int spalte) {
    schluessel += static_cast<char>('0' + static_cast<int>(z.typ(spalte)));
    schluessel_feld(schluessel, z.roh(spalte));
}

}  // namespace kelvo::mitarbeiter
