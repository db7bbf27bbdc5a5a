/*
 * Loads and saves the MCP settings in the store and keeps the access key apart from them in the
 * credential store. Saving active settings first makes sure that a usable key exists and then
 * writes the settings, so a failure at the key leaves the stored settings untouched. Errors of
 * both stores are turned into text for the caller.
 */
#include "app/mcp/konfig.hpp"

#include "app/laufzeit/appfehler.hpp"
#include "core/json.hpp"
#include "platform/zufall.hpp"

namespace kelvo::app {

std::expected<Konfig, std::string> mcp_konfig_laden(store::Store& store) {
    auto text = store::store_get_meta(store, kMcpKonfigSchluessel);
    if (!text) return std::unexpected(appfehler_text(AppError::store(std::move(text.error()))));
    if (!*text) return Konfig{};
    auto konfig = core::json::from_json<Konfig>(**text);
    if (!konfig) return std::unexpected(konfig.error().text());
    return std::move(*konfig);
}

std::expected<std::optional<std::string>, std::string> mcp_konfig_speichern(
    const Konfig& konfig, bool neuer_schluessel, const auth::Anmeldeablage& ablage,
    store::Store& store) {
    std::optional<std::string> schluessel;
    // When switched off, the credential store is neither read nor written, and `neuer_schluessel`
    // has no effect.
    if (konfig.aktiv) {
        auto alt = auth::abgelegte_anmeldung_laden(ablage, kMcpSchluesselEintrag);
        // A failed read ends here and is not taken for a missing key, which would replace a key
        // that clients already use.
        if (!alt) return std::unexpected(auth::anmeldefehler_text(alt.error()));
        if (*alt && !neuer_schluessel && (*alt)->refresh_token.size() >= 32) {
            schluessel = (*alt)->refresh_token;
        } else {
            auto neu = platform::zufallsschluessel_erzeugen();
            if (!neu) return std::unexpected(neu.error().text());
            // The key lives in `refresh_token`, the field that the reuse above and
            // `mcp_schluessel_laden` read back. If the settings write further down fails, the new
            // key is already stored.
            auto ok =
                auth::anmeldung_ablegen(ablage, auth::Anmeldung{
                                                    .name = std::string(kMcpSchluesselEintrag),
                                                    .access_token = "",
                                                    .refresh_token = *neu,
                                                    .ablauf_ms = 0,
                                                });
            if (!ok) return std::unexpected(auth::anmeldefehler_text(ok.error()));
            schluessel = std::move(*neu);
        }
    }
    if (auto ok = store::store_set_meta(store, kMcpKonfigSchluessel, core::json::to_json(konfig));
        !ok)
        return std::unexpected(appfehler_text(AppError::store(std::move(ok.error()))));
    return schluessel;
}

std::expected<std::string, std::string> mcp_schluessel_laden(const auth::Anmeldeablage& ablage) {
    auto gespeichert = auth::abgelegte_anmeldung_laden(ablage, kMcpSchluesselEintrag);
    if (!gespeichert) return std::unexpected(auth::anmeldefehler_text(gespeichert.error()));
    if (!*gespeichert) return std::unexpected(std::string("MCP wurde noch nicht aktiviert."));
    return (*gespeichert)->refresh_token;
}

}  // namespace kelvo::app
