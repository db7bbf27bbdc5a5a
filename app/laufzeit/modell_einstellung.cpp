/*
 * Loads, saves and interprets the language-model setting kept in three meta keys, builds a
 * connection from it and books token use. It can be read in two ways: modell_einstellung_laden
 * returns the values as stored and reports store failures, while
 * gespeicherte_modelleinstellung_lesen gives a setting with a default model filled in, or none.
 */
#include "app/laufzeit/modell_einstellung.hpp"

#include "core/utf8.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kUrl = "llm_url";
constexpr std::string_view kModell = "llm_modell";
constexpr std::string_view kDenken = "llm_denken";
constexpr std::string_view kModellVorgabe = "qwen3";

}  // namespace

std::expected<ModellEinstellung, store::StoreError> modell_einstellung_laden(store::Store& store) {
    ModellEinstellung e;
    auto url = store::store_get_meta(store, kUrl);
    if (!url) return std::unexpected(std::move(url.error()));
    auto modell = store::store_get_meta(store, kModell);
    if (!modell) return std::unexpected(std::move(modell.error()));
    auto denken = store::store_get_meta(store, kDenken);
    if (!denken) return std::unexpected(std::move(denken.error()));
    e.url = url->value_or("");
    e.modell = modell->value_or("");
    // An absent key compares unequal to "1", so it needs no check of its own.
    e.denken = *denken == "1";
    return e;
}

std::expected<void, store::StoreError> modell_einstellung_speichern(
    store::Store& store, const ModellEinstellung& einstellung) {
    // Only the stored text is trimmed; the caller's `einstellung` keeps its blanks until it is
    // loaded again.
    if (auto r = store::store_set_meta(store, kUrl, core::utf8::trimmen(einstellung.url)); !r)
        return r;
    if (auto r = store::store_set_meta(store, kModell, core::utf8::trimmen(einstellung.modell)); !r)
        return r;
    return store::store_set_meta(store, kDenken, einstellung.denken ? "1" : "0");
}

std::shared_ptr<const agent::KiVerbindung> ki_verbindung_bauen(
    const ModellEinstellung& einstellung, std::optional<std::string> schluessel) {
    auto v = agent::modellverbindung_neu(einstellung.url, einstellung.modell, std::move(schluessel),
                                         kModellZeitlimit, kModellStillstandslimit);
    // Callers receive a pointer to const, so the thinking mode is set here, before the connection
    // is handed out.
    v->denken_setzen(einstellung.denken);
    return v;
}

std::optional<ModellEinstellung> gespeicherte_modelleinstellung_lesen(
    const std::filesystem::path& datenordner) {
    auto store = store::store_open_in_data_dir(datenordner);
    if (!store) return std::nullopt;
    return gespeicherte_modelleinstellung_lesen(*store);
}

std::optional<ModellEinstellung> gespeicherte_modelleinstellung_lesen(store::Store& store) {
    auto url = store::store_get_meta(store, kUrl);
    // The order of these tests matters, since each makes the next dereference valid.
    if (!url || !*url || core::utf8::ist_leer(**url)) return std::nullopt;
    ModellEinstellung e;
    e.url = std::move(**url);
    auto modell = store::store_get_meta(store, kModell);
    // Only a blank name is replaced by the default; " m " is not blank and keeps its spaces.
    e.modell = modell && *modell && !core::utf8::ist_leer(**modell) ? std::move(**modell)
                                                                    : std::string(kModellVorgabe);
    auto denken = store::store_get_meta(store, kDenken);
    // Unlike in modell_einstellung_laden, a failed read is not reported here and simply leaves
    // thinking off.
    e.denken = denken && *denken == "1";
    return e;
}

AppResult<void> llm_verbrauch_buchen(store::Store& store, std::string_view konto,
                                     std::string_view anlass, std::string_view modell,
                                     std::uint32_t eingabe_token, std::uint32_t ausgabe_token,
                                     std::int64_t wann_ms) {
    // Rows with 0 and 0 tokens are written too, and the caller learns of a failure;
    // verbrauch_buchen skips such rows and returns nothing.
    if (auto r = store::store_record_llm_verbrauch(store, konto, anlass, modell, eingabe_token,
                                                   ausgabe_token, wann_ms);
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
