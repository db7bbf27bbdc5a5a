#include "app/ki_umfang.hpp"

#include <chrono>

#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/konten.hpp"
#include "store/mitarbeiter_quellen.hpp"

namespace kelvo::app {

KiUmfang ki_umfang_deuten(std::string_view text) {
    const auto klein = platform::klein_ascii(core::utf8::trimmen(text));
    if (klein == "aus") return KiUmfang::Aus;
    if (klein == "voll") return KiUmfang::Voll;
    return KiUmfang::Knopf;
}

std::string_view ki_umfang_text(KiUmfang umfang) {
    switch (umfang) {
        case KiUmfang::Aus: return "aus";
        case KiUmfang::Knopf: return "knopf";
        case KiUmfang::Voll: return "voll";
    }
    return "knopf";
}

namespace {

// The store's own errors, for the callers that pass the database's text on.
std::expected<std::optional<KiUmfang>, store::StoreError> eigener_umfang(store::Verbindung& v,
                                                                        std::string_view konto) {
    auto wert = store::kontoeinstellung_lesen(v, konto, "ki_umfang");
    if (!wert) return std::unexpected(wert.error());
    if (!*wert || core::utf8::ist_leer(**wert)) return std::optional<KiUmfang>{};
    return std::optional<KiUmfang>{ki_umfang_deuten(**wert)};
}

std::expected<KiUmfang, store::StoreError> wirksamer_umfang(store::Verbindung& v,
                                                            std::string_view konto) {
    auto eigen = eigener_umfang(v, konto);
    if (!eigen) return std::unexpected(eigen.error());
    if (*eigen) return **eigen;
    auto schalter = store::metawert_lesen(v, "ki_automatisch");
    if (!schalter) return std::unexpected(schalter.error());
    return *schalter == "0" ? KiUmfang::Knopf : KiUmfang::Voll;
}

std::expected<std::vector<std::string>, store::StoreError> vollzugriff(store::Verbindung& v) {
    auto konten = store::kontokennungen_lesen(v);
    if (!konten) return std::unexpected(konten.error());
    std::vector<std::string> voll;
    for (auto& konto : *konten) {
        auto umfang = wirksamer_umfang(v, konto);
        if (!umfang) return std::unexpected(umfang.error());
        if (*umfang == KiUmfang::Voll) voll.push_back(std::move(konto));
    }
    return voll;
}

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

AppResult<std::vector<std::string>> vollzugriff_konten(store::Verbindung& v) {
    return als_appfehler(vollzugriff(v));
}

std::expected<std::vector<std::string>, std::string> maildb_direkt_oeffnen(
    const std::filesystem::path& datenordner) {
    auto v = store::Verbindung::oeffnen(
        datenordner / "tarvex.db",
        store::Oeffnungsart{.nur_lesen = true, .warten = std::chrono::milliseconds(2000), .cache = 4});
    if (!v) return std::unexpected(v.error().text());
    auto set = vollzugriff(*v);
    if (!set) return std::unexpected(set.error().text());
    return std::move(*set);
}

}  // namespace kelvo::app
