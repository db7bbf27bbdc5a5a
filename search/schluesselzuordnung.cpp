/*
 * Maps keys to 64-bit ids and back, and reads that mapping from a JSON list of `[id,"key"]` pairs.
 * The entries lie in a vector in ascending id order, so an id is found by binary search, while a
 * key is found through an open-addressing hash table whose slots point into that vector. A key's
 * bytes stand either in the mapped file or in `daten_`, and its entry says which. Both ways of
 * reading end in `lesen`, which parses, sorts, refuses duplicates and then builds the table. Later
 * insertions and removals keep the vector, table, counts and next id in step.
 */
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

// Marks a table slot whose key was removed. The other slot values are 0 for empty and an entry's
// position plus one, so the entry count is kept low enough that no position reaches this value.
constexpr std::uint32_t kEntfernt = std::numeric_limits<std::uint32_t>::max();

// Folds the upper half of the hash into the lower, so that 32 bits in an entry still depend on all
// of it. `std::hash` promises equal values only within one run of the program, so the value must
// not be stored in a file.
std::uint32_t streuwert(std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// A cursor over the file form; every failure names the offset.
class Leser {
  public:
    explicit Leser(std::string_view text) : t_(text) {}

    void leer() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    // On a mismatch only whitespace is consumed, so a caller can try one character and then
    // another, as `lesen` does with `,` and `]`.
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
            // Tested before multiplying, since the product could wrap unnoticed. With
            // 1844674407370955161 read so far, a further 5 gives exactly the largest 64-bit value
            // and passes; a 6 is refused.
            if (wert > (std::numeric_limits<std::uint64_t>::max() - ziffer) / 10)
                return std::unexpected(fehler("Zahl zu groß"));
            wert = wert * 10 + ziffer;
            ++i_;
        }
        if (i_ == anfang) return std::unexpected(fehler("keine vorzeichenlose ganze Zahl"));
        if (t_[anfang] == '0' && i_ - anfang > 1) return std::unexpected(fehler("führende Null"));
        // Without this, `1.5` would stop after the 1 and be reported as a malformed entry instead
        // of a number that is no integer.
        if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E'))
            return std::unexpected(fehler("keine ganze Zahl"));
        return wert;
    }

    // A JSON string without escapes: where its bytes stand in the text, read
    // past. Nothing is read when it has an escape or is no string.
    std::optional<std::pair<std::size_t, std::size_t>> roh() {
        // A refusal moves the cursor past whitespace at most, so `text` can read the same string
        // from its opening quote.
        leer();
        if (i_ >= t_.size() || t_[i_] != '"') return std::nullopt;
        const auto anfang = i_ + 1;
        const auto ende = t_.find_first_of("\"\\", anfang);
        if (ende == std::string_view::npos || t_[ende] != '"') return std::nullopt;
        // A raw control character is left to `text`, which meets it again and names the error.
        for (auto j = anfang; j < ende; ++j)
            if (static_cast<unsigned char>(t_[j]) < 0x20) return std::nullopt;
        i_ = ende + 1;
        // Offset and length without the quotes: for `"ab"` with its opening quote at 4 the answer
        // is {5, 2}, and the cursor goes on at 8.
        return std::pair{anfang, ende - anfang};
    }

    // A JSON string, its escapes resolved, appended to `ziel`.
    std::expected<void, std::string> text(std::string& ziel) {
        // On failure `ziel` may already hold the first part of the string; a caller that goes on
        // using it would have to cut that off.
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
                    // A low surrogate is valid only behind a high one, where the branch below
                    // consumes it; met here it stands alone.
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
        // Checked once for all four digits, so the loop can read without looking for the end of
        // the text.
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
    // Needs a valid code point, which `text` ensures: lone surrogates are refused there and a pair
    // reaches 0x10FFFF at most. For example, 0xE4 becomes the two bytes 0xC3 0xA4.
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

// Room for the entries of the file form, made once instead of doubled: each
// entry opens with `[`, which a key holds rarely, and takes at least `[0,""],`.
// The pages of `abbild` the count reads go again as it goes on.
std::size_t eintraege_etwa(std::string_view text, const platform::Dateiabbild& abbild) {
    constexpr std::size_t stueck = std::size_t{1} << 16;
    platform::Seitenabgabe abgabe(abbild);
    std::size_t klammern = 0;
    for (std::size_t i = 0; i < text.size(); i += stueck) {
        const auto teil = text.substr(i, stueck);
        klammern += static_cast<std::size_t>(std::ranges::count(teil, '['));
        abgabe.bis(i + teil.size());
    }
    abbild.seiten_abgeben(0, abbild.bytes().size());
    // Neither bound falls below the number of entries in a valid list: `[[0,""],[1,""]]` has 3
    // brackets and 15 bytes, and 15 / 7 = 2 is exact. The second bound limits the reservation when
    // the text is full of brackets.
    return std::min(klammern, text.size() / 7);
}

}  // namespace

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::aus_json(
    std::string_view text) {
    // Every key is copied into `daten_`, so `text` need not outlive the call.
    return lesen(text, Schluesselzuordnung{}, false);
}

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::aus_abbild(
    platform::Dateiabbild abbild) {
    Schluesselzuordnung z = mit_abbild(std::move(abbild));
    const auto bytes = z.abbild_.bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // `text` points into the mapping that moves along with `z`, so moving a `Dateiabbild` has to
    // leave its bytes at their address.
    return lesen(text, std::move(z), true);
}

// The result has no entries yet; `einfuegen` can then refer to keys by their position in this
// mapping.
Schluesselzuordnung Schluesselzuordnung::mit_abbild(platform::Dateiabbild abbild) {
    Schluesselzuordnung z;
    z.abbild_ = std::move(abbild);
    return z;
}

std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> Schluesselzuordnung::lesen(
    std::string_view text, Schluesselzuordnung z, bool verweisen) {
    const auto falsch = [](std::string t) { return std::unexpected(Lesefehler{std::move(t)}); };
    Leser l(text);
    if (!l.zeichen('[')) return falsch(l.fehler("keine Liste von Paaren"));
    z.eintraege_.reserve(eintraege_etwa(text, z.abbild_));
    // Keys of about 40 bytes written as about 50.
    if (!verweisen) z.daten_.reserve(text.size());
    platform::Seitenabgabe abgabe(z.abbild_);
    if (!l.zeichen(']')) {
        do {
            if (!l.zeichen('[')) return falsch(l.fehler("ungültiger Eintrag"));
            auto id = l.zahl();
            if (!id) return falsch(id.error());
            if (!l.zeichen(',')) return falsch(l.fehler("ungültiger Eintrag"));
            Eintrag e{*id, 0, 0, 0};
            std::size_t anfang = z.daten_.size();
            std::size_t laenge = 0;
            // Only a key without escapes has its own bytes in the file and can be referred to
            // there. `"k\/a"` has to be resolved to `k/a` and goes into `daten_`, even when
            // reading from a mapping.
            const auto roh = verweisen ? l.roh() : std::nullopt;
            if (roh) {
                anfang = roh->first;
                laenge = roh->second;
            } else {
                if (auto t = l.text(z.daten_); !t) return falsch(t.error());
                laenge = z.daten_.size() - anfang;
            }
            if (!l.zeichen(']')) return falsch(l.fehler("ungültiger Eintrag"));
            if (laenge > std::numeric_limits<std::uint32_t>::max() ||
                z.eintraege_.size() + 2 >= kEntfernt)
                return falsch(l.fehler("zu groß"));
            e.ort = Eintrag::ort_von(anfang, roh.has_value());
            e.laenge = static_cast<std::uint32_t>(laenge);
            // This view may point into `daten_`, which the next copied key can reallocate, so it
            // is used only within this round.
            const auto key = z.text(e);
            if (!platform::utf8_gueltig(key)) return falsch(l.fehler("Schlüssel ist kein UTF-8"));
            // Hashed while its page is read: the table is built without a second pass over the
            // file.
            e.streu = streuwert(key);
            z.eintraege_.push_back(e);
            abgabe.bis(l.stelle());
        } while (l.zeichen(','));
        if (!l.zeichen(']')) return falsch(l.fehler("Liste ohne Ende"));
    }
    if (!l.am_ende()) return falsch(l.fehler("Zeichen nach der Liste"));
    // The file's quotes, ids and escapes were reserved too: given back only where they were
    // much (short keys), since that costs a copy of all.
    if (z.daten_.size() < z.daten_.capacity() / 4 * 3) z.daten_.shrink_to_fit();
    // Keys full of brackets made too much room.
    if (z.eintraege_.size() < z.eintraege_.capacity() / 2) z.eintraege_.shrink_to_fit();
    // The file lists the entries in no order.
    std::ranges::sort(z.eintraege_, {}, &Eintrag::id);
    // After the sort equal ids are neighbours, so one pass finds them all. An id lookup could
    // reach only one of the two entries.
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
    // Building the table may have read keys with equal hashes from the mapping again, so its pages
    // are given back before either outcome is returned.
    z.seiten_abgeben();
    if (!einmal) return std::unexpected(Lesefehler{"doppelter Schlüssel", true});
    return z;
}

std::size_t Schluesselzuordnung::heimat(std::uint32_t streu) const {
    // Fibonacci hashing spreads the hash's bits over the table's.
    return static_cast<std::size_t>((std::uint64_t{streu} * 0x9E3779B97F4A7C15ull) >>
                                    (64 - tabellenbits_));
}

std::size_t Schluesselzuordnung::platz(std::string_view key, std::uint32_t streu) const {
    // The table must not be empty, its size must be a power of two for the mask to wrap, and at
    // least one slot must be 0, or the search for an absent key would never end. The answer is the
    // key's slot or the empty slot where it belongs.
    const std::size_t maske = tabelle_.size() - 1;
    for (std::size_t p = heimat(streu);; p = (p + 1) & maske) {
        const auto wert = tabelle_[p];
        if (wert == 0) return p;
        // Stepped over and not taken as the end: the key sought may have been placed behind this
        // slot while it was still in use.
        if (wert == kEntfernt) continue;
        const auto& e = eintraege_[wert - 1];
        if (e.streu == streu && text(e) == key) return p;
    }
}

bool Schluesselzuordnung::tabelle_aufbauen() {
    static_assert(sizeof(Eintrag) == 24);
    // At most two thirds full, removed slots counted, so every probe ends soon.
    const std::size_t groesse = std::bit_ceil(std::max<std::size_t>(16, anzahl_ * 3 / 2 + 2));
    // The size also leaves room for one more entry. For 9 entries 15 slots are asked for and 16
    // made; a tenth then passes the load test in `einfuegen`, since 3 * 10 <= 2 * 16.
    tabelle_.assign(groesse, 0);
    tabellenbits_ = std::countr_zero(groesse);
    entfernt_ = 0;
    bool einmal = true;
    for (std::size_t i = 0; i < eintraege_.size(); ++i) {
        const auto& e = eintraege_[i];
        if (!e.belegt()) continue;
        // A key's bytes are read only where another key has the same hash.
        auto& slot = tabelle_[platz(text(e), e.streu)];
        // A repeated key keeps its first entry.
        if (slot == 0)
            slot = static_cast<std::uint32_t>(i + 1);
        else
            einmal = false;
    }
    return einmal;
}

std::optional<std::uint64_t> Schluesselzuordnung::id(std::string_view key) const {
    // Before the first build there is no table, and `platz` may not be called.
    if (tabelle_.empty()) return std::nullopt;
    const auto wert = tabelle_[platz(key, streuwert(key))];
    if (wert == 0) return std::nullopt;
    return eintraege_[wert - 1].id;
}

std::optional<std::string_view> Schluesselzuordnung::schluessel(std::uint64_t id) const {
    const auto e = std::ranges::lower_bound(eintraege_, id, {}, &Eintrag::id);
    // A removed entry keeps its id in the vector so that the binary search still works, hence the
    // extra test. The view answered holds only until the mapping is next changed.
    if (e == eintraege_.end() || e->id != id || !e->belegt()) return std::nullopt;
    return text(*e);
}

bool Schluesselzuordnung::einfuegen(std::string_view key, std::uint64_t id,
                                    std::optional<std::size_t> stelle) {
    // Ids may skip values but must rise, since the entry is appended and the vector has to stay
    // sorted. The largest id is refused because the next one would wrap to 0. A refusal changes
    // nothing.
    if (id < naechste_id_ || id == std::numeric_limits<std::uint64_t>::max() ||
        key.size() > std::numeric_limits<std::uint32_t>::max() ||
        eintraege_.size() + 2 >= kEntfernt || enthaelt(key))
        return false;
    // Rebuilt for the entries held, which leaves room for this one.
    if (3 * (anzahl_ + entfernt_ + 1) > 2 * tabelle_.size()) verdichten();
    // Written as a subtraction so that position plus length cannot overflow. Only the range is
    // checked: the caller must name the place where exactly these bytes stand. A position outside
    // the mapping leads to a copy instead.
    const bool im_abbild = stelle && *stelle <= abbild_.bytes().size() &&
                           key.size() <= abbild_.bytes().size() - *stelle;
    const auto streu = streuwert(key);
    // Made before the key is appended, because `daten_.size()` is still the key's start here.
    eintraege_.push_back({id, Eintrag::ort_von(im_abbild ? *stelle : daten_.size(), im_abbild),
                          static_cast<std::uint32_t>(key.size()), streu});
    if (!im_abbild) daten_.append(key);
    // The slot is sought only now, as `verdichten` above may have replaced the table and moved the
    // entries.
    tabelle_[platz(key, streu)] = static_cast<std::uint32_t>(eintraege_.size());
    ++anzahl_;
    naechste_id_ = id + 1;
    return true;
}

std::optional<std::uint64_t> Schluesselzuordnung::entfernen(std::string_view key) {
    if (tabelle_.empty()) return std::nullopt;
    const auto p = platz(key, streuwert(key));
    const auto wert = tabelle_[p];
    if (wert == 0) return std::nullopt;
    auto& e = eintraege_[wert - 1];
    e.freigeben();
    // Marked, not emptied: if keys A and B both belong in slot 3 and B went to 4, a 0 in slot 3
    // would end the search for B too early. The entry and its copied bytes remain as a gap until
    // `verdichten` clears them.
    tabelle_[p] = kEntfernt;
    --anzahl_;
    ++entfernt_;
    return e.id;
}

void Schluesselzuordnung::verdichten() {
    // Gaps are cheap until they outnumber the entries.
    std::size_t luecken = 0;
    for (const auto& e : eintraege_) luecken += e.belegt() ? 0 : 1;
    // Both conditions must hold: 2000 gaps beside 1500 entries are cleared, 1000 gaps beside 10
    // are not. The table is rebuilt either way, which frees the slots marked as removed.
    if (luecken > anzahl_ && luecken > 1024) {
        std::string daten;
        daten.reserve(daten_.size());
        std::vector<Eintrag> eintraege;
        eintraege.reserve(anzahl_);
        for (const auto& e : eintraege_) {
            if (!e.belegt()) continue;
            // A key in the mapped file stays there.
            if (e.im_abbild()) {
                eintraege.push_back(e);
                continue;
            }
            // The new start is noted before the append, and `text(e)` still reads the old
            // `daten_`, which is therefore replaced only after the loop.
            eintraege.push_back({e.id, Eintrag::ort_von(daten.size(), false), e.laenge, e.streu});
            daten.append(text(e));
        }
        daten_ = std::move(daten);
        eintraege_ = std::move(eintraege);
    }
    tabelle_aufbauen();
}

// Lets go of the mapping as well and puts the next id back to its initial value, so ids given
// before can occur again.
void Schluesselzuordnung::leeren() { *this = Schluesselzuordnung{}; }

void Schluesselzuordnung::seiten_abgeben() const {
    abbild_.seiten_abgeben(0, abbild_.bytes().size());
}

void Schluesselzuordnung::durchgehen(
    const std::function<void(std::uint64_t, std::string_view)>& je) const {
    // A walk reads every key: the mapped file's pages behind it go as it goes on, the rest at
    // its end.
    platform::Seitenabgabe abgabe(abbild_);
    // Goes in ascending id order. `je` must not insert or remove, since that can move the entries
    // and bytes being walked.
    for (const auto& e : eintraege_) {
        if (e.belegt()) je(e.id, text(e));
        if (e.im_abbild()) abgabe.bis(e.anfang());
    }
    seiten_abgeben();
}

}  // namespace kelvo::search
