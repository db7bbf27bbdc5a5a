#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

#include <utility>

#include <sys/stat.h>

namespace kelvo::mitarbeiter {

namespace {

struct Vorrat {
    std::filesystem::path ordner;
    GelieheneDb::Datei datei;
    std::optional<MitarbeiterDb> db;
};

// Per thread: a connection is only ever used by the thread that opened it.
thread_local Vorrat vorrat;

std::optional<GelieheneDb::Datei> datei_von(const std::filesystem::path& ordner) {
    struct stat s {};
    if (::stat((ordner / "mitarbeiter.db").c_str(), &s) != 0) return std::nullopt;
    return GelieheneDb::Datei{static_cast<std::uint64_t>(s.st_dev),
                              static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

Ergebnis<GelieheneDb> GelieheneDb::leihen(const std::filesystem::path& datenordner) {
    // The kept connection holds its file open, so a file put in its place has another inode.
    if (vorrat.db && vorrat.ordner == datenordner && datei_von(datenordner) == vorrat.datei) {
        GelieheneDb g(std::move(vorrat.ordner), vorrat.datei, std::move(*vorrat.db));
        vorrat.db.reset();
        return g;
    }
    if (vorrat.ordner == datenordner) vorrat.db.reset();  // its file was replaced
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    const auto datei = datei_von(datenordner);
    if (!datei) return GelieheneDb(datenordner, Datei{}, std::move(*db));
    return GelieheneDb(datenordner, *datei, std::move(*db));
}

GelieheneDb::~GelieheneDb() {
    if (!db_ || db_->verbindung.in_transaktion() || datei_ == Datei{}) return;
    db_->gespraech = 1;  // as opened
    vorrat.ordner = std::move(ordner_);
    vorrat.datei = datei_;
    vorrat.db = std::move(db_);
}

}  // namespace kelvo::mitarbeiter
