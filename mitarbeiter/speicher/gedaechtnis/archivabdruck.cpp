/*
 * Turns the stored contents of one topic into a byte stream and a SHA-256 digest of it, so that a
 * later run can tell whether the covered data has changed. themenarchiv_abdruck hashes what
 * themenarchiv_strom emits: the check passed in, the digest from dateidaten_abdruck, the editor
 * sessions, the follow-up conditions and then the rows of kArchivtabellen. The bytes pass through
 * a Senke, which buffers them on their way to the receiver. A storage error ends the run at once,
 * and the receiver may by then have got part of the stream.
 */
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/aufbewahrung.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
using store::Spaltentyp;
using store::Verbindung;
using store::Zeile;

// Collects the small pieces of the stream and hands them on in large ones: most values are a
// few bytes, and each hand-over costs more than copying them.
class Senke {
  public:
    // Keeps only a reference to `ziel`, so the function object has to outlive this Senke,
    // destructor included. Twice the threshold is reserved because escapes can push the buffer
    // past kGroesse.
    explicit Senke(const std::function<void(std::string_view)>& ziel) : ziel_(ziel) {
        puffer_.reserve(2 * kGroesse);
    }
    Senke(const Senke&) = delete;
    Senke& operator=(const Senke&) = delete;
    // Hands on what is still pending, also on an early return after an error.
    ~Senke() { leeren(); }
    void operator()(std::string_view stueck) {
        // Pending bytes go out before a large piece bypasses the buffer, otherwise the stream
        // would change order. With 65,000 bytes pending, a piece of 600 would exceed 65,536, so
        // the buffer is flushed and the piece starts the next one; a piece of 70,000 goes straight
        // to ziel_.
        if (puffer_.size() + stueck.size() > kGroesse) {
            leeren();
            if (stueck.size() >= kGroesse) {
                ziel_(stueck);
                return;
            }
        }
        puffer_.append(stueck);
    }
    // The length field: unsigned 64 bits, little-endian.
    void laenge(std::uint64_t n) {
        // Shifted out byte by byte, so the result does not depend on the machine's byte order: 300
        // becomes 44, 1 and six zeros.
        std::array<char, 8> b{};
        for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((n >> (8 * i)) & 0xff);
        (*this)({b.data(), b.size()});
    }
    // A text as a JSON string behind its length, escaped straight into the buffer.
    void json_zeichenkette_mit_laenge(std::string_view roh) {
        // Room is made first, since nothing may be flushed between the placeholder and the moment
        // the length is patched into it. The 10 counts eight length bytes and two quotes; escapes
        // are not known yet, so the buffer may still outgrow kGroesse and is then flushed at the
        // end.
        if (puffer_.size() + roh.size() + 10 > kGroesse) leeren();
        const auto anfang = puffer_.size();
        puffer_.append(8, '\0');
        core::json::detail::Writer(puffer_).string(roh);
        // Counts the escaped text with its quotes but not the placeholder: for ab that is 4.
        const auto n = static_cast<std::uint64_t>(puffer_.size() - anfang - 8);
        for (int i = 0; i < 8; ++i) puffer_[anfang + i] = static_cast<char>((n >> (8 * i)) & 0xff);
        if (puffer_.size() >= kGroesse) leeren();
    }
    void leeren() {
        if (puffer_.empty()) return;
        ziel_(puffer_);
        puffer_.clear();
    }

  private:
    static constexpr std::size_t kGroesse = 1 << 16;
    const std::function<void(std::string_view)>& ziel_;
    std::string puffer_;
};

void laenge_dazu(Senke& s, std::uint64_t n) { s.laenge(n); }

// Every byte's decimal text followed by a comma, padded to four characters, and its length.
struct Bytetext {
    std::array<char, 4> text{};
    unsigned char laenge = 0;
};
// Digits come out lowest first and are then reversed: 207 yields 7, 0, 2 and is stored as "207,"
// with length 4, while 5 is stored as "5," with length 2. The do-while gives 0 its digit.
constexpr auto kBytetexte = [] {
    std::array<Bytetext, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        char ziffern[3];
        unsigned n = 0, x = b;
        do {
            ziffern[n++] = static_cast<char>('0' + x % 10);
            x /= 10;
        } while (x);
        for (unsigned k = 0; k < n; ++k) t[b].text[k] = ziffern[n - 1 - k];
        t[b].text[n] = ',';
        t[b].laenge = static_cast<unsigned char>(n + 1);
    }
    return t;
}();

// A column value as JSON into the stream: its length first, then its text; a BLOB's array is
// written piece by piece and never built whole.
Ergebnis<void> wert_als_json_dazu(Senke& s, const Zeile& z, int i) {
    switch (z.typ(i)) {
        case Spaltentyp::Blob: {
            auto b = z.bytes(i);
            if (!b) return kontext::aus_speicher(b.error());
            // The general path turns the last comma into the closing bracket; without any byte it
            // would overwrite the opening one instead.
            if (b->empty()) {
                laenge_dazu(s, 2);
                s("[]");
                return {};
            }
            // The bracket, then digits and a comma per byte, the last comma becoming the
            // closing bracket.
            std::uint64_t laenge = 1;
            // Summed up ahead because the length precedes the text: bytes 5 and 207 give 1 + 2 + 4
            // = 7, the size of [5,207].
            for (const auto c : *b) laenge += 2u + (c >= 10) + (c >= 100);
            laenge_dazu(s, laenge);
            std::array<char, 4096> puffer{};
            std::size_t n = 0;
            puffer[n++] = '[';
            for (const auto c : *b) {
                // Flushing before a byte is added, not after, leaves at least one byte's text in
                // the buffer when the loop ends, so the last comma is still there to be replaced.
                if (n + 4 > puffer.size()) {
                    s({puffer.data(), n});
                    n = 0;
                }
                // All four characters go in; only the text's own length counts.
                std::memcpy(puffer.data() + n, kBytetexte[c].text.data(), 4);
                n += kBytetexte[c].laenge;
            }
            puffer[n - 1] = ']';
            s({puffer.data(), n});
            return {};
        }
        case Spaltentyp::Null: {
            laenge_dazu(s, 4);
            s("null");
            return {};
        }
        case Spaltentyp::Ganzzahl: {
            auto w = z.i64(i);
            if (!w) return kontext::aus_speicher(w.error());
            std::array<char, 24> t{};
            const auto ende = std::to_chars(t.data(), t.data() + t.size(), *w).ptr;
            laenge_dazu(s, static_cast<std::uint64_t>(ende - t.data()));
            s({t.data(), static_cast<std::size_t>(ende - t.data())});
            return {};
        }
        case Spaltentyp::Kommazahl: {
            auto w = z.f64(i);
            if (!w) return kontext::aus_speicher(w.error());
            // JSON has no infinity or NaN, so these are written as null.
            const auto t = std::isfinite(*w) ? core::json::dump(json(*w)) : std::string("null");
            laenge_dazu(s, t.size());
            s(t);
            return {};
        }
        default:
            // The writer's escapes; an ill-formed sequence becomes U+FFFD.
            s.json_zeichenkette_mit_laenge(z.roh(i));
            return {};
    }
}

// A column value with its type tag, raw.
Ergebnis<void> typwert_dazu(Senke& s, const Zeile& z, int i) {
    // The tag keeps apart values whose bytes could otherwise match, such as the integer 0 and an
    // empty text. The tag numbers enter the digest and must stay as they are.
    const auto tag = [&](char t) { s({&t, 1}); };
    switch (z.typ(i)) {
        case Spaltentyp::Null:
            tag(0);
            return {};
        case Spaltentyp::Ganzzahl: {
            auto w = z.i64(i);
            if (!w) return kontext::aus_speicher(w.error());
            tag(1);
            // Used here as a plain 64-bit writer, not for a length: -1 becomes eight bytes of 255.
            laenge_dazu(s, static_cast<std::uint64_t>(*w));
            return {};
        }
        case Spaltentyp::Kommazahl: {
            auto w = z.f64(i);
            if (!w) return kontext::aus_speicher(w.error());
            tag(2);
            laenge_dazu(s, std::bit_cast<std::uint64_t>(*w));
            return {};
        }
        case Spaltentyp::Blob: {
            auto b = z.bytes(i);
            if (!b) return kontext::aus_speicher(b.error());
            tag(4);
            laenge_dazu(s, b->size());
            s({reinterpret_cast<const char*>(b->data()), b->size()});
            return {};
        }
        default: {
            const auto t = z.roh(i);
            tag(3);
            laenge_dazu(s, t.size());
            s(t);
            return {};
        }
    }
}

// The table's name, then every row of the range in rowid order, every value through `wert`.
template <class Wert>
Ergebnis<void> tabelle_dazu(Senke& s, Verbindung& v, std::int64_t g, std::string_view tabelle,
                            std::string_view bedingung, Wert wert) {
    s(tabelle);
    // SELECT * follows the table's own columns, so a schema change alters the stream even for
    // unchanged rows. The ORDER BY is needed because SQLite otherwise promises no row order, and
    // equal data could then give different digests.
    auto a = v.vorbereiten(kontext::bereich_einsetzen("SELECT * FROM " + std::string(tabelle) +
                                                      " WHERE " + std::string(bedingung) +
                                                      " ORDER BY rowid"));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(g);
    for (;;) {
        auto schritt = a->schritt();
        if (!schritt) return kontext::aus_speicher(schritt.error());
        if (!*schritt) return {};
        const auto z = a->zeile();
        for (int i = 0; i < z.spalten(); ++i)
            if (auto r = wert(s, z, i); !r) return r;
    }
}

constexpr std::string_view kErinnerungImBereich =
    "erinnerung IN (SELECT id FROM gedaechtnis_erinnerungen WHERE gespraech IN $bereich)";

// The order enters the digest: moving, adding or removing an entry makes fingerprints stored
// earlier mismatch. A table that is not read into the stream can change without the fingerprint
// noticing. The size must match the entries, as a surplus slot would hold an empty name and its
// SELECT would fail.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kArchivtabellen{{
    {"arbeitsdokumente", "gespraech IN $bereich"},
    {"dokument_quellen",
     "dokument IN (SELECT id FROM arbeitsdokumente WHERE gespraech IN $bereich)"},
    {"mitarbeiter_ablaeufe", "gespraech IN $bereich"},
    {"mitarbeiter_schritte",
     "ablauf IN (SELECT id FROM mitarbeiter_ablaeufe WHERE gespraech IN $bereich)"},
    {"gedaechtnis_bezuege", "gespraech IN $bereich"},
    {"gedaechtnis_begruendungen",
     "version IN (SELECT v.id FROM gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON "
     "e.id=v.erinnerung WHERE e.gespraech IN $bereich)"},
    {"gedaechtnis_ordnung", kErinnerungImBereich},
    {"gedaechtnis_ordnung_verlauf", kErinnerungImBereich},
    {"wiedervorlagen", "gespraech IN $bereich"},
    {"wiedervorlagen_versionen",
     "id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich)"},
    {"nachrichten", "gespraech IN $bereich"},
    {"arbeit", "gespraech IN $bereich"},
    {"aktionen", "gespraech IN $bereich"},
    {"wissen", "gespraech IN $bereich"},
    {"gedaechtnis_faeden", "gespraech IN $bereich"},
    {"gedaechtnis_erinnerungen", "gespraech IN $bereich"},
    {"gedaechtnis_abschnitte", "gespraech IN $bereich"},
    {"gedaechtnis_objekte", "gespraech IN $bereich"},
    {"gedaechtnis_pflege_protokoll", "gespraech IN $bereich"},
    {"gedaechtnis_versionen", kErinnerungImBereich},
    {"gedaechtnis_pflege", kErinnerungImBereich},
}};

}  // namespace

Ergebnis<std::string> dateidaten_abdruck(Verbindung& v, std::int64_t g) {
    if (auto r = datei_tabellen_anlegen(v); !r) return std::unexpected(r.error());
    core::Sha256Strom strom;
    const std::function<void(std::string_view)> ziel = [&](std::string_view stueck) {
        strom.dazu(stueck);
    };
    Senke s(ziel);
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDateitabellen{{
        {"agent_file_scopes", "conversation IN $bereich"},
        {"agent_file_plans", "conversation IN $bereich"},
        {"agent_file_plan_changes",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)"},
        {"agent_file_versions", "conversation IN $bereich"},
        {"agent_file_payloads",
         "plan_id IN (SELECT id FROM agent_file_plans WHERE conversation IN $bereich)"},
    }};
    // Raw typed values keep BLOBs at their own size; the JSON form would spend up to four
    // characters on each byte.
    for (const auto& [tabelle, bedingung] : kDateitabellen)
        if (auto r = tabelle_dazu(s, v, g, tabelle, bedingung, typwert_dazu); !r)
            return std::unexpected(r.error());
    // Has to come before fertig(): bytes still buffered would otherwise reach `strom` only from
    // the destructor, after the digest was taken.
    s.leeren();
    return core::sha256_hex(strom.fertig());
}

Ergebnis<void> themenarchiv_strom(Verbindung& v, std::int64_t g, const json& pruefung,
                                  const std::function<void(std::string_view)>& ziel) {
    Senke s(ziel);
    // With the check itself in the stream, a changed outcome alters the fingerprint even where the
    // rows are the same.
    s(core::json::dump(pruefung));
    auto dateien = dateidaten_abdruck(v, g);
    if (!dateien) return std::unexpected(dateien.error());
    s(*dateien);
    auto sitzungen = editor_sitzungen_als_json(v, g, Sitzungsbereich::Thema);
    if (!sitzungen) return std::unexpected(sitzungen.error());
    s(*sitzungen);
    s("follow_up_conditions");
    {
        auto a = v.vorbereiten(kontext::bereich_einsetzen(
            "SELECT reminder_id,definition,last_result,checked_at FROM follow_up_conditions WHERE "
            "reminder_id IN (SELECT id FROM wiedervorlagen WHERE gespraech IN $bereich) ORDER BY "
            "reminder_id"));
        if (!a) return kontext::aus_speicher(a.error());
        a->binden(g);
        for (;;) {
            auto schritt = a->schritt();
            if (!schritt) return kontext::aus_speicher(schritt.error());
            if (!*schritt) break;
            const auto z = a->zeile();
            auto id = z.i64(0);
            auto definition = z.text(1);
            auto ergebnis = z.text_opt(2);
            auto geprueft = z.i64(3);
            if (!id) return kontext::aus_speicher(id.error());
            if (!definition) return kontext::aus_speicher(definition.error());
            if (!ergebnis) return kontext::aus_speicher(ergebnis.error());
            if (!geprueft) return kontext::aus_speicher(geprueft.error());
            // A missing last_result becomes null and so stays distinct from an empty text.
            const auto text = core::json::dump(
                json::array({*id, std::move(*definition),
                             *ergebnis ? json(std::move(**ergebnis)) : json(nullptr), *geprueft}));
            laenge_dazu(s, text.size());
            s(text);
        }
    }
    for (const auto& [tabelle, bedingung] : kArchivtabellen)
        if (auto r = tabelle_dazu(s, v, g, tabelle, bedingung, wert_als_json_dazu); !r)
            return std::unexpected(r.error());
    // Leaves the destructor nothing to send on success. An exception from `ziel` can then reach
    // the caller, whereas one leaving a destructor would end the program.
    s.leeren();
    return {};
}

// The digest depends on the byte sequence alone, not on how Senke cuts it into pieces, so kGroesse
// can change without invalidating stored fingerprints.
Ergebnis<std::string> themenarchiv_abdruck(Verbindung& v, std::int64_t g, const json& pruefung) {
    core::Sha256Strom strom;
    if (auto r = themenarchiv_strom(v, g, pruefung,
                                    [&](std::string_view stueck) { strom.dazu(stueck); });
        !r)
        return std::unexpected(r.error());
    return core::sha256_hex(strom.fertig());
}

}  // namespace kelvo::mitarbeiter
