/*
 * Reads and writes the assistant's settings in the mail store: the scope per account and, for all
 * accounts, the automatic switch, the reply length and the list of passed-over senders. The
 * effective scope comes from one internal path, the account's own level first and the switch
 * second, and the account list and the full-access set both build on it. Internal functions keep
 * the store's error type, so that `maildb_direkt_oeffnen` can return its text, while the other
 * public readers turn it into an AppError. The setters taking a `Betrieb` check their text first
 * and only then write through the reader.
 */
#include "app/ki_umfang.hpp"

#include <chrono>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/konten.hpp"
#include "store/mitarbeiter_quellen.hpp"

namespace kelvo::app {

// Lenient on purpose for stored values: " VOLL " gives Voll, while "vol" or "ja" falls to Knopf,
// so a damaged value never widens access.
KiUmfang ki_umfang_deuten(std::string_view text) {
    const auto klein = platform::klein_ascii(core::utf8::trimmen(text));
    if (klein == "aus") return KiUmfang::Aus;
    if (klein == "voll") return KiUmfang::Voll;
    return KiUmfang::Knopf;
}

// These words are the stored form and also what `ki_umfang_setzen` compares with, so changing one
// changes the meaning of existing settings. The return after the switch serves only a value
// outside the enumerators.
std::string_view ki_umfang_text(KiUmfang umfang) {
    switch (umfang) {
        case KiUmfang::Aus:
            return "aus";
        case KiUmfang::Knopf:
            return "knopf";
        case KiUmfang::Voll:
            return "voll";
    }
    return "knopf";
}

namespace {

// The store's own errors, for the callers that pass the database's text on.
std::expected<std::optional<KiUmfang>, store::StoreError> eigener_umfang(store::Verbindung& v,
                                                                         std::string_view konto) {
    // Three outcomes to keep apart: a store error, no level of its own, and a level. Blank text
    // counts as none because that is what `ki_umfang_schreiben` stores to remove a level.
    auto wert = store::kontoeinstellung_lesen(v, konto, "ki_umfang");
    if (!wert) return std::unexpected(wert.error());
    if (!*wert || core::utf8::ist_leer(**wert)) return std::optional<KiUmfang>{};
    return std::optional<KiUmfang>{ki_umfang_deuten(**wert)};
}

// The switch is read only when the account has no level of its own, so an account set to "aus"
// stays Aus whatever the switch says.
std::expected<KiUmfang, store::StoreError> wirksamer_umfang(store::Verbindung& v,
                                                            std::string_view konto) {
    auto eigen = eigener_umfang(v, konto);
    if (!eigen) return std::unexpected(eigen.error());
    if (*eigen) return **eigen;
    auto schalter = store::metawert_lesen(v, "ki_automatisch");
    if (!schalter) return std::unexpected(schalter.error());
    // Compares an optional with text: a missing value is unequal to "0" and therefore gives Voll.
    return *schalter == "0" ? KiUmfang::Knopf : KiUmfang::Voll;
}

// One failed lookup discards the whole set, so a caller cannot mistake a partial list for the
// complete one.
std::expected<std::vector<std::string>, store::StoreError> vollzugriff(store::Verbindung& v) {
    auto konten = store::kontokennungen_lesen(v);
    if (!konten) return std::unexpected(konten.error());
    std::vector<std::string> voll;
    for (auto& konto : *konten) {
        auto umfang = wirksamer_umfang(v, konto);
        if (!umfang) return std::unexpected(umfang.error());
        // The name is moved out only after its last use in this round; `konten` is a local list
        // that nobody reads afterwards.
        if (*umfang == KiUmfang::Voll) voll.push_back(std::move(konto));
    }
    return voll;
}

// The single place where the internal functions' store errors become an AppError; the value is
// moved through unchanged.
template <class T>
AppResult<T> als_appfehler(std::expected<T, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(r.error()));
    return std::move(*r);
}

}  // namespace

AppResult<std::optional<KiUmfang>> ki_umfang_lesen(store::Verbindung& v, std::string_view konto) {
    return als_appfehler(eigener_umfang(v, konto));
}

AppResult<std::optional<KiUmfang>> ki_umfang_lesen(store::Store& s, std::string_view konto) {
    return ki_umfang_lesen(s.db(), konto);
}

// Removing a level writes empty text under the same key; `eigener_umfang` reads that as none, and
// the account follows the switch again.
AppResult<void> ki_umfang_schreiben(store::Store& s, std::string_view konto,
                                    std::optional<KiUmfang> umfang) {
    auto r = store::store_set_account_setting(s, konto, "ki_umfang",
                                              umfang ? ki_umfang_text(*umfang) : "");
    if (!r) return std::unexpected(AppError::store(r.error()));
    return {};
}

AppResult<KiUmfang> ki_umfang_wirksam(store::Verbindung& v, std::string_view konto) {
    return als_appfehler(wirksamer_umfang(v, konto));
}

// Two lookups per account, since the effective level alone does not tell where it came from. With
// the switch at "1" and no level of its own, an account yields "voll" and false; with its own
// "voll" it yields "voll" and true.
AppResult<std::vector<KiUmfangDto>> ki_umfaenge_laden(store::Store& s) {
    auto konten = konten_mit_hauptkonto_laden(s);
    if (!konten) return std::unexpected(std::move(konten.error()));
    std::vector<KiUmfangDto> liste;
    liste.reserve(konten->size());
    for (const auto& konto : *konten) {
        auto wirksam = ki_umfang_wirksam(s.db(), konto.adresse);
        if (!wirksam) return std::unexpected(std::move(wirksam.error()));
        auto eigen = ki_umfang_lesen(s, konto.adresse);
        if (!eigen) return std::unexpected(std::move(eigen.error()));
        liste.push_back({konto.adresse, std::string(ki_umfang_text(*wirksam)), eigen->has_value()});
    }
    return liste;
}

namespace {

AppResult<void> meta_schreiben(store::Store& s, std::string_view schluessel,
                               std::string_view wert) {
    if (auto r = store::store_set_meta(s, schluessel, wert); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

AppResult<std::optional<std::string>> meta_lesen(store::Store& s, std::string_view schluessel) {
    auto r = store::store_get_meta(s, schluessel);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

}  // namespace

// The separator is added only between kept entries: " News ", "  " and "Info" become "news\ninfo",
// without an empty line. A list with nothing left stores empty text and so replaces the earlier
// one.
AppResult<void> ki_gesperrt_schreiben(store::Store& s, const std::vector<std::string>& liste) {
    std::string text;
    for (const auto& eintrag : liste) {
        auto klein = core::klein(core::utf8::trimmen(eintrag));
        if (klein.empty()) continue;
        if (!text.empty()) text += '\n';
        text += klein;
    }
    return meta_schreiben(s, "ki_gesperrt", text);
}

AppResult<bool> ki_automatisch_flag_lesen(store::Store& s) {
    auto wert = meta_lesen(s, "ki_automatisch");
    if (!wert) return std::unexpected(std::move(wert.error()));
    // A value that was never written differs from "0", so the switch counts as on.
    return *wert != "0";
}

AppResult<void> ki_automatisch_schreiben(store::Store& s, bool an) {
    return meta_schreiben(s, "ki_automatisch", an ? "1" : "0");
}

std::string_view ki_laenge_text(KiLaenge laenge) {
    switch (laenge) {
        case KiLaenge::Kurz:
            return "kurz";
        case KiLaenge::Mittel:
            return "mittel";
        case KiLaenge::Lang:
            return "lang";
    }
    return "mittel";
}

// Compares with the words of `ki_laenge_text`, so both directions share one spelling and cannot
// drift apart.
std::optional<KiLaenge> ki_laenge_aus_text(std::string_view text) {
    for (auto l : {KiLaenge::Kurz, KiLaenge::Mittel, KiLaenge::Lang})
        if (text == ki_laenge_text(l)) return l;
    return std::nullopt;
}

// Only a store error is passed on. A stored "Kurz" with a capital letter is not recognised and
// gives Mittel, like a missing value.
AppResult<KiLaenge> ki_laenge_lesen(store::Store& s) {
    auto wert = meta_lesen(s, "ki_laenge");
    if (!wert) return std::unexpected(std::move(wert.error()));
    if (!*wert) return KiLaenge::Mittel;
    return ki_laenge_aus_text(**wert).value_or(KiLaenge::Mittel);
}

AppResult<void> ki_laenge_schreiben(store::Store& s, KiLaenge laenge) {
    return meta_schreiben(s, "ki_laenge", ki_laenge_text(laenge));
}

// Stricter than `ki_umfang_deuten`: " voll " is accepted but "Voll" is an error, so a typing
// mistake is reported instead of being quietly stored as Knopf.
AppResult<void> ki_umfang_setzen(Betrieb& b, std::string_view konto,
                                 const std::optional<std::string>& umfang) {
    std::optional<KiUmfang> stufe;
    const auto text = umfang ? core::utf8::trimmen(*umfang) : std::string_view{};
    // With null or blank text `stufe` stays empty, and the write below then removes the account's
    // own level.
    if (!text.empty()) {
        for (auto u : {KiUmfang::Aus, KiUmfang::Knopf, KiUmfang::Voll})
            if (text == ki_umfang_text(u)) stufe = u;
        if (!stufe)
            return std::unexpected(AppError::ungueltig("Unbekannter Umfang: " + std::string(text)));
    }
    return im_leser(b, [&](store::Store& s) { return ki_umfang_schreiben(s, konto, stufe); });
}

// Nothing is trimmed here, so " kurz" is refused; unlike the scope, empty text is an error too, as
// there is no level to remove.
AppResult<void> ki_laenge_setzen(Betrieb& b, std::string_view laenge) {
    const auto l = ki_laenge_aus_text(laenge);
    if (!l) return std::unexpected(AppError::ungueltig("Unbekannte Länge: " + std::string(laenge)));
    return im_leser(b, [&](store::Store& s) { return ki_laenge_schreiben(s, *l); });
}

AppResult<std::vector<std::string>> vollzugriff_konten(store::Verbindung& v) {
    return als_appfehler(vollzugriff(v));
}

std::expected<std::vector<std::string>, std::string> maildb_direkt_oeffnen(
    const std::filesystem::path& datenordner) {
    auto v = store::Verbindung::oeffnen(
        datenordner / "tarvex.db",
        store::Oeffnungsart{
            .nur_lesen = true, .warten = std::chrono::milliseconds(2000), .cache = 4});
    if (!v) return std::unexpected(v.error().text());
    // The returned names are strings of their own, so they stay valid after `v` closes the
    // connection at the end of this function.
    auto set = vollzugriff(*v);
    if (!set) return std::unexpected(set.error().text());
    return std::move(*set);
}

}  // namespace kelvo::app
