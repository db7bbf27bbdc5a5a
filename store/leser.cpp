/*
 * Opens the connection for the requested kind of place, then limits the page cache of each
 * database file on it before handing it out; a failure in either step reaches the caller as
 * OeffnenFehler.
 */
#include "store/leser.hpp"

#include <utility>

#include "store/pragma.hpp"

namespace kelvo::store {

namespace {

std::expected<Store, OeffnenFehler> verbindung(const std::filesystem::path& verzeichnis,
                                               Leserort ort) {
    switch (ort) {
        case Leserort::datenordner:
            return store_open_in_data_dir(verzeichnis);
        case Leserort::nur_lesend:
        case Leserort::unveraenderlich:
            return store_nur_lesend_oeffnen(verzeichnis, ort == Leserort::unveraenderlich);
        case Leserort::arbeitsspeicher:
            break;
    }
    // Reached only for arbeitsspeicher, as the other cases return inside the switch. This opener
    // fails with a plain StoreError, which is wrapped here so that each path has the same error
    // type.
    auto fluechtig = store_open_in_memory();
    if (!fluechtig)
        return std::unexpected(
            OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(fluechtig.error())});
    return std::move(*fluechtig);
}

}  // namespace

std::expected<Store, OeffnenFehler> store_leser_oeffnen(const std::filesystem::path& verzeichnis,
                                                        Leserort ort) {
    auto s = verbindung(verzeichnis, ort);
    if (!s) return s;
    // In memory the database is its own cache: SQLite keeps every page there whatever the limit.
    if (auto r = seitencache_jeder_datei(s->db(), 256); !r)
        return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(r.error())});
    return s;
}

}  // namespace kelvo::store
