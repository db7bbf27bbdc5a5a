#include "store/leser.hpp"

#include <utility>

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
    const auto fehler = [](StoreError e) {
        return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(e)});
    };
    // In memory the database is its own cache: SQLite keeps every page there whatever the limit.
    if (auto r = s->db().stapel("PRAGMA cache_size = -256"); !r)
        return fehler(std::move(r.error()));
    // The attached index file has a cache of its own, at SQLite's default of 2 MB.
    auto a = s->db().vorbereiten_einmalig(
        "SELECT count(*) FROM pragma_database_list WHERE name = 'volltext'");
    if (!a) return fehler(std::move(a.error()));
    auto da = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!da) return fehler(std::move(da.error()));
    if (*da && **da > 0)
        if (auto r = s->db().stapel("PRAGMA volltext.cache_size = -256"); !r)
            return fehler(std::move(r.error()));
    return s;
}

}  // namespace kelvo::store
