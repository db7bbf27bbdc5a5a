/*
 * Obtains embedding vectors for the memory search and converts them to and from their stored form.
 * suchzugang_laden gathers model, address and key into an access object; suchzugang_einbetten
 * sends texts through it, and einbettung_gebucht books the tokens used before passing on vectors
 * or an error. Vectors are stored as JSON text by vektor_text, and gespeicherte_einbettung reads
 * them back, checks their width and scales them to length one with einbettung_normieren.
 */
#include "mitarbeiter/gedaechtnissuche/einbettung.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "auth/speicher.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/tokenverbrauch.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::size_t kHoechstKomponenten = 65'536;

// Keeps suchraum from telling "host/v1/" and "host/v1" apart, which would give one endpoint two
// search spaces.
std::string ohne_schraegstriche(std::string_view adresse) {
    while (!adresse.empty() && adresse.back() == '/') adresse.remove_suffix(1);
    return std::string(adresse);
}

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// The numbers of an array spelled as `vektor_text` writes it: no spaces, every number with a
// fraction or an exponent. None for any other spelling, which the JSON reader then takes; both
// round each number the same way, and a search reads thousands of these.
std::optional<std::vector<float>> geschriebene_zahlen(std::string_view text, std::size_t breite) {
    const char* p = text.data();
    const char* const ende = p + text.size();
    // The length is checked first, so both ends may be read. The closing bracket also guarantees
    // that a character follows every comma, which the loop relies on when it reads *p.
    if (text.size() < 2 || *p != '[' || ende[-1] != ']') return std::nullopt;
    ++p;
    std::vector<float> v;
    v.reserve(breite);
    if (p == ende - 1) return v;
    for (;;) {
        const char* const anfang = p;
        if (*p == '-') ++p;
        if (p == ende || !ziffer(*p)) return std::nullopt;
        // JSON allows no digit after a leading zero: "0.5" goes on to its fraction, while "01.5"
        // stops at the 1 and is left to the JSON reader.
        if (*p == '0')
            ++p;
        else
            while (p != ende && ziffer(*p)) ++p;
        bool zahlwort = false;
        if (p != ende && *p == '.') {
            ++p;
            if (p == ende || !ziffer(*p)) return std::nullopt;
            while (p != ende && ziffer(*p)) ++p;
            zahlwort = true;
        }
        if (p != ende && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != ende && (*p == '+' || *p == '-')) ++p;
            if (p == ende || !ziffer(*p)) return std::nullopt;
            while (p != ende && ziffer(*p)) ++p;
            zahlwort = true;
        }
        // A bare integer is read by the JSON reader as an integer first.
        if (!zahlwort) return std::nullopt;
        double x = 0;
        // The range was delimited by the checks above, and the conversion must use all of it. A
        // number out of range, such as 1.5e999, is also left to the JSON reader.
        const auto r = std::from_chars(anfang, p, x);
        if (r.ec != std::errc() || r.ptr != p) return std::nullopt;
        v.push_back(static_cast<float>(x));
        if (p == ende) return std::nullopt;
        // A bracket ends the array only as the last character; "[1.5]2]" is turned down here.
        if (*p == ']') return p + 1 == ende ? std::optional(std::move(v)) : std::nullopt;
        if (*p != ',') return std::nullopt;
        ++p;
    }
}

}  // namespace

// Widening a float to double is exact, so reading the text and narrowing again gives the same
// float: 0.1f is written as 0.10000000149011612. Whole numbers keep a fraction ("1.0") and so suit
// the fast reader. A value that is not finite becomes null, which the reader rejects.
std::string vektor_text(const std::vector<float>& v) {
    json a = json::array();
    for (const float x : v) a.push_back(static_cast<double>(x));
    return a.dump();
}

std::optional<std::vector<float>> gespeicherte_einbettung(std::string_view text,
                                                          std::size_t breite) {
    auto v = geschriebene_zahlen(text, breite);
    if (!v) {
        // Parsing without exceptions yields a discarded value for broken text; that is no array,
        // so it ends in the same return.
        const auto a = json::parse(text, nullptr, false);
        if (!a.is_array()) return std::nullopt;
        v.emplace();
        v->reserve(a.size());
        for (const auto& x : a) {
            if (!x.is_number()) return std::nullopt;
            v->push_back(static_cast<float>(x.get<double>()));
        }
    }
    // A vector with another number of components cannot be compared with the query and counts as
    // absent.
    if (v->size() != breite) return std::nullopt;
    auto n = einbettung_normieren(*v);
    if (!n) return std::nullopt;
    return std::move(*n);
}

Ergebnis<std::vector<std::vector<float>>> einbettung_gebucht(const Suchzugang& zugang,
                                                             Einbettantwort antwort) {
    // A failed answer can have used tokens too, so consumption is taken from either side and
    // booked before the error is returned.
    const auto verbrauch = antwort ? antwort->verbrauch : antwort.error().verbrauch;
    if (zugang.verbrauch_buchen)
        zugang.verbrauch_buchen(zugang.gespraech, zugang.klient.modell, verbrauch.eingabe_token,
                                verbrauch.ausgabe_token);
    if (!antwort) return kontext::ohne_art(std::string(kEinbettungNichtVerfuegbar));
    return std::move(antwort->vektoren);
}

// The key under which vectors belong together: another address, model or suffix gives another
// hash, so vectors from different models do not mix.
std::string suchraum(std::string_view adresse, std::string_view modell) {
    return core::sha256_hex(ohne_schraegstriche(adresse) + "\n" + std::string(modell) +
                            "\ngedaechtnis-v1");
}

// Three outcomes: monostate if there is no core or no model is set, a string with the reason if
// something could not be read, otherwise the access.
Suchzugangsergebnis suchzugang_laden(app::Betrieb& betrieb,
                                     std::shared_ptr<platform::Schluesselbund> schluesselbund) {
    std::string modell;
    std::string adresse;
    {
        if (!betrieb.kern) return std::monostate{};
        // Never waits: a sync pass holding the core turns the search into a word search.
        auto kern = betrieb.kern->versuchen();
        if (!kern || !*kern) return std::string(kModellBelegt);
        auto& speicher = (**kern)->api.haupt.speicher;
        auto gelesen = store::store_get_meta(speicher, "llm_einbett_modell");
        if (!gelesen || !*gelesen || core::utf8::ist_leer(**gelesen)) return std::monostate{};
        modell = std::move(**gelesen);
        auto einstellung = app::modell_einstellung_laden(speicher);
        if (!einstellung) return app::appfehler_text(app::AppError::store(einstellung.error()));
        adresse = std::move(einstellung->url);
    }
    // The core's guard went out of scope with the block above, so the core is not held while the
    // credential store is read.
    std::optional<std::string> schluessel;
    // Without a credential store nothing can be stored: the endpoint gets no key.
    if (schluesselbund) {
        auto anmeldung = auth::abgelegte_anmeldung_laden(app::modell_ablage(schluesselbund),
                                                         app::kModellSchluesselEintrag);
        if (!anmeldung) return std::string(kModellschluesselUnlesbar);
        // The key is kept in the refresh_token field of the stored login; an empty one counts as
        // no key.
        if (*anmeldung && !(*anmeldung)->refresh_token.empty())
            schluessel = (*anmeldung)->refresh_token;
    }
    Suchzugang zugang{.gespraech = std::nullopt,
                      .klient = agent::einbetter_neu(adresse, modell, std::move(schluessel),
                                                     agent::einbett_zeitlimit),
                      .raum = suchraum(adresse, modell),
                      .datenordner = betrieb.datenordner,
                      .verbrauch_buchen = {}};
    // Without a reader the function stays empty, and einbettung_gebucht then skips the booking.
    if (betrieb.leser) {
        // Only the reader books; the access keeps nothing else of the runtime.
        app::Betrieb buchung;
        buchung.leser = betrieb.leser;
        zugang.verbrauch_buchen = [b = std::move(buchung)](std::optional<std::int64_t> g,
                                                           std::string_view m, std::uint32_t ein,
                                                           std::uint32_t aus) mutable {
            tokenverbrauch_speichern(b, g, m, kVerbrauchsanlass, ein, aus);
        };
    }
    return zugang;
}

Ergebnis<std::vector<std::vector<float>>> suchzugang_einbetten(const Suchzugang& zugang,
                                                               std::span<const std::string> texte) {
    return einbettung_gebucht(zugang, agent::einbetten(zugang.klient, texte));
}

// Divides by the Euclidean length: (3, 4) has the sum 25 and the length 5 and becomes (0.6, 0.8).
// Empty, oversized or non-finite input gives an error instead of a vector.
Ergebnis<std::vector<float>> einbettung_normieren(std::span<const float> vektor) {
    if (vektor.empty() || vektor.size() > kHoechstKomponenten ||
        std::ranges::any_of(vektor, [](float x) { return !std::isfinite(x); }))
        return kontext::ohne_art(std::string(kVektorUngueltig));
    // Summed in double because squares soon leave the range of float: 1e30 squared is 1e60.
    double summe = 0.0;
    for (const float x : vektor) summe += static_cast<double>(x) * static_cast<double>(x);
    const double laenge = std::sqrt(summe);
    // A zero vector has no direction, and dividing by its length would fill the result with NaN.
    if (summe == 0.0 || !std::isfinite(laenge)) return kontext::ohne_art(std::string(kVektorLeer));
    std::vector<float> n;
    n.reserve(vektor.size());
    for (const float x : vektor) n.push_back(static_cast<float>(static_cast<double>(x) / laenge));
    return n;
}

}  // namespace kelvo::mitarbeiter
