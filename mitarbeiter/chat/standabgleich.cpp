#include "mitarbeiter/chat/standabgleich.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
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

// One named value of a report: a field, or a list of shared entries.
struct Wert {
    const json* feld = nullptr;
    const Eintragsliste* liste = nullptr;
    [[nodiscard]] bool ist_liste() const { return liste || feld->is_array(); }
    [[nodiscard]] std::size_t groesse() const { return liste ? liste->size() : feld->size(); }
    [[nodiscard]] const json& operator[](std::size_t i) const {
        return liste ? *(*liste)[i] : (*feld)[i];
    }
    [[nodiscard]] json kopie() const { return liste ? als_json(*liste) : *feld; }
};

// The report's values by name, in the order of a JSON object's keys.
std::vector<std::pair<std::string_view, Wert>> werte(const Standstuecke& b) {
    std::vector<std::pair<std::string_view, Wert>> w;
    w.reserve(b.felder.size() + b.listen.size());
    for (const auto& [name, wert] : b.felder.items()) w.emplace_back(name, Wert{&wert, nullptr});
    for (const auto& [name, liste] : b.listen) w.emplace_back(name, Wert{nullptr, &liste});
    std::ranges::sort(w, {}, [](const auto& x) { return x.first; });
    return w;
}

std::optional<Wert> wert_von(const Standstuecke& b, const std::string& name) {
    if (const auto f = b.felder.find(name); f != b.felder.end()) return Wert{&*f, nullptr};
    if (const auto l = b.listen.find(name); l != b.listen.end()) return Wert{nullptr, &l->second};
    return std::nullopt;
}

// Whether two values give the same text; an entry shared by both is the same entry.
bool gleich(const Wert& a, const Wert& b) {
    if (!a.liste && !b.liste) return gleich(*a.feld, *b.feld);
    if (!a.ist_liste() || !b.ist_liste() || a.groesse() != b.groesse()) return false;
    for (std::size_t i = 0; i < a.groesse(); ++i)
        if (&a[i] != &b[i] && !gleich(a[i], b[i])) return false;
    return true;
}

std::uint64_t abdruck(const Wert& w) {
    return w.liste ? abdruck(als_json(*w.liste)) : abdruck(*w.feld);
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
std::uint64_t listenabdruck(const Standabgleich::Liste& l) {
    std::string s = "L";
    s.reserve(1 + l.ids.size() * 16);
    for (std::size_t i = 0; i < l.ids.size(); ++i) {
        s.append(reinterpret_cast<const char*>(&l.ids[i]), sizeof l.ids[i]);
        s.append(reinterpret_cast<const char*>(&l.abdruecke[i]), sizeof l.abdruecke[i]);
    }
    return std::hash<std::string>{}(s);
}

// A list's ids and fingerprints, or none when the page cannot mend it entry by entry (every
// entry an object with a distinct integer `id`). `vorige` is the kept report's list of the same
// name (`alt`): an entry it holds at the same address is that entry, unchanged, so its id and
// fingerprint are taken without reading it; another one takes the fingerprint of the kept entry
// of its id where that one gives the same text. The lists mostly hold the same entries in the
// same order, some added at one end: the entry at the last one's distance is tried first.
std::optional<Standabgleich::Liste> liste_bilden(const Wert& wert, const std::optional<Wert>& alt,
                                                 const Standabgleich::Liste* vorige) {
    if (!wert.ist_liste()) return std::nullopt;
    Standabgleich::Liste l;
    l.ids.reserve(wert.groesse());
    l.abdruecke.reserve(wert.groesse());
    std::ptrdiff_t abstand = 0;
    const auto dort = [&](std::size_t i) -> std::optional<std::size_t> {
        const auto j = static_cast<std::ptrdiff_t>(i) + abstand;
        if (!vorige || j < 0 || static_cast<std::size_t>(j) >= vorige->ids.size())
            return std::nullopt;
        return static_cast<std::size_t>(j);
    };
    for (std::size_t i = 0; i < wert.groesse(); ++i) {
        const auto& e = wert[i];
        if (const auto j = dort(i); j && &(*alt)[*j] == &e) {
            l.ids.push_back(vorige->ids[*j]);
            l.abdruecke.push_back(vorige->abdruecke[*j]);
            continue;
        }
        const auto id = e.is_object() ? e.find("id") : e.end();
        if (!e.is_object() || id == e.end() || !id->is_number_integer()) return std::nullopt;
        const auto wert_id = id->get<std::int64_t>();
        std::optional<std::size_t> k;
        if (const auto j = dort(i); j && vorige->ids[*j] == wert_id)
            k = j;
        else if (vorige && (k = vorige->stelle(wert_id)))
            abstand = static_cast<std::ptrdiff_t>(*k) - static_cast<std::ptrdiff_t>(i);
        const json* war = k ? &(*alt)[*k] : nullptr;
        l.ids.push_back(wert_id);
        l.abdruecke.push_back(war && (war == &e || gleich(*war, e)) ? vorige->abdruecke[*k]
                                                                    : abdruck(e));
    }
    l.sortiert.reserve(l.ids.size());
    for (std::size_t i = 0; i < l.ids.size(); ++i)
        l.sortiert.emplace_back(l.ids[i], static_cast<std::uint32_t>(i));
    nach_id_ordnen(l.sortiert);
    if (std::ranges::adjacent_find(
            l.sortiert, {}, &std::pair<std::int64_t, std::uint32_t>::first) != l.sortiert.end())
        return std::nullopt;
    return l;
}

}  // namespace

std::optional<std::size_t> Standabgleich::Liste::stelle(std::int64_t id) const {
    const auto s =
        std::ranges::lower_bound(sortiert, id, {}, &std::pair<std::int64_t, std::uint32_t>::first);
    if (s == sortiert.end() || s->first != id) return std::nullopt;
    return s->second;
}

// Each field and each entry of a list is written out for its fingerprint once; what is the same
// as in the request's kept report (`vorher`) takes that one's fingerprint: an entry both point
// to without being read.
Standabgleich::Abdrucke Standabgleich::abdrucke_bilden(const Standstuecke& bericht,
                                                       const Standstuecke* vorher,
                                                       const Abdrucke* vorher_daten) {
    Abdrucke daten;
    for (const auto& [feldname, wert] : werte(bericht)) {
        const std::string name(feldname);
        std::optional<Wert> alt;
        if (vorher && vorher_daten) alt = wert_von(*vorher, name);
        const Liste* vorige = nullptr;
        if (alt)
            if (const auto v = vorher_daten->listen.find(name); v != vorher_daten->listen.end())
                vorige = &v->second;
        auto l = liste_bilden(wert, alt, vorige);
        if (!l) {
            std::optional<std::uint64_t> gleichen;
            if (alt)
                if (const auto f = vorher_daten->felder.find(name);
                    f != vorher_daten->felder.end() && gleich(*alt, wert))
                    gleichen = f->second;
            daten.felder.emplace(name, gleichen ? *gleichen : abdruck(wert));
            continue;
        }
        daten.felder.emplace(name, listenabdruck(*l));
        daten.listen.emplace(name, std::move(*l));
    }
    return daten;
}

json als_json(const Standstuecke& bericht) {
    json j = bericht.felder;
    for (const auto& [name, liste] : bericht.listen) j[name] = als_json(liste);
    return j;
}

Standabgleich::Standabgleich(std::string beginn, std::size_t behalten)
    : beginn_(std::move(beginn)), behalten_(std::max<std::size_t>(behalten, 1)) {}

Standabgleich::Standabgleich() : Standabgleich(neuer_beginn()) {}

json Standabgleich::abgleichen(json bericht, std::string_view anfrage,
                               const std::optional<std::string>& seit,
                               std::optional<std::string> marke) {
    if (!bericht.is_object()) return bericht;
    return stuecke_abgleichen(Standstuecke{std::move(bericht), {}}, anfrage, seit,
                              std::move(marke));
}

json Standabgleich::stuecke_abgleichen(Standstuecke bericht, std::string_view anfrage,
                                       const std::optional<std::string>& seit,
                                       std::optional<std::string> marke) {
    std::shared_ptr<const Standstuecke> vorher_bericht;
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
    auto geteilt = std::make_shared<const Standstuecke>(std::move(bericht));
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

json Standabgleich::antworten(const Standstuecke& bericht, std::shared_ptr<const Abdrucke> daten,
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
        antwort = als_json(bericht);
    } else if (alt->daten == neu.daten) {
        antwort = json{{"seit", *seit}};
    } else {
        antwort = json::object();
        antwort["seit"] = *seit;
        json aenderungen = json::object();
        for (const auto& [feldname, wert] : werte(bericht)) {
            const std::string name(feldname);
            const auto vorher = alt->daten->felder.find(name);
            if (vorher != alt->daten->felder.end() && vorher->second == n.felder.at(name)) continue;
            const auto jetzt_liste = n.listen.find(name);
            const auto alt_liste = alt->daten->listen.find(name);
            if (vorher == alt->daten->felder.end() || jetzt_liste == n.listen.end() ||
                alt_liste == alt->daten->listen.end()) {
                antwort[name] = wert.kopie();
                continue;
            }
            const Liste& a = alt_liste->second;
            const Liste& j = jetzt_liste->second;
            // Each entry's place in the other list, from one walk over both sorted ids.
            constexpr auto kKeine = std::numeric_limits<std::uint32_t>::max();
            std::vector<std::uint32_t> in_a(j.ids.size(), kKeine);
            std::vector<bool> in_j(a.ids.size());
            for (auto x = a.sortiert.begin(), y = j.sortiert.begin();
                 x != a.sortiert.end() && y != j.sortiert.end();)
                if (x->first < y->first) {
                    ++x;
                } else if (y->first < x->first) {
                    ++y;
                } else {
                    in_a[y->second] = x->second;
                    in_j[x->second] = true;
                    ++x;
                    ++y;
                }
            // The page keeps the order of what stays and puts the new ones at one end; an
            // order it cannot reach that way gets the list whole.
            std::vector<std::int64_t> bleibt, dazu;
            json weg = json::array();
            for (std::size_t i = 0; i < a.ids.size(); ++i) {
                if (in_j[i])
                    bleibt.push_back(a.ids[i]);
                else
                    weg.push_back(a.ids[i]);
            }
            for (std::size_t i = 0; i < j.ids.size(); ++i)
                if (in_a[i] == kKeine) dazu.push_back(j.ids[i]);
            auto hinten = bleibt;
            hinten.insert(hinten.end(), dazu.begin(), dazu.end());
            auto vorne = dazu;
            vorne.insert(vorne.end(), bleibt.begin(), bleibt.end());
            const bool nach_hinten = hinten == j.ids;
            if (!nach_hinten && vorne != j.ids) {
                antwort[name] = wert.kopie();
                continue;
            }
            json eintraege = json::array();
            for (std::size_t i = 0; i < j.ids.size(); ++i)
                if (in_a[i] == kKeine || a.abdruecke[in_a[i]] != j.abdruecke[i])
                    eintraege.push_back(wert[i]);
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
