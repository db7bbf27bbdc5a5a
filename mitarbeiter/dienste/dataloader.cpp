#include "mitarbeiter/dienste/dataloader.hpp"

#include "app/anbindungen/schluessel.hpp"
#include "core/json.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> dataloader_einstellungen_ablegen(platform::Schluesselbund& bund,
                                                const std::filesystem::path& datenordner,
                                                const app::DataloaderEinstellungen& einstellungen,
                                                const std::optional<std::string>& schluessel,
                                                bool loeschen) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    if (loeschen || schluessel) {
        if (auto r = app::anbindungsschluessel_schreiben(bund, datenordner, app::kDataloaderKennung,
                                                         loeschen ? std::nullopt : schluessel);
            !r)
            return r;
    }
    return meta_schreiben(*db, "dataloader", core::json::to_json(einstellungen));
}

}  // namespace kelvo::mitarbeiter
