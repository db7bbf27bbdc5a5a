#pragma once

// The knowledge sent to the Kel-Server: its imports (`kel_server_imports`), the items it took
// (`kel_server_knowledge`) and the deletions queued for it (`kel_server_deletions`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Schema step part: imports and the items the server took.
[[nodiscard]] Ergebnis<void> kel_wissen_schema(store::Verbindung& v);

// ---- Deletions

[[nodiscard]] Ergebnis<std::int64_t> kel_loeschungen_zaehlen(MitarbeiterDb& db,
                                                             std::string_view server,
                                                             std::string_view owner);
struct KelLoeschung {
    std::int64_t id;
    std::string kind, target;
};
// The link's first 20 queued deletions, oldest first.
[[nodiscard]] Ergebnis<std::vector<KelLoeschung>> kel_loeschungen_laden(MitarbeiterDb& db,
                                                                        std::string_view server,
                                                                        std::string_view owner);
[[nodiscard]] Ergebnis<void> kel_loeschung_entfernen(MitarbeiterDb& db, std::int64_t id);

// ---- Imports

struct KelImport {
    std::int64_t id;
    std::string request_key, payload;
};
// The link's imports neither received nor failed, oldest first.
[[nodiscard]] Ergebnis<std::vector<KelImport>> kel_offene_importe(MitarbeiterDb& db,
                                                                  std::string_view server,
                                                                  std::string_view owner);
// Whether there is one.
[[nodiscard]] Ergebnis<bool> kel_importe_warten(MitarbeiterDb& db, std::string_view server,
                                                std::string_view owner);
[[nodiscard]] Ergebnis<void> kel_import_fehler_setzen(MitarbeiterDb& db, std::int64_t id,
                                                      std::string_view fehler);
// The receipt; the payload is dropped and any error cleared.
[[nodiscard]] Ergebnis<void> kel_import_quittieren(MitarbeiterDb& db, std::int64_t id,
                                                   std::string_view quittung, std::int64_t zeit);
// An item the server took from an import, replacing the same item's earlier record.
struct KelWissenseintrag {
    std::string_view server, owner, namensraum, external_id;
    std::int64_t erinnerung = 0;
    std::string_view knowledge;
    std::int64_t revision = 0, zeit = 0;
};
[[nodiscard]] Ergebnis<void> kel_wissen_vermerken(MitarbeiterDb& db, const KelWissenseintrag& e);
// A new import of one package under its request key.
struct NeuerKelImport {
    std::string_view server, owner, import, schluessel, payload;
    std::int64_t items = 0, zeit = 0;
};
[[nodiscard]] Ergebnis<void> kel_import_eintragen(MitarbeiterDb& db, const NeuerKelImport& i);
// The packages of one import in order: receipt, error and item count.
struct KelImportzeile {
    std::optional<std::string> quittung, fehler;
    std::int64_t items = 0;
};
[[nodiscard]] Ergebnis<std::vector<KelImportzeile>> kel_importzeilen(MitarbeiterDb& db,
                                                                     std::string_view server,
                                                                     std::string_view owner,
                                                                     std::string_view import);
// The link's shared items, imports without receipt, the first error among them and the time of
// the last received import.
struct KelWissensstand {
    std::int64_t importiert = 0, wartend = 0;
    std::optional<std::string> fehler;
    std::optional<std::int64_t> zuletzt;
};
[[nodiscard]] Ergebnis<std::optional<KelWissensstand>> kel_wissensstand(MitarbeiterDb& db,
                                                                        std::string_view server,
                                                                        std::string_view owner);
// Every import of the link without a receipt goes.
[[nodiscard]] Ergebnis<void> kel_importe_verwerfen(MitarbeiterDb& db, std::string_view server,
                                                   std::string_view owner);

}  // namespace kelvo::mitarbeiter
