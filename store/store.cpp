#include "store/store.hpp"

#include "platform/datenverzeichnis.hpp"
#include "platform/utf8.hpp"
#include "platform/verschluesselung.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext.hpp"
#include "store/pragma.hpp"
#include "store/schema.hpp"

namespace kelvo::store {

namespace {

std::expected<std::int64_t, StoreError> schema_version(Verbindung& v) {
    return pragma_zahl(v, "PRAGMA user_version");
}

StoreError unbekannte_version(std::int64_t version) {
    return StoreError::db("Unbekannte Schemaversion " + std::to_string(version));
}

// A log that grew by a large write is cut back to this many bytes (4 MiB)
// whenever it starts anew after a checkpoint.
#define KELVO_LOGGRENZE "4194304"

std::uintmax_t freier_platz(const std::filesystem::path& ordner) {
    std::error_code f;
    const auto platz = std::filesystem::space(ordner, f);
    return f ? 0 : platz.available;
}

// Where SQLite puts a temporary database file, as its Unix layer looks.
std::filesystem::path temporaerer_ordner() {
    for (const char* name : {"SQLITE_TMPDIR", "TMPDIR"})
        if (const char* w = std::getenv(name); w && *w) return w;
    for (const char* d : {"/var/tmp", "/usr/tmp", "/tmp"}) {
        std::error_code f;
        if (std::filesystem::is_directory(d, f)) return d;
    }
    return ".";
}

// The device a path lies on; none when it cannot be looked at.
std::optional<dev_t> geraet(const std::filesystem::path& pfad) {
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

// A file made by an earlier version has no auto-vacuum, and what a large
// outbox message freed never goes back to the file system. Setting it takes
// one VACUUM, which writes a copy of the file to a temporary file and the
// whole file once more to the log: with less room than that the file stays
// as it is, and a later start tries again. A failure changes nothing.
void auto_vacuum_nachholen(Verbindung& v) {
    const std::filesystem::path datei = v.dateiname();
    const auto seiten = pragma_zahl(v, "PRAGMA page_count");
    const auto seite = pragma_zahl(v, "PRAGMA page_size");
    if (datei.empty() || !seiten || !seite || *seiten < 0 || *seite < 0) return;
    // The file's content, also what only its log holds yet.
    const auto groesse = static_cast<std::uintmax_t>(*seiten) * static_cast<std::uintmax_t>(*seite);
    const auto ordner = datei.parent_path();
    const auto temp = temporaerer_ordner();
    const auto hier = geraet(ordner);
    const bool gemeinsam = hier && hier == geraet(temp);
    if (freier_platz(ordner) < (gemeinsam ? 2 : 1) * groesse) return;
    if (!gemeinsam && freier_platz(temp) < groesse) return;
    // In memory the copy would need the file's size in RAM.
    if (!v.stapel("PRAGMA temp_store = FILE")) return;
    if (v.stapel_mit_warten("VACUUM", std::chrono::milliseconds(5000)))
        (void)v.stapel("PRAGMA wal_checkpoint(TRUNCATE)");
    (void)v.stapel("PRAGMA temp_store = MEMORY");
}

// Looked at first, so that an open of a store that has one takes no write lock.
std::expected<void, StoreError> kennung_sichern(Verbindung& v) {
    auto a = v.vorbereiten("SELECT 1 FROM meta WHERE key = ?1");
    if (!a) return std::unexpected(std::move(a.error()));
    auto da = a->binden(kAblageKennung).erste([](const Zeile& z) { return z.i64(0); });
    if (!da) return std::unexpected(std::move(da.error()));
    if (*da) return {};
    auto r = v.ausfuehren(
        "INSERT OR IGNORE INTO meta (key, value) VALUES (?1, lower(hex(randomblob(16))))",
        kAblageKennung);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace

std::string OeffnenFehler::text() const {
    if (kind == Kind::Ablage) return "Ablage: " + ablage;
    return "Speicher: " + store.text();
}

// RFC 8089 file URI: the path's bytes, with what a URI gives a meaning escaped.
std::string store_datei_uri(const std::filesystem::path& datei) {
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : datei.native()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '%' || c == '?' || c == '#') {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

std::expected<void, StoreError> store_migrate(Verbindung& v) {
    auto version = schema_version(v);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version >= STORE_SCHEMA_VERSION) return {};
    if (*version < 0) return std::unexpected(unbekannte_version(*version));

    // The version is read again under the write lock: another connection may
    // have migrated the file between the first read and this point.
    auto t = Transaktion::beginnen(v, Transaktion::Art::Immediate);
    if (!t) return std::unexpected(std::move(t.error()));
    version = schema_version(v);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version >= STORE_SCHEMA_VERSION) return t->commit();
    if (*version < 0) return std::unexpected(unbekannte_version(*version));

    for (auto schritt = *version + 1; schritt <= STORE_SCHEMA_VERSION; ++schritt) {
        if (auto r = v.stapel(STORE_MIGRATIONS[static_cast<std::size_t>(schritt - 1)]); !r)
            return r;
    }
    if (auto r = v.stapel("PRAGMA user_version = " + std::to_string(STORE_SCHEMA_VERSION)); !r)
        return r;
    if (auto r = t->commit(); !r) return r;
    // The pages the rebuilt table or the old index left free go back to the file system, and no
    // former copy of a mail stays in them; best effort (a file without auto-vacuum is vacuumed
    // whole later).
    if (*version > 0 && *version < STORE_SCHRITT_KOERPER_TABELLE) {
        (void)v.stapel("PRAGMA incremental_vacuum");
        (void)v.stapel("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return {};
}

std::expected<void, StoreError> store_run_migrations(Verbindung& v) { return store_migrate(v); }

std::expected<Store, StoreError> store_prepare_connection(Verbindung v, bool on_disk) {
    // Takes effect only in a new file: pages a large outbox message freed can be given back to
    // the file system. Setting it again on a file that has it writes page 1 in a transaction of
    // its own (a commit with its syncs on every open, waiting behind any writer), so only a file
    // without it is asked. The look waits like the statements below.
    if (auto r = v.stapel("PRAGMA busy_timeout = 5000"); !r)
        return std::unexpected(std::move(r.error()));
    auto vakuum = pragma_zahl(v, "PRAGMA auto_vacuum");
    if (!vakuum) return std::unexpected(std::move(vakuum.error()));
    if (*vakuum != kAutoVacuumIncremental) {
        if (auto r = v.stapel_mit_warten("PRAGMA auto_vacuum = INCREMENTAL",
                                         std::chrono::milliseconds(5000));
            !r)
            return std::unexpected(std::move(r.error()));
    }
    static constexpr std::string_view einstellungen[] = {
        "PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON", "PRAGMA synchronous = NORMAL",
        "PRAGMA temp_store = MEMORY", "PRAGMA journal_size_limit = " KELVO_LOGGRENZE};
    for (auto sql : einstellungen) {
        // journal_mode answers with a row; it is dropped.
        if (auto r = v.stapel_mit_warten(sql, std::chrono::milliseconds(5000)); !r)
            return std::unexpected(std::move(r.error()));
    }
    // Step 36 and every message write compute the UID column with it.
    if (auto r = v.textfunktion_anmelden("kelvo_mail_uid", store_mail_uid); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = store_migrate(v); !r) return std::unexpected(std::move(r.error()));
    if (auto r = detail::fts_funktionen_anmelden(v); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = kennung_sichern(v); !r) return std::unexpected(std::move(r.error()));
    if (auto r = detail::volltext_einrichten(v); !r) return std::unexpected(std::move(r.error()));
    if (on_disk) v.protokollstand_fuehren(kAblageProtokollstand);
    // A new file has it now; only a file with tables from before lacks it still.
    if (on_disk && *vakuum != kAutoVacuumIncremental) {
        auto jetzt = pragma_zahl(v, "PRAGMA auto_vacuum");
        if (jetzt && *jetzt != kAutoVacuumIncremental) auto_vacuum_nachholen(v);
    }
    return Store(std::move(v), on_disk);
}

std::expected<Store, StoreError> store_oeffnen(const std::filesystem::path& pfad) {
    // The file is made private before SQLite creates it with the usual 0644;
    // a path SQLite will refuse anyway is left to its own error.
    if (pfad != ":memory:" && !pfad.string().starts_with("file:"))
        (void)platform::datenbankdatei_vorbereiten(pfad);
    auto v = Verbindung::oeffnen(pfad);
    if (!v) return std::unexpected(std::move(v.error()));
    return store_prepare_connection(std::move(*v), true);
}

std::expected<Store, StoreError> store_open_in_memory() {
    auto v = Verbindung::oeffnen(":memory:");
    if (!v) return std::unexpected(std::move(v.error()));
    return store_prepare_connection(std::move(*v), false);
}

std::expected<Store, OeffnenFehler> store_open_in_data_dir(
    const std::filesystem::path& verzeichnis) {
    // The data directory holds the user's mail: private to the user (0700).
    if (auto angelegt = platform::datenverzeichnis_anlegen(verzeichnis); !angelegt) {
        return std::unexpected(
            OeffnenFehler{OeffnenFehler::Kind::Ablage, angelegt.error().text(), {}});
    }
    auto s = store_oeffnen(verzeichnis / "tarvex.db");
    if (!s) return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, s.error()});
    return std::move(*s);
}

namespace {

std::expected<Store, StoreError> nur_lesend(const std::filesystem::path& datei,
                                            bool unveraenderlich) {
    auto v = Verbindung::oeffnen(
        store_datei_uri(datei) + (unveraenderlich ? "?immutable=1" : "?mode=ro"),
        Oeffnungsart{.nur_lesen = true});
    if (!v) return std::unexpected(std::move(v.error()));
    for (std::string_view sql :
         {"PRAGMA busy_timeout = 5000", "PRAGMA foreign_keys = ON", "PRAGMA temp_store = MEMORY"}) {
        if (auto r = v->stapel(sql); !r) return std::unexpected(std::move(r.error()));
    }
    // Also the first read: a log that cannot be read shows here.
    auto version = schema_version(*v);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version != STORE_SCHEMA_VERSION) return std::unexpected(unbekannte_version(*version));
    if (auto r = detail::fts_funktionen_anmelden(*v); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = detail::volltext_lesend_einhaengen(*v, datei, unveraenderlich); !r)
        return std::unexpected(std::move(r.error()));
    return Store(std::move(*v), true);
}

bool nur_lesend_eingehaengt(const std::filesystem::path& ordner) {
    struct statvfs st {};
    return ::statvfs(ordner.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::expected<Store, OeffnenFehler> store_nur_lesend_oeffnen(
    const std::filesystem::path& verzeichnis, bool unveraenderlich) {
    const std::filesystem::path datei = verzeichnis / "tarvex.db";
    // Opened as unchanging, SQLite ignores the log: the commits of a writer
    // killed before its checkpoint would be missing. That form is for a
    // read-only mount without a log only; else the log is read, and the
    // unchanging form is the last resort where SQLite cannot open it
    // (a folder without write access that lacks the log's index).
    std::error_code f;
    const auto log = std::filesystem::file_size(datei.string() + "-wal", f);
    const bool mit_log = !f && log > 0;
    const bool nur_unveraenderlich =
        unveraenderlich && !mit_log && nur_lesend_eingehaengt(verzeichnis);
    auto s = nur_lesend(datei, nur_unveraenderlich);
    if (!s && unveraenderlich && !nur_unveraenderlich) {
        if (auto zweiter = nur_lesend(datei, true)) return std::move(*zweiter);
    }
    if (!s)
        return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(s.error())});
    return std::move(*s);
}

std::optional<std::filesystem::path> store_datei(Store& store) {
    auto name = store.db().dateiname();
    if (name.empty()) return std::nullopt;
    return std::filesystem::path(name);
}

bool store_datei_efs_verschluesselt(Store& store) {
    const auto name = store.db().dateiname();
    if (name.empty() || !platform::utf8_gueltig(name)) return false;
    auto r = platform::efs_verschluesselt(name);
    return r && *r;
}

std::expected<std::optional<std::string>, StoreError> store_get_meta(Store& store,
                                                                     std::string_view key) {
    auto a = store.db().vorbereiten("SELECT value FROM meta WHERE key = ?1");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->binden(key).erste([](const Zeile& z) { return z.text(0); });
}

std::expected<std::optional<std::string>, StoreError> store_kennung(Store& store) {
    return store_get_meta(store, kAblageKennung);
}

std::optional<std::string> store_kennung_der_datei(const std::filesystem::path& datei,
                                                   bool mit_log) {
    auto v = Verbindung::oeffnen(store_datei_uri(datei) + (mit_log ? "?mode=ro" : "?immutable=1"),
                                 Oeffnungsart{.nur_lesen = true, .nur_blick = true});
    if (!v) return std::nullopt;
    auto a = v->vorbereiten_einmalig("SELECT value FROM meta WHERE key = ?1");
    if (!a) return std::nullopt;
    auto w = a->binden(kAblageKennung).erste([](const Zeile& z) { return z.text(0); });
    if (!w || !*w) return std::nullopt;
    return std::move(**w);
}

std::expected<void, StoreError> store_set_meta(Store& store, std::string_view key,
                                               std::string_view value) {
    auto r = store.db().ausfuehren(
        "INSERT INTO meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
        "excluded.value",
        key, value);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

std::string platzhalter_liste(std::size_t n, std::size_t k) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += '?';
        s += std::to_string(k + 2 + i);
    }
    return s;
}

}  // namespace kelvo::store
