/*
 * Keeps sign-ins in the system's keyring as JSON, split into pieces because an entry's size is
 * limited here. The entry under the account's key is the head: it names the format, the generation
 * and the number of pieces, followed by the first piece. A write puts the further pieces under the
 * generation not in use and replaces the head last, so a reader finds either the old set or the
 * new one. Loading also understands two older layouts and moves entries over from an older service
 * name. Load, store and remove run under one process-wide lock; the helpers and the thin store
 * wrappers do not take it themselves.
 */
#include "auth/speicher.hpp"

#include <charconv>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/gesperrt.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::auth {
namespace {

// An ASCII character counts as 2, so 1,248 of them fit. The head line is added to the first piece
// without being counted.
constexpr std::size_t kStueckBytes = 2496;  // UTF-16 bytes of one piece
// Includes the piece in the head, so further pieces are numbered 1 to 31.
constexpr std::size_t kHoechstStuecke = 32;
constexpr std::string_view kFormat2 = "tarvex/2";
constexpr std::string_view kFormat1 = "tarvex/1";

// Only the refresh token is stored; the account name comes from the key when reading.
struct Abgelegt {
    std::string refresh_token;
    static constexpr auto json_fields() {
        return core::json::record("Abgelegt",
                                  core::json::field("refresh_token", &Abgelegt::refresh_token));
    }
};

// Guards no data of its own, only the order of the store calls, hence the monostate. The local
// static is created on first use, and that is thread-safe.
core::Gesperrt<std::monostate>& anmeldeablage_sperre() {
    static core::Gesperrt<std::monostate> sperre;
    return sperre;
}

Anmeldefehler speicherfehler(const platform::SchluesselbundFehler& f) {
    return Anmeldefehler::speicher(std::string(f.text()));
}

// Piece names of the older format without generations, such as "k#1"; the overload below gives
// "k#a#1".
std::string stueck_name(std::string_view schluessel, std::size_t i) {
    return std::string(schluessel) + "#" + std::to_string(i);
}
std::string stueck_name(std::string_view schluessel, char generation, std::size_t i) {
    return std::string(schluessel) + "#" + generation + "#" + std::to_string(i);
}

// The user names of the service's entries of this key, when the store can
// list them: removals of names it shows absent are skipped, with the same
// outcome and far fewer calls.
std::optional<std::set<std::string>> vorhandene(Anmeldespeicher& speicher, std::string_view dienst,
                                                std::string_view schluessel) {
    auto namen = speicher.benutzer_auflisten(dienst, schluessel);
    // Without a listing the callers try to remove every possible name.
    if (!namen) return std::nullopt;
    return std::set<std::string>(namen->begin(), namen->end());
}

// Splits between code points, never inside one. Example: 3,000 ASCII characters count as 6,000
// bytes and give pieces of 1,248, 1,248 and 504 characters.
std::expected<std::vector<std::string>, Anmeldefehler> stuecke_bilden(std::string_view text) {
    // Starts with one piece, so even an empty text has the element the head needs.
    std::vector<std::string> stuecke(1);
    std::size_t bytes = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t anfang = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        // Code points from U+10000 take a surrogate pair in UTF-16, hence 4 bytes.
        const std::size_t groesse = c >= 0x10000 ? 4 : 2;
        if (!stuecke.back().empty() && bytes + groesse > kStueckBytes) {
            stuecke.emplace_back();
            bytes = 0;
        }
        stuecke.back().append(text.substr(anfang, pos - anfang));
        bytes += groesse;
    }
    if (stuecke.size() > kHoechstStuecke)
        return std::unexpected(Anmeldefehler::speicher(
            "Die Anmeldung braucht " + std::to_string(stuecke.size()) + " Einträge, erlaubt sind " +
            std::to_string(kHoechstStuecke) + "."));
    return stuecke;
}

std::expected<void, Anmeldefehler> stuecke_schreiben(Anmeldespeicher& speicher,
                                                     std::string_view dienst,
                                                     const Anmeldung& anmeldung) {
    const std::string_view k = anmeldung.name;
    // Checked before the first write, so an unusable token leaves the stored sign-in untouched.
    if (!platform::utf8_gueltig(anmeldung.refresh_token))
        return std::unexpected(
            Anmeldefehler::speicher("Anmeldung unschreibbar: invalid UTF-8 in the token"));
    const auto stuecke = stuecke_bilden(core::json::to_json(Abgelegt{anmeldung.refresh_token}));
    if (!stuecke) return std::unexpected(stuecke.error());
    const std::size_t n = stuecke->size();

    const auto kopf = anmeldespeicher_lesen(speicher, dienst, k);
    if (!kopf) return std::unexpected(kopf.error());
    // Picks the generation the current head does not use. No head, an older format or generation b
    // all lead to a.
    const char g = (*kopf && (*kopf)->starts_with("tarvex/2 a ")) ? 'b' : 'a';

    // If one of these writes fails, the old head still points to its own complete pieces and stays
    // readable.
    for (std::size_t i = 1; i < n; ++i)
        if (auto r =
                anmeldespeicher_schreiben(speicher, dienst, stueck_name(k, g, i), (*stuecke)[i]);
            !r)
            return r;
    const std::string neuer_kopf =
        std::string(kFormat2) + " " + g + " " + std::to_string(n) + "\n" + (*stuecke)[0];
    // This single write switches to the new sign-in. It must come after the pieces, or the head
    // would announce entries that do not exist yet.
    if (auto r = anmeldespeicher_schreiben(speicher, dienst, k, neuer_kopf); !r) return r;

    const auto da = vorhandene(speicher, dienst, k);
    // Clears what the new head does not refer to. With g = 'b' and n = 3, "k#b#1" and "k#b#2"
    // stay, while "k#b#3" onwards and all "k#i" and "k#a#i" go. Counting from 1 spares the head.
    // The new sign-in is already in force, even if a removal fails and is reported.
    for (std::size_t i = 1; i < kHoechstStuecke; ++i) {
        std::vector<std::string> weg{stueck_name(k, i)};
        if (!(g == 'a' && i < n)) weg.push_back(stueck_name(k, 'a', i));
        if (!(g == 'b' && i < n)) weg.push_back(stueck_name(k, 'b', i));
        for (const auto& name : weg) {
            if (da && !da->contains(name)) continue;
            if (auto r = anmeldespeicher_entfernen(speicher, dienst, name); !r) return r;
        }
    }
    return {};
}

// The piece count of a head body: an unsigned decimal number, "+" allowed,
// from 1 to 32.
std::optional<std::size_t> stueckzahl(std::string_view text) {
    text = core::utf8::trimmen(text);
    // from_chars does not accept a leading plus sign.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    // Rejects overflow as well as trailing characters, such as "3x".
    if (fehler != std::errc{} || ende != text.data() + text.size()) return std::nullopt;
    // The upper limit also bounds the number of store calls the reading loop can make.
    if (wert < 1 || wert > kHoechstStuecke) return std::nullopt;
    return static_cast<std::size_t>(wert);
}

std::expected<std::optional<Anmeldung>, Anmeldefehler> lesen_unter(Anmeldespeicher& speicher,
                                                                   std::string_view dienst,
                                                                   std::string_view k) {
    const auto kopf = anmeldespeicher_lesen(speicher, dienst, k);
    if (!kopf) return std::unexpected(kopf.error());
    if (!*kopf) return std::optional<Anmeldung>();
    // This view and koerper point into kopf, which must live as long as they are used.
    const std::string_view t = **kopf;

    std::string json;
    std::optional<char> generation;
    std::optional<std::string_view> koerper;
    if (t.size() >= 9 && t.starts_with("tarvex/2 ")) {
        const auto rest = t.substr(9);
        const auto leer = rest.find(' ');
        // The generation is exactly one character, a or b. With the blank at index 1, rest[0] is
        // sure to exist.
        if (leer == std::string_view::npos || leer != 1 || (rest[0] != 'a' && rest[0] != 'b'))
            return std::unexpected(Anmeldefehler::speicher("Ungültige Ablagegeneration."));
        generation = rest[0];
        koerper = rest.substr(leer + 1);
    } else if (t.starts_with(kFormat1)) {
        // The body still begins with the blank after the format word; stueckzahl trims it, so " 3"
        // reads as 3.
        koerper = t.substr(kFormat1.size());
    } else {
        // Without a format word the whole entry is the JSON text.
        json = std::string(t);
    }

    if (koerper) {
        const auto zeilenende = koerper->find('\n');
        const auto anzahl = zeilenende == std::string_view::npos
                                ? std::nullopt
                                : stueckzahl(koerper->substr(0, zeilenende));
        if (!anzahl)
            return std::unexpected(
                Anmeldefehler::speicher("Der Kopf der abgelegten Anmeldung ist unlesbar."));
        json = std::string(koerper->substr(zeilenende + 1));
        // Piece 0 came with the head, so a count of 1 reads nothing more. The order matters,
        // because the pieces are simply joined before parsing.
        for (std::size_t i = 1; i < *anzahl; ++i) {
            const auto name = generation ? stueck_name(k, *generation, i) : stueck_name(k, i);
            const auto stueck = anmeldespeicher_lesen(speicher, dienst, name);
            if (!stueck) return std::unexpected(stueck.error());
            if (!*stueck)
                return std::unexpected(Anmeldefehler::speicher(
                    "Die abgelegte Anmeldung ist unvollständig: Stück " + std::to_string(i) +
                    " von " + std::to_string(*anzahl) + " fehlt."));
            json += **stueck;
        }
    }

    const auto abgelegt = core::json::from_json<Abgelegt>(json);
    // The entry contains the refresh token, so the parser's message is not passed on as it is.
    if (!abgelegt)
        return std::unexpected(Anmeldefehler::speicher(
            "Abgelegte Anmeldung unlesbar: " + lesefehler_ohne_werte(abgelegt.error().text())));
    Anmeldung a;
    a.name = std::string(k);
    a.refresh_token = abgelegt->refresh_token;
    return a;
}

// Removes every name either format can use, without consulting the head, so leftovers of a damaged
// entry go too. A failure does not stop the loop; the last error is returned.
std::expected<void, Anmeldefehler> alle_entfernen_unter(Anmeldespeicher& speicher,
                                                        std::string_view dienst,
                                                        std::string_view k) {
    std::expected<void, Anmeldefehler> ergebnis;
    const auto da = vorhandene(speicher, dienst, k);
    for (std::size_t i = 0; i < kHoechstStuecke; ++i) {
        // The head goes first. Once it is gone, the sign-in counts as absent even if pieces
        // remain.
        for (const auto& name : {i == 0 ? std::string(k) : stueck_name(k, i),
                                 stueck_name(k, 'a', i), stueck_name(k, 'b', i)}) {
            if (da && !da->contains(name)) continue;
            if (auto r = anmeldespeicher_entfernen(speicher, dienst, name); !r) ergebnis = r;
        }
    }
    return ergebnis;
}

std::expected<std::optional<Anmeldung>, Anmeldefehler> lesen_mit_umzug(const Anmeldeablage& a,
                                                                       std::string_view k) {
    auto gefunden = lesen_unter(*a.speicher, a.dienst, k);
    // Returns on an error, on a hit, or when the service is not the default one, since only that
    // has an older name to look under.
    if (!gefunden || *gefunden || a.dienst != kAnmeldeDienst) return gefunden;
    auto alt = lesen_unter(*a.speicher, kAlterAnmeldeDienst, k);
    if (!alt || !*alt) return alt;
    // Written under the new name before the old entry is removed, so a failure in between leaves
    // at least one copy. The next load then finds the new one first.
    if (auto r = stuecke_schreiben(*a.speicher, a.dienst, **alt); !r)
        return std::unexpected(r.error());
    if (auto r = alle_entfernen_unter(*a.speicher, kAlterAnmeldeDienst, k); !r)
        return std::unexpected(r.error());
    return alt;
}

// The lock is held in z until f has returned. f must return a std::expected with Anmeldefehler,
// because a failed lock is reported through the same type.
template <class F>
auto gesperrt(F&& f) -> decltype(f()) {
    auto z = anmeldeablage_sperre().sperren();
    if (!z) return std::unexpected(Anmeldefehler::speicher("Anmeldespeicher ist nicht verfügbar."));
    return f();
}

}  // namespace

// An absent entry is an empty optional and no error; store errors become the sign-in's error type.
std::expected<std::optional<std::string>, Anmeldefehler> anmeldespeicher_lesen(
    Anmeldespeicher& speicher, std::string_view dienst, std::string_view benutzer) {
    auto r = speicher.lesen(dienst, benutzer);
    if (!r) return std::unexpected(speicherfehler(r.error()));
    return std::move(*r);
}

std::expected<void, Anmeldefehler> anmeldespeicher_schreiben(Anmeldespeicher& speicher,
                                                             std::string_view dienst,
                                                             std::string_view benutzer,
                                                             std::string_view geheimnis) {
    auto r = speicher.schreiben(dienst, benutzer, geheimnis);
    if (!r) return std::unexpected(speicherfehler(r.error()));
    return {};
}

std::expected<void, Anmeldefehler> anmeldespeicher_entfernen(Anmeldespeicher& speicher,
                                                             std::string_view dienst,
                                                             std::string_view benutzer) {
    auto r = speicher.entfernen(dienst, benutzer);
    if (!r) return std::unexpected(speicherfehler(r.error()));
    return {};
}

// Loading may write, since it can move an old entry, and so it needs the lock like the other two.
std::expected<std::optional<Anmeldung>, Anmeldefehler> abgelegte_anmeldung_laden(
    const Anmeldeablage& ablage, std::string_view schluessel) {
    return gesperrt([&] { return lesen_mit_umzug(ablage, schluessel); });
}

std::expected<void, Anmeldefehler> anmeldung_ablegen(const Anmeldeablage& ablage,
                                                     const Anmeldung& anmeldung) {
    return gesperrt([&] { return stuecke_schreiben(*ablage.speicher, ablage.dienst, anmeldung); });
}

std::expected<void, Anmeldefehler> abgelegte_anmeldung_entfernen(const Anmeldeablage& ablage,
                                                                 std::string_view schluessel) {
    return gesperrt([&]() -> std::expected<void, Anmeldefehler> {
        std::expected<void, Anmeldefehler> ergebnis;
        // The old service name must be cleared as well, or the next load would find the entry
        // there and bring the removed sign-in back.
        if (ablage.dienst == kAnmeldeDienst)
            ergebnis = alle_entfernen_unter(*ablage.speicher, kAlterAnmeldeDienst, schluessel);
        // Runs even if the first removal failed. If both fail, this error is the one returned.
        if (auto r = alle_entfernen_unter(*ablage.speicher, ablage.dienst, schluessel); !r)
            ergebnis = r;
        return ergebnis;
    });
}

}  // namespace kelvo::auth
