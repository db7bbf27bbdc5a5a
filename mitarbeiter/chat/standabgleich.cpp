#include "mitarbeiter/chat/standabgleich.hpp"

#include <algorithm>
#include <bit>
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

// Whether the two give the same text: the same types all the way down (json's own == takes 1
// for 1.0 and -0.0 for 0.0, whose texts differ).
bool gleich(const json& a, const json& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case json::value_t::object: {
            if (a.size() != b.size()) return false;
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
                if (x.key() != y.key() || !gleich(*x, *y)) return false;
            return true;
        }
        case json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!gleich(a[i], b[i])) return false;
            return true;
        }
        case json::value_t::number_float:
            return std::bit_cast<std::uint64_t>(a.get<double>()) ==
                   std::bit_cast<std::uint64_t>(b.get<double>());
        default:
            return a == b;
    }
}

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

// A list's fingerprint from its entries' in their order, apart from any text's (no text of a
// value begins with "L").
std::uint64_t listenabdruck(const std::vector<std::int64_t>& ids,
                            const std::unordered_map<std::int64_t, std::uint64_t>& abdrucke) {
    std::string s = "L";
    s.reserve(1 + ids.size() * 16);
    for (auto id : ids) {
        const auto h = abdrucke.at(id);
        s.append(reinterpret_cast<const char*>(&id), sizeof id);
        s.append(reinterpret_cast<const char*>(&h), sizeof h);
    }
    return std::hash<std::string>{}(s);
}

}  // namespace

// Each field and each entry of a list is written out for its fingerprint once; what is the same
// as in the request's kept report (`vorher`) takes that one's fingerprint.
Standabgleich::Abdrucke Standabgleich::abdrucke_bilden(const json& bericht, const json* vorher,
                                                       const Abdrucke* vorher_daten) {
    Abdrucke daten;
    for (const auto& [name, wert] : bericht.items()) {
        const json* alt = nullptr;
        if (vorher && vorher_daten)
            if (const auto f = vorher->find(name); f != vorher->end()) alt = &*f;
        auto ids = kennungen(wert);
        if (!ids) {
            std::optional<std::uint64_t> gleichen;
            if (alt)
                if (const auto f = vorher_daten->felder.find(name);
                    f != vorher_daten->felder.end() && gleich(*alt, wert))
                    gleichen = f->second;
            daten.felder.emplace(name, gleichen ? *gleichen : abdruck(wert));
            continue;
        }
        // The kept list's entries by id, where it was one of entries with ids too.
        std::unordered_map<std::int64_t, std::pair<const json*, std::uint64_t>> kept;
        if (alt)
            if (const auto l = vorher_daten->listen.find(name); l != vorher_daten->listen.end())
                for (std::size_t i = 0; i < l->second.ids.size(); ++i)
                    kept.emplace(l->second.ids[i],
                                 std::pair{&(*alt)[i], l->second.abdruck.at(l->second.ids[i])});
        Liste l;
        l.ids = std::move(*ids);
        for (std::size_t i = 0; i < l.ids.size(); ++i) {
            const auto& e = wert[i];
            const auto k = kept.find(l.ids[i]);
            l.abdruck.emplace(l.ids[i], k != kept.end() && gleich(*k->second.first, e)
                                            ? k->second.second
                                            : abdruck(e));
        }
        daten.felder.emplace(name, listenabdruck(l.ids, l.abdruck));
        daten.listen.emplace(name, std::move(l));
    }
    return daten;
}

Standabgleich::Standabgleich(std::string beginn, std::size_t behalten)
    : beginn_(std::move(beginn)), behalten_(std::max<std::size_t>(behalten, 1)) {}

Standabgleich::Standabgleich() : Standabgleich(neuer_beginn()) {}

json Standabgleich::abgleichen(json bericht, std::string_view anfrage,
                               const std::optional<std::string>& seit,
                               std::optional<std::string> marke) {
    if (!bericht.is_object()) return bericht;
    std::shared_ptr<const json> vorher_bericht;
    std::shared_ptr<const Abdrucke> vorher_daten;
    if (marke) {
        std::lock_guard sperre(m_);
        if (const auto v = std::ranges::find(vorrat_, anfrage, &Vorrat::anfrage);
            v != vorrat_.end()) {
            vorher_bericht = v->bericht;
            vorher_daten = v->daten;
        }
    }
    auto daten = std::make_shared<Abdrucke>(
        abdrucke_bilden(bericht, vorher_bericht.get(), vorher_daten.get()));
    auto geteilt = std::make_shared<const json>(std::move(bericht));
    std::lock_guard sperre(m_);
    if (marke) {
        std::erase_if(vorrat_, [&](const Vorrat& v) { return v.anfrage == anfrage; });
        vorrat_.push_front(Vorrat{std::string(anfrage), std::move(*marke), geteilt, daten});
        if (vorrat_.size() > kVorratHoechstens) vorrat_.pop_back();
    }
    return antworten(*geteilt, std::move(daten), anfrage, seit);
}

std::optional<json> Standabgleich::aus_vorrat(std::string_view anfrage, const std::string& marke,
                                              const std::optional<std::string>& seit) {
    std::lock_guard sperre(m_);
    const auto v = std::ranges::find(vorrat_, anfrage, &Vorrat::anfrage);
    if (v == vorrat_.end() || v->marke != marke) return std::nullopt;
    return antworten(*v->bericht, v->daten, anfrage, seit);
}

json Standabgleich::antworten(const json& bericht, std::shared_ptr<const Abdrucke> daten,
                              std::string_view anfrage, const std::optional<std::string>& seit) {
    Abdruck neu{beginn_ + "-" + std::to_string(++zaehler_), std::string(anfrage), std::move(daten)};
    const Abdrucke& n = *neu.daten;
    const Abdruck* alt = nullptr;
    if (seit)
        for (const auto& a : zuletzt_)
            if (a.stand == *seit && a.anfrage == anfrage) alt = &a;

    // A field the page holds that the report no longer has: the page could not tell.
    if (alt && std::ranges::any_of(alt->daten->felder,
                                   [&](const auto& f) { return !n.felder.contains(f.first); }))
        alt = nullptr;
    json antwort;
    if (!alt) {
        antwort = bericht;
    } else if (alt->daten == neu.daten) {
        antwort = json{{"seit", *seit}};
    } else {
        antwort = json::object();
        antwort["seit"] = *seit;
        json aenderungen = json::object();
        for (const auto& [name, wert] : bericht.items()) {
            const auto vorher = alt->daten->felder.find(name);
            if (vorher != alt->daten->felder.end() && vorher->second == n.felder.at(name)) continue;
            const auto jetzt_liste = n.listen.find(name);
            const auto alt_liste = alt->daten->listen.find(name);
            if (vorher == alt->daten->felder.end() || jetzt_liste == n.listen.end() ||
                alt_liste == alt->daten->listen.end()) {
                antwort[name] = wert;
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
                antwort[name] = wert;
                continue;
            }
            json eintraege = json::array();
            for (const auto& e : wert) {
                const auto id = e["id"].get<std::int64_t>();
                const auto war = a.abdruck.find(id);
                if (war == a.abdruck.end() || war->second != j.abdruck.at(id))
                    eintraege.push_back(e);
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
