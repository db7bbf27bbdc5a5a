/*
 * Reads and writes the signature details as one JSON text in the store's meta table. Saving checks
 * lengths, then colour, then logo, and returns at the first violation, so the write at the end
 * runs on checked data alone. Loading passes a store error on but turns a text it cannot read into
 * a default record, so callers see a failure just when the store itself fails.
 */
#include "app/komposition/signatur_angaben.hpp"

#include <algorithm>
#include <array>

#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kMetaSchluessel = "signatur_angaben";
// The logo goes into every mail.
constexpr std::size_t kLogoGrenze = 300'000;

// Plain range comparisons do not depend on the locale and stay defined for the bytes of an umlaut,
// which are negative where char is signed.
bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "data:image/{subtype};base64,{content}" with a subtype that mail readers
// show inline. The signature cleaning keeps exactly these in an image, so
// any other subtype (SVG among them) would vanish from every mail unseen.
bool ist_eingebettetes_bild(std::string_view logo) {
    constexpr std::string_view kAnfang = "data:image/";
    constexpr std::string_view kMarke = ";base64,";
    if (!logo.starts_with(kAnfang)) return false;
    // The first marker after the prefix ends the subtype, so "data:image/png;x=1;base64,AAAA"
    // yields "png;x=1", which is not in the list and is refused.
    const auto marke = logo.find(kMarke, kAnfang.size());
    if (marke == std::string_view::npos) return false;
    const std::string art =
        platform::klein_ascii(logo.substr(kAnfang.size(), marke - kAnfang.size()));
    constexpr std::array<std::string_view, 5> kArten = {"png", "jpeg", "gif", "webp", "bmp"};
    if (std::find(kArten.begin(), kArten.end(), art) == kArten.end()) return false;
    const std::string_view inhalt = logo.substr(marke + kMarke.size());
    return !inhalt.empty() && std::all_of(inhalt.begin(), inhalt.end(), [](char c) {
        return ascii_alnum(c) || c == '+' || c == '/' || c == '=';
    });
}

}  // namespace

bool ist_hex_farbe(std::string_view text) {
    // The length test comes first: it makes front() and begin() + 1 valid for an empty text.
    if (text.size() != 7 || text.front() != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

AppResult<SignaturAngabenDto> signatur_angaben_laden(store::Store& store) {
    auto wert = store::store_get_meta(store, kMetaSchluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    // An absent record becomes an empty text, which is no JSON, and so takes the same default
    // branch as a damaged one.
    auto angaben = core::json::from_json<SignaturAngabenDto>(wert->value_or(std::string()));
    if (!angaben) return SignaturAngabenDto{};
    return std::move(*angaben);
}

AppResult<void> signatur_angaben_speichern(store::Store& store, const SignaturAngabenDto& angaben) {
    // size() counts bytes, so 321 times "ä" is 642 and exceeds 640.
    if (angaben.department.size() > 640 || angaben.meetingUrl.size() > 8192 ||
        angaben.privacyInfo.size() > 16000)
        return std::unexpected(AppError::ungueltig(
            "Abteilung, Meeting-Link oder Datenschutz-Information ist zu lang."));
    if (!angaben.farbe.empty() && !ist_hex_farbe(angaben.farbe))
        return std::unexpected(
            AppError::ablage("„" + angaben.farbe + "\" ist keine Farbe der Form #rrggbb."));
    if (!angaben.logo.empty()) {
        if (!ist_eingebettetes_bild(angaben.logo))
            return std::unexpected(AppError::ablage(
                "Das Logo muss ein eingebettetes Bild sein (data:image/…;base64,…). Ein Verweis "
                "ins Netz wird beim Empfaenger nicht geladen."));
        // The limit counts the whole address including its prefix, not the decoded image.
        if (angaben.logo.size() > kLogoGrenze)
            return std::unexpected(
                AppError::ablage("Das Logo ist " + std::to_string(angaben.logo.size() / 1024) +
                                 " KB gross — mehr als " + std::to_string(kLogoGrenze / 1024) +
                                 " KB geht nicht, denn es haengt an jeder Mail."));
    }
    // The record writer cannot fail on plain texts, a flag and numbers.
    if (auto r = store::store_set_meta(store, kMetaSchluessel, core::json::to_json(angaben)); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
