/*
 * Stores a connection key in the credential store as numbered pieces plus a head entry that counts
 * them, and puts it together again. Reading and writing both derive the head's name from the data
 * directory first, so a missing directory ends them before the store is touched. Writing stores
 * the pieces, then the head, then removes surplus pieces; reading starts from the head and needs
 * every piece it counts.
 */
#include "app/anbindungen/schluessel.hpp"

#include <charconv>
#include <vector>

#include "core/sha256.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

constexpr std::size_t kStueckEinheiten = 900;
// Roomy enough for the longest key: 32'000 ASCII bytes fill 36 pieces, so the count written stays
// in the range the reader accepts.
constexpr std::size_t kMaxStuecke = 64;
constexpr std::size_t kMaxSchluesselbytes = 32'000;

std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::string stueckname(std::string_view kopf, std::size_t j) {
    return std::string(kopf) + "#" + std::to_string(j);
}

// Cut between characters so that no piece holds more than 900 UTF-16 code units.
std::vector<std::string_view> zerlegen(std::string_view schluessel) {
    // The pieces are views into the key, so its string must outlive them.
    std::vector<std::string_view> stuecke;
    std::size_t anfang = 0, einheiten = 0, i = 0;
    while (i < schluessel.size()) {
        const std::size_t vorher = i;
        const char32_t c = core::utf8::naechstes(schluessel, i);
        const std::size_t n = c > 0xFFFF ? 2 : 1;
        // After 899 ASCII characters, one that needs a surrogate pair would give 901, so the cut
        // falls at vorher, before that character, and the first piece stays at 899.
        if (einheiten + n > kStueckEinheiten) {
            stuecke.push_back(schluessel.substr(anfang, vorher - anfang));
            anfang = vorher;
            einheiten = 0;
        }
        einheiten += n;
    }
    stuecke.push_back(schluessel.substr(anfang));
    return stuecke;
}

}  // namespace

std::expected<std::string, std::string> profilkennung(const std::filesystem::path& datenordner) {
    std::error_code e;
    // canonical resolves links and relative parts, so different ways to the same directory give
    // the same prefix; a missing directory is reported through e instead of an exception.
    const auto echt = std::filesystem::canonical(datenordner, e);
    if (e || !std::filesystem::is_directory(echt, e))
        return fehler("Das Kelvo-Profil ist nicht verfügbar.");
    return core::sha256_hex(core::utf8::reparieren(echt.string())).substr(0, 24);
}

std::expected<std::string, std::string> anbindungsschluessel_eintrag(
    const std::filesystem::path& datenordner, std::string_view kennung) {
    auto p = profilkennung(datenordner);
    if (!p) return std::unexpected(std::move(p.error()));
    return *p + ":" + std::string(kennung);
}

std::expected<std::optional<std::string>, std::string> anbindungsschluessel_lesen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    std::string_view kennung) {
    auto kopf = anbindungsschluessel_eintrag(datenordner, kennung);
    if (!kopf) return std::unexpected(std::move(kopf.error()));
    auto geheimnis = bund.lesen(kAnbindungsdienst, *kopf);
    if (!geheimnis) {
        if (geheimnis.error().art == platform::SchluesselbundFehler::Art::nicht_verfuegbar)
            return fehler("Der Anmeldespeicher ist nicht verfügbar.");
        return fehler("Der Verbindungsschlüssel konnte nicht gelesen werden.");
    }
    if (!*geheimnis) return std::optional<std::string>();
    std::string_view text = **geheimnis;
    // A secret without the mark is taken as the key itself and goes back whole.
    if (!text.starts_with(kSchluesselmarke)) return std::move(*geheimnis);
    text.remove_prefix(kSchluesselmarke.size());
    // from_chars takes no plus sign, so it is skipped here and +3 reads as 3; -1 fails below
    // because n is unsigned.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [ende, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || ende != text.data() + text.size())
        return fehler("Der hinterlegte Verbindungsschlüssel ist unvollständig.");
    // Tested before the loop, so a head that counts 65 is refused without reading a piece.
    if (n == 0 || n > kMaxStuecke)
        return fehler("Der hinterlegte Verbindungsschlüssel ist ungültig.");
    std::string schluessel;
    for (std::size_t j = 0; j < n; ++j) {
        auto stueck = bund.lesen(kAnbindungsdienst, stueckname(*kopf, j));
        if (!stueck || !*stueck)
            return fehler(
                "Ein Teil des Verbindungsschlüssels fehlt. Bitte den Schlüssel neu hinterlegen.");
        schluessel += **stueck;
    }
    return std::optional<std::string>(std::move(schluessel));
}

std::expected<void, std::string> anbindungsschluessel_schreiben(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    std::string_view kennung, const std::optional<std::string>& schluessel) {
    auto kopf = anbindungsschluessel_eintrag(datenordner, kennung);
    if (!kopf) return std::unexpected(std::move(kopf.error()));
    using Art = platform::SchluesselbundFehler::Art;
    if (!schluessel) {
        // Goes through the full range instead of the stored count, so pieces are removed even if
        // the head is missing or unreadable. This relies on the store reporting success for an
        // entry that does not exist.
        for (std::size_t j = 0; j < kMaxStuecke; ++j) {
            auto r = bund.entfernen(kAnbindungsdienst, stueckname(*kopf, j));
            if (!r) {
                if (r.error().art == Art::nicht_verfuegbar)
                    return fehler("Der Anmeldespeicher ist nicht verfügbar.");
                return fehler("Ein Schlüsselteil konnte nicht entfernt werden.");
            }
        }
        if (!bund.entfernen(kAnbindungsdienst, *kopf))
            return fehler("Der Verbindungsschlüssel konnte nicht entfernt werden.");
        return {};
    }
    const auto& s = *schluessel;
    // Refused before the first write, so an unsuitable new key leaves the stored one as it was.
    if (s.empty() || s.size() > kMaxSchluesselbytes || s.find_first_of("\r\n") != std::string::npos)
        return fehler("Der Verbindungsschlüssel ist leer, zu lang oder enthält Zeilenumbrüche.");
    const auto stuecke = zerlegen(s);
    for (std::size_t j = 0; j < stuecke.size(); ++j) {
        auto r = bund.schreiben(kAnbindungsdienst, stueckname(*kopf, j), stuecke[j]);
        if (!r) {
            if (r.error().art == Art::nicht_verfuegbar)
                return fehler("Der Anmeldespeicher ist nicht verfügbar.");
            return fehler("Der Verbindungsschlüssel konnte nicht gespeichert werden.");
        }
    }
    // The head comes after the pieces: its count is written once all of them are stored.
    if (!bund.schreiben(kAnbindungsdienst, *kopf,
                        std::string(kSchluesselmarke) + std::to_string(stuecke.size())))
        return fehler("Der Verbindungsschlüssel konnte nicht gespeichert werden.");
    // Removes what a longer earlier key left behind: going from 36 pieces to 1 clears numbers 1 to
    // 63. A failure here is reported although the new key can already be read.
    for (std::size_t j = stuecke.size(); j < kMaxStuecke; ++j)
        if (!bund.entfernen(kAnbindungsdienst, stueckname(*kopf, j)))
            return fehler("Ein alter Schlüsselteil konnte nicht entfernt werden.");
    return {};
}

}  // namespace kelvo::app
