/*
 * Pins the exact wording of application errors, since these sentences reach the user unchanged.
 * The errors are built by hand through the factories, so no database or provider is involved. One
 * test runs a table of errors through both ways to the text, the other checks the log form.
 */
#include "app/laufzeit/appfehler.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kelvo::app {
namespace {

TEST(AppFehler, TexteJeVariante) {
    using core::BackendError;
    // Shared by the store row and the sync row, which must give the identical sentence without any
    // prefix.
    constexpr const char* kVoll =
        "Kein Platz mehr auf dem Datenträger: Kelvo kann erst wieder speichern, wenn dort Platz "
        "frei ist. Die gespeicherte Post bleibt lesbar.";
    struct Fall {
        const char* name;
        AppError fehler;
        const char* text;
    };
    // What decides between prefix and lone sentence is the SQLite code given beside the message:
    // `db("x")` inside a sync error keeps the chain "Synchronisierung: Speicher: Datenbankfehler:
    // x", while the same wrapping with SQLITE_FULL yields `kVoll` and drops the message passed in.
    const Fall faelle[] = {
        {"store", AppError::store(store::StoreError::db("disk I/O error")),
         "Speicher: Datenbankfehler: disk I/O error"},
        {"store_kaputt", AppError::store(store::StoreError::corrupt("Kontaktordner ohne Kennung")),
         "Speicher: Beschädigter Datensatz: Kontaktordner ohne Kennung"},
        {"search", AppError::search(search::SearchError::dimension(64, 768)),
         "Index: Falsche Vektorlänge: erwartet 64, bekommen 768"},
        {"sync_verschachtelt", AppError::sync_adapter(BackendError::network("Verbindung weg")),
         "Synchronisierung: Adapter: Netzwerkfehler: Verbindung weg"},
        {"sync_speicher", AppError::sync(sync::SyncError::aus_store(store::StoreError::db("x"))),
         "Synchronisierung: Speicher: Datenbankfehler: x"},
        // A full disk and a damaged file are said by their sentence alone, on the store's road
        // and on a pass's or a flush's (the outbox notice puts this text behind its own).
        {"store_voll",
         AppError::store(store::StoreError::db("database or disk is full", SQLITE_FULL)), kVoll},
        {"sync_voll",
         AppError::sync(sync::SyncError::aus_store(
             store::StoreError::db("database or disk is full", SQLITE_FULL))),
         kVoll},
        {"sync_beschaedigt",
         AppError::sync(sync::SyncError::aus_store(
             store::StoreError::db("database disk image is malformed", SQLITE_CORRUPT))),
         "Die Datenbankdatei ist beschädigt; Kelvo schreibt nichts mehr hinein."},
        {"queue",
         AppError::queue(search::QueueError{
             search::QueueError::Kind::Store, store::StoreError::db("voll"), {}}),
         "Einbettungen: Speicher: Datenbankfehler: voll"},
        {"no_model", AppError::no_model(),
         "Es ist kein Modell eingerichtet. Endpunkt über TARVEX_LLM_URL setzen."},
        {"agent", AppError::agent("zu lang"), "Assistent: zu lang"},
        {"not_found", AppError::not_found("17"), "Nachricht 17 nicht gefunden"},
        {"ablage", AppError::ablage("b ist hier nicht angebunden."),
         "Ablage: b ist hier nicht angebunden."},
        {"anbieter", AppError::anbieter(BackendError::timeout(30000)),
         "Postfach: Zeitüberschreitung nach 30000 ms"},
        {"ungueltig", AppError::ungueltig("Kein Ordner genannt."), "Kein Ordner genannt."},
    };
    // The checks do not abort, so one run reports every row whose wording differs, each by its
    // name.
    for (const auto& f : faelle) {
        EXPECT_EQ(f.fehler.text(), f.text) << f.name;
        // The free function must give the same text as the method, so callers may use either.
        EXPECT_EQ(appfehler_text(f.fehler), f.text) << f.name;
    }
}

// The brackets hold the whole sentence, not the bare payload: the id "9" appears inside its
// "Nachricht … nicht gefunden" frame.
TEST(AppFehler, DebugNenntDieVariante) {
    EXPECT_EQ(AppError::not_found("9").debug(), "NotFound(Nachricht 9 nicht gefunden)");
}

}  // namespace
}  // namespace kelvo::app
