#include "store/pragma.hpp"

#include <string>
#include <vector>

namespace kelvo::store {

namespace {

std::string_view name(Verbindungswert w) {
    switch (w) {
        case Verbindungswert::Seitencache:
            return "PRAGMA cache_size";
        case Verbindungswert::Pruefpunktseiten:
            return "PRAGMA wal_autocheckpoint";
        case Verbindungswert::Loggrenze:
            return "PRAGMA journal_size_limit";
        case Verbindungswert::Wartezeit:
            return "PRAGMA busy_timeout";
    }
    return "";
}

}  // namespace

std::expected<std::int64_t, StoreError> verbindungswert_lesen(Verbindung& v, Verbindungswert w) {
    return pragma_zahl(v, name(w));
}

std::expected<void, StoreError> verbindungswert_setzen(Verbindung& v, Verbindungswert w,
                                                       std::int64_t wert) {
    // A number of ours, never outside text: a PRAGMA takes no bound value.
    return v.stapel(std::string(name(w)) + " = " + std::to_string(wert));
}

namespace {

// The schema of every file the connection reads but its temporary one, quoted: the names are the
// program's own attachments, quoted all the same. Kept prepared: the chat's poll asks it.
std::expected<std::vector<std::string>, StoreError> dateischemata(Verbindung& v) {
    auto a = v.vorbereiten("SELECT name FROM pragma_database_list WHERE name <> 'temp'");
    if (!a) return std::unexpected(std::move(a.error()));
    auto namen = a->alle([](const Zeile& z) { return z.text(0); });
    if (!namen) return std::unexpected(std::move(namen.error()));
    std::vector<std::string> schemata;
    for (const auto& n : *namen) {
        std::string& schema = schemata.emplace_back("\"");
        for (char c : n) schema += c == '"' ? std::string("\"\"") : std::string(1, c);
        schema += '"';
    }
    return schemata;
}

}  // namespace

std::expected<void, StoreError> seitencache_jeder_datei(Verbindung& v, std::int64_t kib) {
    auto schemata = dateischemata(v);
    if (!schemata) return std::unexpected(std::move(schemata.error()));
    for (const auto& schema : *schemata)
        if (auto r = v.stapel("PRAGMA " + schema + ".cache_size = -" + std::to_string(kib)); !r)
            return r;
    return {};
}

std::expected<std::string, StoreError> datenstand_jeder_datei(Verbindung& v) {
    auto schemata = dateischemata(v);
    if (!schemata) return std::unexpected(std::move(schemata.error()));
    std::string stand;
    for (const auto& schema : *schemata) {
        auto n = pragma_zahl(v, "PRAGMA " + schema + ".data_version");
        if (!n) return std::unexpected(std::move(n.error()));
        stand += schema + ':' + std::to_string(*n) + '/';
    }
    return stand;
}

std::expected<void, StoreError> log_uebertragen(Verbindung& v) {
    // The main file's alone: an attached file's log is its own writer's (the full-text index's
    // thread), and copying it here made a pass answer seconds late after a large first sync.
    return v.stapel("PRAGMA main.wal_checkpoint(PASSIVE)");
}

std::expected<void, StoreError> seitencache_freigeben(Verbindung& v) {
    return v.stapel("PRAGMA shrink_memory");
}

}  // namespace kelvo::store
