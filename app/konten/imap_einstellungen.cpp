#include "app/konten/imap_einstellungen.hpp"

#include "core/json.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

std::expected<void, AppError> imap_einstellungen_speichern(
    store::Store& store, std::string_view konto, const mail::Einstellungen& einstellungen) {
    if (auto r = mail::einstellungen_pruefen(einstellungen); !r) {
        return std::unexpected(AppError::anbieter(r.error()));
    }
    const std::string json = core::json::to_json(einstellungen);
    if (auto r = store::store_set_account_setting(store, konto, "imap_einstellungen", json); !r) {
        return std::unexpected(AppError::store(r.error()));
    }
    if (auto r = store::store_set_account_setting(store, konto, "protokoll", "imap"); !r) {
        return std::unexpected(AppError::store(r.error()));
    }
    return {};
}

}  // namespace kelvo::app
