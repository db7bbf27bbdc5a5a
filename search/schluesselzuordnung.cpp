#include "search/schluesselzuordnung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <utility>

#include "platform/utf8.hpp"

namespace kelvo::search {

namespace {

constexpr std::uint32_t kEntfernt = std::numeric_limits<std::uint32_t>::max();

std::uint64_t streuwert(std::string_view key) { return std::hash<std::string_view>{}(key); }
std::uint32_t streuanteil(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

// A cursor over the file form; every failure names the offset.
class Leser {
  public:
    explicit Leser(std::string_view text) : t_(text) {}

    void leer() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    bool zeichen(char c) {
        leer();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    [[nodiscard]] bool am_ende() {
        leer();
        return i_ == t_.size();
    }
    [[nodiscard]] std::size_t stelle() const { return i_; }
    [[nodiscard]] std::string fehler(std::string_view was) const {
        return fmt::format("{} an Stelle {}", was, i_);
    }

    // An unsigned integer as JSON writes it: no sign, fraction, exponent or leading zero.
    std::expected<std::uint64_t, std::string> zahl() {
        leer();
        const auto anfang = i_;
        std::uint64_t wert = 0;
        while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') {
            const auto ziffer = static_cast<std::uint64_t>(t_[i_] - '0');
            if (wert > (std::numeric_limits<std::uint64_t>::max() - ziffer) / 10)
                return std::unexpected(fehler("Zahl zu groß"));
            wert = wert * 10 + ziffer;
            ++i_;
        }
        if (i_ == anfang) return std::unexpected(fehler("keine vorzeichenlose ganze Zahl"));
        if (t_[anfang] == '0' && i_ - anfang > 1) return std::unexpected(fehler("führende Null"));
        if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E'))
            return std::unexpected(fehler("keine ganze Zahl"));
        return wert;
    }

    // A JSON string without escapes: where its bytes stand in the text, read
    // past. Nothing is read when it has an escape or is no string.
    std::optional<std::pair<std::size_t, std::size_t>> roh() {
        leer();
        if (i_ >= t_.size() || t_[i_] != '"') return std::nullopt;
        const auto anfang = i_ + 1;
        const auto ende = t_.find_first_of("\"\\", anfang);
        if (ende == std::string_view::npos || t_[ende] != '"') return std::nullopt;
        for (auto j = anfang; j < ende; ++j)
            if (static_cast<unsigned char>(t_[j]) < 0x20) return std::nullopt;
        i_ = ende + 1;
        return std::pair{anfang, ende - anfang};
    }

    // A JSON string, its escapes resolved, appended to `ziel`.
    std::expected<void, std::string> text(std::string& ziel) {
        if (!zeichen('"')) return std::unexpected(fehler("kein Text"));
        while (true) {
            // The run up to the next quote or escape goes in at once.
            const auto ende = t_.find_first_of("\"\\", i_);
            if (ende == std::string_view::npos) return std::unexpected(fehler("Text ohne Ende"));
            for (auto j = i_; j < ende; ++j)
                if (static_cast<unsigned char>(t_[j]) < 0x20)
                    return std::unexpected(fehler("Steuerzeichen im Text"));
            ziel.append(t_.substr(i_, ende - i_));
            i_ = ende + 1;
            if (t_[ende] == '"') return {};
            if (i_ >= t_.size()) return std::unexpected(fehler("Text ohne Ende"));
            const char c = t_[i_++];
            switch (c) {
                case '"':
                    ziel += '"';
                    break;
                case '\\':
                    ziel += '\\';
                    break;
                case '/':
                    ziel += '/';
                    break;
                case 'b':
                    ziel += '\b';
                    break;
                case 'f':
                    ziel += '\f';
                    break;
                case 'n':
                    ziel += '\n';
                    break;
                case 'r':
                    ziel += '\r';
                    break;
                case 't':
                    ziel += '\t';
                    break;
                case 'u': {
                    auto punkt = hex4();
                    if (!punkt) return std::unexpected(punkt.error());
                    std::uint32_t cp = *punkt;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return std::unexpected(fehler("einzelnes Ersatzzeichen"));
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (t_.substr(i_, 2) != "\\u")
                            return std::unexpected(fehler("einzelnes Ersatzzeichen"));
                        i_ += 2;
                        auto tief = hex4();
                        if (!tief) return std::unexpected(tief.error());
                        if (*tief < 0xDC00 || *tief > 0xDFFF)
                            return std::unexpected(fehler("einzelnes Ersatzzeichen"));
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*tief - 0xDC00);
                    }
                    utf8_anfuegen(ziel, cp);
                    break;
                }
                default:
                    return std::unexpected(fehler("unbekannte Maskierung"));
            }
        }
    }

  private:
    std::expected<std::uint32_t, std::string> hex4() {
        if (i_ + 4 > t_.size()) return std::unexpected(fehler("kurze Maskierung"));
        std::uint32_t wert = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = t_[i_++];
            wert <<= 4;
            if (c >= '0' && c <= '9')
                wert |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                wert |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                wert |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return std::unexpected(fehler("keine Hexziffer"));
        }
        return wert;
    }
    static void utf8_anfuegen(std::string& s, std::uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::aus_json(
    std::string_view text) {
    return lesen(text, Schluesselzuordnung{}, false);
}

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::aus_abbild(
    platform::Dateiabbild abbild) {
    Schluesselzuordnung z;
    z.abbild_ = std::move(abbild);
    const auto bytes = z.abbild_.bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return lesen(text, std::move(z), true);
}

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::lesen(
    std::string_view text, Schluesselzuordnung z, bool verweisen) {
    const auto falsch = [](std::string t) { return std::unexpected(Lesefehler{std::move(t)}); };
    Leser l(text);
    if (!l.zeichen('[')) return falsch(l.fehler("keine Liste von Paaren"));
    // Keys of about 40 bytes written as about 50.
    if (!verweisen) z.daten_.reserve(text.size());
    platform::Seitenabgabe abgabe(z.abbild_);
    if (!l.zeichen(']')) {
        do {
            if (!l.zeichen('[')) return falsch(l.fehler("ungültiger Eintrag"));
            auto id = l.zahl();
            if (!id) return falsch(id.error());
            if (!l.zeichen(',')) return falsch(l.fehler("ungültiger Eintrag"));
            Eintrag e{*id, z.daten_.size(), 0, 0, true, false};
            std::size_t laenge = 0;
            if (const auto roh = verweisen ? l.roh() : std::nullopt) {
                e.anfang = roh->first;
                laenge = roh->second;
                e.im_abbild = true;
            } else {
                if (auto t = l.text(z.daten_); !t) return falsch(t.error());
                laenge = z.daten_.size() - e.anfang;
            }
            if (!l.zeichen(']')) return falsch(l.fehler("ungültiger Eintrag"));
            if (laenge > std::numeric_limits<std::uint32_t>::max() ||
                z.eintraege_.size() + 2 >= kEntfernt)
                return falsch(l.fehler("zu groß"));
            e.laenge = static_cast<std::uint32_t>(laenge);
            if (!platform::utf8_gueltig(z.text(e)))
                return falsch(l.fehler("Schlüssel ist kein UTF-8"));
            z.eintraege_.push_back(e);
            abgabe.bis(l.stelle());
        } while (l.zeichen(','));
        if (!l.zeichen(']')) return falsch(l.fehler("Liste ohne Ende"));
    }
    if (!l.am_ende()) return falsch(l.fehler("Zeichen nach der Liste"));
    // The file's quotes, ids and escapes were reserved too: given back only where they were
    // much (short keys), since that costs a copy of all.
    if (z.daten_.size() < z.daten_.capacity() / 4 * 3) z.daten_.shrink_to_fit();
    // The file lists the entries in no order.
    std::ranges::sort(z.eintraege_, {}, &Eintrag::id);
    for (std::size_t i = 1; i < z.eintraege_.size(); ++i)
        if (z.eintraege_[i].id == z.eintraege_[i - 1].id)
            return std::unexpected(Lesefehler{"doppelte Kennung", true});
    z.anzahl_ = z.eintraege_.size();
    if (!z.eintraege_.empty()) {
        // The largest id leaves no room for the next one.
        if (z.eintraege_.back().id == std::numeric_limits<std::uint64_t>::max())
            return falsch("Kennung zu groß");
        z.naechste_id_ = z.eintraege_.back().id + 1;
    }
    const bool einmal = z.tabelle_aufbauen();
    z.seiten_abgeben();
    if (!einmal) return std::unexpected(Lesefehler{"doppelter Schlüssel", true});
    return z;
}

std::size_t Schluesselzuordnung::platz(std::string_view key) const {
    const std::size_t maske = tabelle_.size() - 1;
    const std::uint64_t h = streuwert(key);
    const std::uint32_t streu = streuanteil(h);
    for (std::size_t p = h & maske;; p = (p + 1) & maske) {
        const auto wert = tabelle_[p];
        if (wert == 0) return p;
        if (wert == kEntfernt) continue;
        const auto& e = eintraege_[wert - 1];
        if (e.streu == streu && text(e) == key) return p;
    }
}

bool Schluesselzuordnung::tabelle_aufbauen() {
    // At most half full, removed slots counted, so every probe ends soon.
    const std::size_t groesse = std::bit_ceil(std::max<std::size_t>(16, 2 * anzahl_ + 2));
    tabelle_.assign(groesse, 0);
    entfernt_ = 0;
    bool einmal = true;
    // Entries ascend by id as the file was written: the pages behind go as the build goes on.
    platform::Seitenabgabe abgabe(abbild_);
    for (std::size_t i = 0; i < eintraege_.size(); ++i) {
        auto& e = eintraege_[i];
        if (!e.belegt) continue;
        const auto key = text(e);
        e.streu = streuanteil(streuwert(key));
        auto& slot = tabelle_[platz(key)];
        // A repeated key keeps its first entry.
        if (slot == 0)
            slot = static_cast<std::uint32_t>(i + 1);
        else
            einmal = false;
        if (e.im_abbild) abgabe.bis(e.anfang);
    }
    return einmal;
}

std::optional<std::uint64_t> Schluesselzuordnung::id(std::string_view key) const {
    if (tabelle_.empty()) return std::nullopt;
    const auto wert = tabelle_[platz(key)];
    if (wert == 0) return std::nullopt;
    return eintraege_[wert - 1].id;
}

std::optional<std::string_view> Schluesselzuordnung::schluessel(std::uint64_t id) const {
    const auto e = std::ranges::lower_bound(eintraege_, id, {}, &Eintrag::id);
    if (e == eintraege_.end() || e->id != id || !e->belegt) return std::nullopt;
    return text(*e);
}

bool Schluesselzuordnung::einfuegen(std::string_view key, std::uint64_t id) {
    if (id < naechste_id_ || id == std::numeric_limits<std::uint64_t>::max() ||
        key.size() > std::numeric_limits<std::uint32_t>::max() ||
        eintraege_.size() + 2 >= kEntfernt || enthaelt(key))
        return false;
    // Rebuilt for the entries held, which leaves room for this one.
    if (2 * (anzahl_ + entfernt_ + 1) > tabelle_.size()) verdichten();
    eintraege_.push_back({id, daten_.size(), static_cast<std::uint32_t>(key.size()),
                          streuanteil(streuwert(key)), true, false});
    daten_.append(key);
    tabelle_[platz(key)] = static_cast<std::uint32_t>(eintraege_.size());
    ++anzahl_;
    naechste_id_ = id + 1;
    return true;
}

std::optional<std::uint64_t> Schluesselzuordnung::entfernen(std::string_view key) {
    if (tabelle_.empty()) return std::nullopt;
    const auto p = platz(key);
    const auto wert = tabelle_[p];
    if (wert == 0) return std::nullopt;
    auto& e = eintraege_[wert - 1];
    e.belegt = false;
    tabelle_[p] = kEntfernt;
    --anzahl_;
    ++entfernt_;
    return e.id;
}

void Schluesselzuordnung::verdichten() {
    // Gaps are cheap until they outnumber the entries.
    std::size_t luecken = 0;
    for (const auto& e : eintraege_) luecken += e.belegt ? 0 : 1;
    if (luecken > anzahl_ && luecken > 1024) {
        std::string daten;
        daten.reserve(daten_.size());
        std::vector<Eintrag> eintraege;
        eintraege.reserve(anzahl_);
        for (const auto& e : eintraege_) {
            if (!e.belegt) continue;
            // A key in the mapped file stays there.
            if (e.im_abbild) {
                eintraege.push_back(e);
                continue;
            }
            eintraege.push_back({e.id, daten.size(), e.laenge, e.streu, true, false});
            daten.append(text(e));
        }
        daten_ = std::move(daten);
        eintraege_ = std::move(eintraege);
    }
    tabelle_aufbauen();
}

void Schluesselzuordnung::leeren() { *this = Schluesselzuordnung{}; }

void Schluesselzuordnung::seiten_abgeben() const {
    abbild_.seiten_abgeben(0, abbild_.bytes().size());
}

void Schluesselzuordnung::durchgehen(
    const std::function<void(std::uint64_t, std::string_view)>& je) const {
    // A walk reads every key: the mapped file's pages behind it go as it goes on.
    platform::Seitenabgabe abgabe(abbild_);
    for (const auto& e : eintraege_) {
        if (e.belegt) je(e.id, text(e));
        if (e.im_abbild) abgabe.bis(e.anfang);
    }
}

}  // namespace kelvo::search
