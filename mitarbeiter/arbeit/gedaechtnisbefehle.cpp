#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"

#include "mitarbeiter/kontext/quellenpruefung.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> aufbewahrung_einstellen(const std::filesystem::path& datenordner,
                                       std::int64_t gespraech, std::int64_t revision,
                                       const Regel& regel) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return aufbewahrung_festlegen(db, regel.tage, regel.aktiv, revision);
    });
}

Ergebnis<void> gedaechtnis_befehl_ausfuehren(const std::filesystem::path& datenordner,
                                             std::int64_t gespraech, std::int64_t revision,
                                             const kontext::Befehl& befehl) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        return kontext::gedaechtnis_pflegen(db.verbindung, db.gespraech, revision, befehl,
                                            datenordner);
    });
}

Ergebnis<nlohmann::json> erinnerung_quelle_pruefen(const std::filesystem::path& datenordner,
                                                   platform::Schluesselbund* bund,
                                                   std::int64_t gespraech,
                                                   std::int64_t erinnerung) {
    return im_gedaechtnis(datenordner, gespraech, [&](MitarbeiterDb& db) {
        kontext::AnbindungsFachquelle quelle(datenordner, bund);
        return kontext::gedaechtnis_pruefen(db.verbindung, db.gespraech, erinnerung, quelle);
    });
}

}  // namespace kelvo::mitarbeiter
