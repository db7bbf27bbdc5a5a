#include "mitarbeiter/chat/standabgleich.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

std::uint64_t abdruck(const json& wert) { return std::hash<std::string>{}(wert.dump()); }

// A list the page can mend entry by entry: every entry an object with a distinct integer `id`.
std::optional<std::vector<std::int64_t>> kennungen(const json& liste) {
    if (!liste.is_array()) return std::nullopt;
    std::vector<std::int64_t> ids;
    ids.reserve(liste.size());
    std::unordered_set<std::int64_t> gesehen;
    for (const auto& e : liste) {
        const auto id = e.is_object() ? e.find("id") : e.end();
        if (!e.is_object() || id == e.end() || !id->is_number_integer()) return std::nullopt;
        const auto wert = id->get<std::int64_t>();
        if (!gesehen.insert(wert).second) return std::nullopt;
        ids.push_back(wert);
    }
    return ids;
}

std::string neuer_beginn() {
    if (auto b = platform::zufallsbytes(6)) {
        std::string s;
        for (auto x : *b) s += fmt::format("{:02x}", x);
        return s;
    }
    return fmt::format(
        "{:x}", std::chrono::steady_clock::now().time_since_epoch().count() & 0xffffffffffff);
}

}  // namespace

Standabgleich::Standabgleich(std::string beginn, std::size_t behalten)
    : beginn_(std::move(beginn)), behalten_(std::max<std::size_t>(behalten, 1)) {}

Standabgleich::Standabgleich() : Standabgleich(neuer_beginn()) {}

json Standabgleich::abgleichen(json bericht, std::string_view anfrage,
                               const std::optional<std::string>& seit) {
    if (!bericht.is_object()) return bericht;
    Abdruck neu;
    neu.anfrage = std::string(anfrage);
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> listen;
    for (const auto& [name, wert] : bericht.items()) {
        neu.felder.emplace(name, abdruck(wert));
        auto ids = kennungen(wert);
        if (!ids) continue;
        Liste l;
        l.ids = std::move(*ids);
        for (const auto& e : wert) l.abdruck.emplace(e["id"].get<std::int64_t>(), abdruck(e));
        neu.listen.emplace(name, std::move(l));
    }

    std::lock_guard sperre(m_);
    neu.stand = beginn_ + "-" + std::to_string(++zaehler_);
    const Abdruck* alt = nullptr;
    if (seit)
        for (const auto& a : zuletzt_)
            if (a.stand == *seit && a.anfrage == anfrage) alt = &a;

    // A field the page holds that the report no longer has: the page could not tell.
    if (alt && std::ranges::any_of(alt->felder,
                                   [&](const auto& f) { return !neu.felder.contains(f.first); }))
        alt = nullptr;
    json antwort;
    if (!alt) {
        antwort = std::move(bericht);
    } else {
        antwort = json::object();
        antwort["seit"] = *seit;
        json aenderungen = json::object();
        for (auto& [name, wert] : bericht.items()) {
            const auto vorher = alt->felder.find(name);
            if (vorher != alt->felder.end() && vorher->second == neu.felder.at(name)) continue;
            const auto jetzt_liste = neu.listen.find(name);
            const auto alt_liste = alt->listen.find(name);
            if (vorher == alt->felder.end() || jetzt_liste == neu.listen.end() ||
                alt_liste == alt->listen.end()) {
                antwort[name] = std::move(wert);
                continue;
            }
            const Liste& a = alt_liste->second;
            const Liste& j = jetzt_liste->second;
            // The page keeps the order of what stays and puts the new ones at one end; an
            // order it cannot reach that way gets the list whole.
            std::vector<std::int64_t> bleibt, dazu;
            json weg = json::array();
            for (auto id : a.ids) {
                if (j.abdruck.contains(id))
                    bleibt.push_back(id);
                else
                    weg.push_back(id);
            }
            for (auto id : j.ids)
                if (!a.abdruck.contains(id)) dazu.push_back(id);
            auto hinten = bleibt;
            hinten.insert(hinten.end(), dazu.begin(), dazu.end());
            auto vorne = dazu;
            vorne.insert(vorne.end(), bleibt.begin(), bleibt.end());
            const bool nach_hinten = hinten == j.ids;
            if (!nach_hinten && vorne != j.ids) {
                antwort[name] = std::move(wert);
                continue;
            }
            json eintraege = json::array();
            for (auto& e : wert) {
                const auto id = e["id"].get<std::int64_t>();
                const auto war = a.abdruck.find(id);
                if (war == a.abdruck.end() || war->second != j.abdruck.at(id))
                    eintraege.push_back(std::move(e));
            }
            aenderungen[name] = json{
                {"weg", std::move(weg)}, {"neu", std::move(eintraege)}, {"vorne", !nach_hinten}};
        }
        if (!aenderungen.empty()) antwort["listen"] = std::move(aenderungen);
    }
    antwort["stand"] = neu.stand;
    zuletzt_.push_front(std::move(neu));
    if (zuletzt_.size() > behalten_) zuletzt_.pop_back();
    return antwort;
}

}  // namespace kelvo::mitarbeiter
