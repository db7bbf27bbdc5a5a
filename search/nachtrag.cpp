/*
 * Changes to vectors become records in a buffer, and each record's place is kept in a list sorted
 * by id. An append writes the buffer as one checksummed piece, maps the file anew and turns buffer
 * offsets into file offsets; loading replays the file's pieces into the same list. A place is a
 * single number whose top bit tells buffer from file, so lookups and the walk treat both alike.
 * The counters follow each change of a place, and the count of whole bytes decides where the next
 * append starts.
 */
#include "search/nachtrag.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/dauerhaft.hpp"
#include "platform/deskriptor.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::search {

namespace {

constexpr std::string_view kopfzeichen = "KVNACHT1";
constexpr std::size_t kopflaenge = 16;
constexpr std::uint32_t stueckzeichen = 0x5453564B;
constexpr std::size_t stueckkopflaenge = 16;
constexpr std::size_t eintragskopf = 16;
// Far above any key the store makes; a longer one is not this form.
constexpr std::uint32_t laengster_schluessel = 1u << 16;

// All bits set, so the bit of kOffen is set here too: code that tests for kOffen has to rule out
// kWeg first.
constexpr std::uint64_t kWeg = std::numeric_limits<std::uint64_t>::max();
// The top bit marks an offset into stueck_; the 63 bits below carry the offset itself.
constexpr std::uint64_t kOffen = std::uint64_t{1} << 63;

// The next multiple of 8, with multiples kept as they are: 13 gives 16, 16 gives 16.
constexpr std::size_t aufgerundet(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const auto b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// Copies the bytes out, so the place needs no alignment; the caller has to make sure that
// sizeof(T) bytes are there.
template <class T>
T wert_bei(std::span<const std::uint8_t> bytes, std::size_t stelle) {
    T wert;
    std::memcpy(&wert, bytes.data() + stelle, sizeof wert);
    return wert;
}

// The type of the argument decides how many bytes are written, hence the casts to fixed widths at
// the calls.
template <class T>
void anfuegen(std::string& ziel, T wert) {
    ziel.append(reinterpret_cast<const char*>(&wert), sizeof wert);
}

// Pads the whole buffer, which pads its last part rightly only because every record begins at a
// multiple of 8.
void auffuellen(std::string& ziel) { ziel.resize(aufgerundet(ziel.size()), '\0'); }

// 8 + 4 + 4 bytes, which has to stay equal to kopflaenge, where reading starts the first piece.
std::string kopf(std::size_t breite) {
    std::string k(kopfzeichen);
    anfuegen(k, static_cast<std::uint32_t>(breite));
    anfuegen(k, std::uint32_t{0});
    return k;
}

// The records of one piece's payload, all checked before any is handed on.
// `ab`: where the payload stands in the file's bytes.
std::optional<std::vector<Nachtragseintrag>> stueck_lesen(std::span<const std::uint8_t> nutz,
                                                          std::size_t ab, std::size_t breite) {
    std::vector<Nachtragseintrag> eintraege;
    const std::size_t vektorbytes = aufgerundet(breite * sizeof(float));
    std::size_t i = 0;
    while (i < nutz.size()) {
        // i is below the size here, so the subtraction cannot wrap.
        if (nutz.size() - i < eintragskopf) return std::nullopt;
        Nachtragseintrag e;
        e.id = wert_bei<std::uint64_t>(nutz, i);
        const auto art = wert_bei<std::uint32_t>(nutz, i + 8);
        const auto laenge = wert_bei<std::uint32_t>(nutz, i + 12);
        i += eintragskopf;
        if (art != 1 && art != 2) return std::nullopt;
        e.art = static_cast<Nachtragseintrag::Art>(art);
        // The limit on the length comes first, then the padded length is held against what is
        // left, so the key and its padding both lie inside the payload.
        if (laenge > laengster_schluessel || aufgerundet(laenge) > nutz.size() - i)
            return std::nullopt;
        // Key and vector point into the bytes read and are valid only as long as those are.
        e.key = std::string_view(reinterpret_cast<const char*>(nutz.data() + i), laenge);
        e.key_stelle = ab + i;
        // A removal carries no key and a set must have one; either mismatch refuses the whole
        // piece.
        if ((e.art == Nachtragseintrag::Art::Entfernen) != (laenge == 0)) return std::nullopt;
        i += aufgerundet(laenge);
        if (e.art == Nachtragseintrag::Art::Setzen) {
            // At width 3 the 12 bytes of floats take 16; with a key of 5 bytes the record is 16 +
            // 8 + 16 = 40 bytes long.
            if (vektorbytes > nutz.size() - i) return std::nullopt;
            e.vektor = {reinterpret_cast<const float*>(nutz.data() + i), breite};
            i += vektorbytes;
        }
        eintraege.push_back(e);
    }
    return eintraege;
}

}  // namespace

std::expected<std::size_t, std::string> nachtrag_lesen(
    std::span<const std::uint8_t> bytes, std::size_t breite,
    const std::function<void(const Nachtragseintrag&)>& je) {
    if (bytes.size() < kopflaenge ||
        std::memcmp(bytes.data(), kopfzeichen.data(), kopfzeichen.size()) != 0)
        return std::unexpected(std::string("kein Nachtrag der Vektoren"));
    // Vectors are read in place as floats. With an aligned start and every part a multiple of 8
    // long, each vector is aligned too.
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(std::uint64_t) != 0)
        return std::unexpected(std::string("Nachtrag nicht ausgerichtet"));
    if (const auto b = wert_bei<std::uint32_t>(bytes, 8); b != breite)
        return std::unexpected(
            fmt::format("der Nachtrag hat die Vektorbreite {} statt {}", b, breite));
    // Stays at the end of the last whole piece and never passes the size, so the subtraction in
    // the loop cannot wrap. A file with only its head gives 16.
    std::size_t gueltig = kopflaenge;
    while (bytes.size() - gueltig >= stueckkopflaenge) {
        if (wert_bei<std::uint32_t>(bytes, gueltig) != stueckzeichen) break;
        const std::size_t laenge = wert_bei<std::uint32_t>(bytes, gueltig + 4);
        const auto summe = wert_bei<std::uint64_t>(bytes, gueltig + 8);
        const std::size_t anfang = gueltig + stueckkopflaenge;
        // Checked before the payload is touched: the length comes from the file and may reach past
        // its end.
        if (laenge == 0 || laenge % 8 != 0 || laenge > bytes.size() - anfang) break;
        const auto nutz = bytes.subspan(anfang, laenge);
        if (fnv1a(nutz) != summe) break;
        // A matching checksum is not enough: records that do not parse end the reading as well,
        // before any of this piece reaches `je`.
        auto eintraege = stueck_lesen(nutz, anfang, breite);
        if (!eintraege) break;
        for (const auto& e : *eintraege) je(e);
        gueltig = anfang + laenge;
    }
    return gueltig;
}

// Binary search, so plaetze_ has to stay sorted by id without duplicates.
Nachtragsschicht::Stand Nachtragsschicht::stand(std::uint64_t id) const {
    const auto it = std::ranges::lower_bound(plaetze_, id, {}, &Platz::id);
    if (it == plaetze_.end() || it->id != id) return Stand::Fremd;
    return it->lage == kWeg ? Stand::Weg : Stand::Da;
}

// The span points into the buffer or the mapping, so a later set or append can make it stale.
std::span<const float> Nachtragsschicht::vektor(std::uint64_t id) const {
    const auto it = std::ranges::lower_bound(plaetze_, id, {}, &Platz::id);
    if (it == plaetze_.end() || it->id != id || it->lage == kWeg) return {};
    return vektor_bei(it->lage);
}

// A new entry starts as kWeg, and the callers adjust lebend_ from there. `im_haupt` counts only
// when the entry is made, so a hidden id is counted once however often it changes. The reference
// holds until the next insertion.
Nachtragsschicht::Platz& Nachtragsschicht::platz(std::uint64_t id, bool im_haupt) {
    // New ids come in ascending order: the common case appends.
    if (plaetze_.empty() || plaetze_.back().id < id) {
        plaetze_.push_back({id, kWeg});
        if (im_haupt) ++verdeckt_;
        return plaetze_.back();
    }
    const auto it = std::ranges::lower_bound(plaetze_, id, {}, &Platz::id);
    if (it != plaetze_.end() && it->id == id) return *it;
    if (im_haupt) ++verdeckt_;
    return *plaetze_.insert(it, {id, kWeg});
}

void Nachtragsschicht::setzen(std::uint64_t id, std::string_view key, std::span<const float> v,
                              bool im_haupt) {
    auto& p = platz(id, im_haupt);
    // Set again under the same key before the piece is written: its record
    // there takes the new vector, so a piece holds each id once.
    if (p.lage != kWeg && (p.lage & kOffen) != 0) {
        // Works back from the vector to the key. For a first record with a 5-byte key the vector
        // stands at 24, the key at 24 - 8 = 16 and its length at 12. The std::min keeps a longer
        // key from wrapping below zero.
        const std::size_t vektor_ab = p.lage & ~kOffen;
        const std::size_t key_ab = vektor_ab - std::min(vektor_ab, aufgerundet(key.size()));
        if (key_ab >= eintragskopf &&
            wert_bei<std::uint32_t>(
                {reinterpret_cast<const std::uint8_t*>(stueck_.data()), stueck_.size()},
                key_ab - 4) == key.size() &&
            std::string_view(stueck_).substr(key_ab, key.size()) == key) {
            // The record is overwritten where it stands, so neither counter moves. `v` has to hold
            // breite_ floats, since readers take that many.
            std::memcpy(stueck_.data() + vektor_ab, v.data(), v.size_bytes());
            return;
        }
    }
    // Only a place that was kWeg adds a live vector; replacing one leaves the count.
    if (p.lage == kWeg) ++lebend_;
    anfuegen(stueck_, id);
    anfuegen(stueck_, static_cast<std::uint32_t>(Nachtragseintrag::Art::Setzen));
    anfuegen(stueck_, static_cast<std::uint32_t>(key.size()));
    stueck_.append(key);
    auffuellen(stueck_);
    // Taken after the key's padding and before the floats go in, so it is the vector's offset and
    // not the record's.
    p.lage = kOffen | stueck_.size();
    stueck_.append(reinterpret_cast<const char*>(v.data()), v.size_bytes());
    auffuellen(stueck_);
    ++eintraege_;
}

// Writes a record even when the id is already gone. Without key or vector it is just the 16-byte
// head, which needs no padding.
void Nachtragsschicht::entfernen(std::uint64_t id, bool im_haupt) {
    auto& p = platz(id, im_haupt);
    if (p.lage != kWeg) --lebend_;
    p.lage = kWeg;
    anfuegen(stueck_, id);
    anfuegen(stueck_, static_cast<std::uint32_t>(Nachtragseintrag::Art::Entfernen));
    anfuegen(stueck_, std::uint32_t{0});
    ++eintraege_;
}

// `lage` must not be kWeg: its masked bits would be taken for an offset.
std::span<const float> Nachtragsschicht::vektor_bei(std::uint64_t lage) const {
    const auto* basis = (lage & kOffen) != 0 ? reinterpret_cast<const std::uint8_t*>(stueck_.data())
                                             : abbild_.bytes().data();
    return {reinterpret_cast<const float*>(basis + (lage & ~kOffen)), breite_};
}

void Nachtragsschicht::durchgehen(
    const std::function<void(std::uint64_t, std::span<const float>)>& je, bool auch_weg) const {
    std::size_t gelesen = 0;
    // `je` must not set or remove ids in this layer, as that could move the entries being walked.
    for (const auto& p : plaetze_) {
        // The file is read once: its pages go again as the walk goes on.
        if (++gelesen % 4096 == 0) seiten_abgeben();
        if (p.lage != kWeg)
            je(p.id, vektor_bei(p.lage));
        else if (auch_weg)
            je(p.id, {});
    }
    seiten_abgeben();
}

std::expected<void, std::string> Nachtragsschicht::anhaengen(const std::filesystem::path& datei,
                                                             std::shared_mutex& tausch) {
    if (stueck_.empty()) return {};
    // Zero after leeren or a failed load: the file is then cut to nothing and begins again with a
    // head.
    const bool neu = gueltig_ == 0;
    // Opened without O_TRUNC, because the whole pieces already in the file have to stay.
    platform::Deskriptor fd(::open(datei.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return std::unexpected(platform::systemfehler_text(errno));
    std::string bytes = neu ? kopf(breite_) : std::string();
    const std::size_t stelle = neu ? 0 : gueltig_;
    anfuegen(bytes, stueckzeichen);
    anfuegen(bytes, static_cast<std::uint32_t>(stueck_.size()));
    anfuegen(bytes, fnv1a({reinterpret_cast<const std::uint8_t*>(stueck_.data()), stueck_.size()}));
    // Where the payload will start in the file: 16 + 16 = 32 in a new one, 216 when 200 bytes were
    // whole.
    const std::size_t nutz_anfang = stelle + bytes.size();
    // A torn tail of an earlier append goes before the piece is written over it.
    if (::ftruncate(fd.get(), static_cast<off_t>(stelle)) != 0 ||
        ::lseek(fd.get(), static_cast<off_t>(stelle), SEEK_SET) < 0)
        return std::unexpected(platform::systemfehler_text(errno));
    // The piece's head goes out before its payload; if the payload is cut short, the length or the
    // checksum gives it away on reading.
    if (auto k = platform::alles_schreiben(fd.get(), bytes); !k)
        return std::unexpected(platform::systemfehler_text(k.error()));
    if (auto s = platform::schreiben_und_sichern(fd.get(), stueck_); !s)
        return std::unexpected(s.error().text());
    if (neu)
        if (auto d = platform::auf_platte_bringen(datei.parent_path()); !d)
            return std::unexpected(d.error().text());
    // Mapped before the lock is taken, so readers wait only for the swap. Up to here no member has
    // changed, and after a failure the next call cuts back to the same place and writes the piece
    // again.
    auto abbild = platform::Dateiabbild::oeffnen(datei);
    if (!abbild) return std::unexpected(std::move(abbild.error()));
    abbild->verstreut_lesen();
    std::unique_lock sperre(tausch);
    // A vector at 24 in the buffer moves to 32 + 24 = 56 in a new file, without the flag. Offsets
    // and mapping have to change under the same lock, or a reader would pair one with the other's
    // old state.
    for (auto& p : plaetze_)
        if (p.lage != kWeg && (p.lage & kOffen) != 0) p.lage = nutz_anfang + (p.lage & ~kOffen);
    abbild_ = std::move(*abbild);
    gueltig_ = nutz_anfang + stueck_.size();
    // The next piece reuses the room: one buffer a piece, not a new one each time.
    stueck_.clear();
    return {};
}

std::expected<void, std::string> Nachtragsschicht::laden(
    const std::filesystem::path& datei, const std::function<bool(const Nachtragseintrag&)>& je,
    const std::function<bool(std::uint64_t)>& im_haupt) {
    leeren();
    std::error_code ec;
    if (!std::filesystem::exists(datei, ec)) return {};
    auto abbild = platform::Dateiabbild::oeffnen(datei);
    if (!abbild) return std::unexpected(std::move(abbild.error()));
    // Offsets are kept instead of pointers, measured from this start of the mapping.
    const auto anfang = abbild->bytes().data();
    platform::Seitenabgabe abgabe(*abbild);
    auto gelesen = nachtrag_lesen(abbild->bytes(), breite_, [&](const Nachtragseintrag& e) {
        // A record turned down leaves no place and no count, though its bytes still belong to the
        // whole pieces.
        if (!je(e)) return;
        auto& p = platz(e.id, im_haupt(e.id));
        if (e.art == Nachtragseintrag::Art::Entfernen) {
            // Later records overwrite the place, so for a set followed by a removal lebend_ goes
            // up and down again.
            if (p.lage != kWeg) --lebend_;
            p.lage = kWeg;
        } else {
            if (p.lage == kWeg) ++lebend_;
            p.lage = static_cast<std::uint64_t>(
                reinterpret_cast<const std::uint8_t*>(e.vektor.data()) - anfang);
        }
        ++eintraege_;
        // The key's address serves for removals too: their key is empty but still points into the
        // mapping.
        abgabe.bis(
            static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(e.key.data()) - anfang));
    });
    abbild->seiten_abgeben(0, abbild->bytes().size());
    if (!gelesen) {
        leeren();
        return std::unexpected(std::move(gelesen.error()));
    }
    abbild->verstreut_lesen();
    abbild_ = std::move(*abbild);
    // A torn tail lies beyond this count, and the next append cuts it off.
    gueltig_ = *gelesen;
    return {};
}

// Leaves breite_ and the file on disk alone; gueltig_ at 0 is what makes the next append start
// from the beginning.
void Nachtragsschicht::leeren() {
    plaetze_ = {};
    stueck_ = {};
    abbild_ = platform::Dateiabbild();
    gueltig_ = 0;
    lebend_ = 0;
    verdeckt_ = 0;
    eintraege_ = 0;
}

void Nachtragsschicht::seiten_abgeben() const { abbild_.seiten_abgeben(0, abbild_.bytes().size()); }

}  // namespace kelvo::search
