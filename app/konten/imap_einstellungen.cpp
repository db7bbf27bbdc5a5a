/*
 * Stores an account's settings in two steps: the settings are checked first, then both account
 * rows are written through one shared helper. The IMAP and JMAP functions differ in the check, the
 * settings key and the kind they pass.
 */
#include "app/konten/imap_einstellungen.hpp"

#include "core/json.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace {

// The settings row first: an account whose `protokoll` names a kind always has its settings.
std::expected<void, AppError> ablegen(store::Store& store, std::string_view konto,
                                      std::string_view schluessel, const std::string& json,
                                      std::string_view protokoll) {
    if (auto r = store::store_set_account_setting(store, konto, schluessel, json); !r) {
        return std::unexpected(AppError::store(r.error()));
    }
    // Reached only once the settings are stored; if that write fails, the account keeps the kind
    // it had before.
    if (auto r = store::store_set_account_setting(store, konto, "protokoll", protokoll); !r) {
        return std::unexpected(AppError::store(r.error()));
    }
    return {};
}

}  // namespace

std::expected<void, AppError> imap_einstellungen_speichern(
    store::Store& store, std::string_view konto, const mail::Einstellungen& einstellungen) {
    // A failed check comes back as an anbieter error and a failed write as a store error, which
    // keeps the two apart.
    if (auto r = mail::einstellungen_pruefen(einstellungen); !r) {
        return std::unexpected(AppError::anbieter(r.error()));
    }
    return ablegen(store, konto, "imap_einstellungen", core::json::to_json(einstellungen), "imap");
}

std::expected<void, AppError> jmap_einstellungen_speichern(
    store::Store& store, std::string_view konto, const jmap::JmapEinstellungen& einstellungen) {
    if (auto r = jmap::jmap_einstellungen_pruefen(einstellungen); !r) {
        return std::unexpected(AppError::anbieter(r.error()));
    }
    return ablegen(store, konto, "jmap_einstellungen", core::json::to_json(einstellungen), "jmap");
}

}  // namespace kelvo::app
