#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

#include <atomic>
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

// Each thread keeps what its kept connection's data_version said last, which moves with every
// other connection's commits; a fresh connection's count of changes starts again at 0.
std::atomic<std::uint64_t> fremde_zahl{0};

struct LetzterBlick {
    std::filesystem::path ordner;
    std::int64_t datenstand = -1;
    std::int64_t aenderungen = -1;
};
thread_local LetzterBlick letzter_blick;

}  // namespace

Ergebnis<std::uint64_t> fremde_festschreibungen(MitarbeiterDb& db) {
    auto a = db.verbindung.vorbereiten("PRAGMA data_version");
    if (!a) return kontext::aus_speicher(a.error());
    auto dv = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!dv) return kontext::aus_speicher(dv.error());
    if (!*dv) return kontext::ohne_art("Der Stand von mitarbeiter.db ist nicht lesbar.");
    const auto aenderungen = db.verbindung.geaendert_gesamt();
    auto& l = letzter_blick;
    if (l.ordner != db.datenordner || l.datenstand != **dv || aenderungen < l.aenderungen)
        fremde_zahl.fetch_add(1);
    l = {db.datenordner, **dv, aenderungen};
    return fremde_zahl.load();
}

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
