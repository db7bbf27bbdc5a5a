#include "mitarbeiter/dienste/dataloader.hpp"

#include "app/anbindungen/schluessel.hpp"
#include "core/json.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<core::Url> dataloader_adresse_pruefen(const app::DataloaderEinstellungen& einstellungen) {
    auto url = core::Url::pruefen(einstellungen.basisUrl);
    if (!url && url.error() == core::UrlFehler::KeineUrl)
        return std::unexpected(Mitarbeiterfehler("Ungültige OpenDataLoader-Adresse."));
    const bool schema_passt =
        url && (url->schema() == "https" || (einstellungen.httpErlaubt && url->schema() == "http"));
    if (!schema_passt || !url->benutzer().empty() || !url->passwort().empty() || url->query() ||
        url->fragment() || url->host().empty())
        return std::unexpected(Mitarbeiterfehler(
            "OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder "
            "Fragment."));
    return *url;
}

Ergebnis<DataloaderStand> dataloader_stand_lesen(platform::Schluesselbund& bund,
                                                 const std::filesystem::path& datenordner) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    auto text = meta_lesen(*db, "dataloader");
    if (!text) return std::unexpected(std::move(text.error()));
    DataloaderStand stand;
    // A damaged record reads as the defaults, as the evaluation reads it.
    if (*text)
        if (auto e = core::json::from_json<app::DataloaderEinstellungen>(**text))
            stand.einstellungen = std::move(*e);
    auto schluessel = app::anbindungsschluessel_lesen(bund, datenordner, app::kDataloaderKennung);
    if (!schluessel) return std::unexpected(Mitarbeiterfehler(std::move(schluessel.error())));
    stand.hatSchluessel = schluessel->has_value();
    return stand;
}

Ergebnis<void> dataloader_einstellungen_ablegen(platform::Schluesselbund& bund,
                                                const std::filesystem::path& datenordner,
                                                const app::DataloaderEinstellungen& einstellungen,
                                                const std::optional<std::string>& schluessel,
                                                bool loeschen) {
    // An address that fails its check stores nothing, not even the key.
    if (auto a = dataloader_adresse_pruefen(einstellungen); !a)
        return std::unexpected(std::move(a.error()));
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
