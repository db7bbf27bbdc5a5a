#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace kelvo::mitarbeiter {

namespace {

// Enough for the poll, a memory page command and one beside them; more only hold page caches.
constexpr std::size_t kRuhendHoechstens = 4;

struct Ruhend {
    std::filesystem::path ordner;
    GelieheneDb::Datei datei;
    MitarbeiterDb db;
    std::optional<GelieheneDb::Blick> blick;
};

// The kept connections, the one given back last at the end. The lock hands a connection from one
// thread to the next, so its use on the first happens before its use on the second.
struct Vorrat {
    std::mutex m;
    std::vector<Ruhend> ruhend;
};

Vorrat& vorrat() {
    static Vorrat v;
    return v;
}

std::optional<GelieheneDb::Datei> datei_von(const std::filesystem::path& ordner) {
    struct stat s {};
    if (::stat((ordner / "mitarbeiter.db").c_str(), &s) != 0) return std::nullopt;
    return GelieheneDb::Datei{static_cast<std::uint64_t>(s.st_dev),
                              static_cast<std::uint64_t>(s.st_ino)};
}

// Raised at each look that finds the file changed by another connection.
std::atomic<std::uint64_t> fremde_zahl{0};

}  // namespace

Ergebnis<std::uint64_t> fremde_festschreibungen(GelieheneDb& g) {
    auto a = g->verbindung.vorbereiten("PRAGMA data_version");
    if (!a) return kontext::aus_speicher(a.error());
    auto dv = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!dv) return kontext::aus_speicher(dv.error());
    if (!*dv) return kontext::ohne_art("Der Stand von mitarbeiter.db ist nicht lesbar.");
    // A connection's own commits leave its data_version; they are the program's, counted apart.
    if (!g.blick_ || g.blick_->datenstand != **dv) fremde_zahl.fetch_add(1);
    g.blick_ = GelieheneDb::Blick{**dv};
    return fremde_zahl.load();
}

Ergebnis<GelieheneDb> GelieheneDb::leihen(const std::filesystem::path& datenordner) {
    // A kept connection holds its file open, so a file put in its place has another inode.
    const auto datei = datei_von(datenordner);
    std::vector<Ruhend> ersetzt;  // closed outside the lock
    {
        auto& v = vorrat();
        std::lock_guard sperre(v.m);
        for (auto r = v.ruhend.rbegin(); r != v.ruhend.rend(); ++r) {
            if (r->ordner.native() != datenordner.native()) continue;
            if (!datei || r->datei != *datei) continue;
            GelieheneDb g(std::move(r->ordner), r->datei, std::move(r->db), r->blick);
            v.ruhend.erase(std::next(r).base());
            return g;
        }
        const auto weg = std::ranges::partition(
            v.ruhend, [&](const Ruhend& r) { return r.ordner.native() != datenordner.native(); });
        std::ranges::move(weg, std::back_inserter(ersetzt));
        v.ruhend.erase(weg.begin(), weg.end());
    }
    ersetzt.clear();
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    const auto geoeffnet = datei_von(datenordner);
    return GelieheneDb(datenordner, geoeffnet.value_or(Datei{}), std::move(*db), std::nullopt);
}

GelieheneDb::~GelieheneDb() {
    if (!db_ || db_->verbindung.in_transaktion() || datei_ == Datei{}) return;
    db_->gespraech = 1;             // as opened
    std::optional<Ruhend> zu_viel;  // closed outside the lock
    auto& v = vorrat();
    std::lock_guard sperre(v.m);
    v.ruhend.push_back(Ruhend{std::move(ordner_), datei_, std::move(*db_), blick_});
    db_.reset();
    if (v.ruhend.size() > kRuhendHoechstens) {
        zu_viel.emplace(std::move(v.ruhend.front()));
        v.ruhend.erase(v.ruhend.begin());
    }
}

}  // namespace kelvo::mitarbeiter
