#include "store/store.hpp"

#include "platform/datenverzeichnis.hpp"
#include "platform/utf8.hpp"
#include "platform/verschluesselung.hpp"

#include <sqlite3.h>

#include <chrono>
#include <system_error>

#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext.hpp"
#include "store/pragma.hpp"
#include "store/schema.hpp"

namespace kelvo::store {

namespace {

std::expected<std::int64_t, StoreError> schema_version(Verbindung& v) {
    return pragma_zahl(v, "PRAGMA user_version");
}

// `PRAGMA auto_vacuum`'s answer for INCREMENTAL.
constexpr std::int64_t kAutoVacuumIncremental = 2;

StoreError unbekannte_version(std::int64_t version) {
    return StoreError::db("Unbekannte Schemaversion " + std::to_string(version));
}

}  // namespace

std::string OeffnenFehler::text() const {
    if (kind == Kind::Ablage) return "Ablage: " + ablage;
    return "Speicher: " + store.text();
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
    return t->commit();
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
        "PRAGMA temp_store = MEMORY"};
    for (auto sql : einstellungen) {
        // journal_mode answers with a row; it is dropped.
        if (auto r = v.stapel_mit_warten(sql, std::chrono::milliseconds(5000)); !r)
            return std::unexpected(std::move(r.error()));
    }
    // Step 36 and every message write compute the UID column with it.
    if (auto r = v.textfunktion_anmelden("kelvo_mail_uid", store_mail_uid); !r)
        return std::unexpected(std::move(r.error()));
    if (auto r = store_migrate(v); !r) return std::unexpected(std::move(r.error()));
    if (auto r = detail::volltext_funktionen_anmelden(v); !r)
        return std::unexpected(std::move(r.error()));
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

std::expected<Store, OeffnenFehler> store_nur_lesend_oeffnen(
    const std::filesystem::path& verzeichnis, bool unveraenderlich) {
    const auto fehler = [](StoreError e) {
        return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(e)});
    };
    // RFC 8089 file URI: the path's bytes, with what a URI gives a meaning escaped.
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::filesystem::path datei = verzeichnis / "tarvex.db";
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
    uri += unveraenderlich ? "?immutable=1" : "?mode=ro";
    auto v = Verbindung::oeffnen(uri, Oeffnungsart{.nur_lesen = true});
    if (!v) return fehler(std::move(v.error()));
    for (std::string_view sql : {"PRAGMA busy_timeout = 5000", "PRAGMA foreign_keys = ON",
                                 "PRAGMA temp_store = MEMORY"}) {
        if (auto r = v->stapel(sql); !r) return fehler(std::move(r.error()));
    }
    auto version = schema_version(*v);
    if (!version) return fehler(std::move(version.error()));
    if (*version != STORE_SCHEMA_VERSION) return fehler(unbekannte_version(*version));
    if (auto r = detail::volltext_funktionen_anmelden(*v); !r) return fehler(std::move(r.error()));
    return Store(std::move(*v), true);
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
