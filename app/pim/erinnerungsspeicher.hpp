#pragma once

// The reminder store of one account: its lead time and what the user did
// with each reminder that became due, kept as one JSON text in the account
// setting "kalender.erinnerungen.v1" of tarvex.db. Every reminder operation
// runs under one process-wide lock on a connection of its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::string_view kErinnerungenSchluessel = "kalender.erinnerungen.v1";
inline constexpr std::string_view kErinnerungNichtLesbar = "Kalendererinnerungen nicht lesbar: ";

struct Quittung {
    bool erledigt = false;
    std::int64_t bisMs = 0;
    bool gemeldet = false;
    std::int64_t zuletztMs = 0;

    friend bool operator==(const Quittung&, const Quittung&) = default;
    static constexpr auto json_fields() {
        return core::json::record("Quittung", core::json::field("erledigt", &Quittung::erledigt),
                                  core::json::field("bisMs", &Quittung::bisMs),
                                  core::json::field("gemeldet", &Quittung::gemeldet),
                                  core::json::field("zuletztMs", &Quittung::zuletztMs));
    }
};

struct Speicher {
    std::int32_t minuten = -1;  // -1: off; otherwise 0 to 1440
    std::map<std::string, Quittung> quittungen;

    friend bool operator==(const Speicher&, const Speicher&) = default;
    static constexpr auto json_fields() {
        return core::json::record("Speicher", core::json::field("minuten", &Speicher::minuten),
                                  core::json::field("quittungen", &Speicher::quittungen));
    }
};

// A failed load: the store failed, or the stored record cannot be read.
struct ErinnerungsFehler {
    enum class Art { Speicher, Unlesbar };
    Art art = Art::Speicher;
    std::string text;
};

// The reminder key: the compact JSON array [account, event id, begin].
[[nodiscard]] std::string erinnerung_schluessel(std::string_view konto, std::string_view termin,
                                                std::int64_t beginn_ms);

// The defaults of an account without a stored record.
[[nodiscard]] Speicher erinnerungen_vorgabe(bool ist_hauptkonto);

// The stored JSON text and its reading.
[[nodiscard]] std::string erinnerungen_als_text(const Speicher& s);
[[nodiscard]] std::expected<Speicher, std::string> erinnerungen_aus_text(std::string_view text);

[[nodiscard]] std::expected<Speicher, ErinnerungsFehler> erinnerungen_laden(store::Store& db,
                                                                            std::string_view konto,
                                                                            bool ist_hauptkonto);
// Writes only when the text differs from the stored one.
[[nodiscard]] std::expected<void, std::string> erinnerungen_speichern(store::Store& db,
                                                                      std::string_view konto,
                                                                      const Speicher& s);

[[nodiscard]] std::expected<void, std::string> erinnerung_vorlauf_setzen(Speicher& s,
                                                                         std::int32_t minuten);
// Snoozes for `minuten` or, without, closes the reminder.
[[nodiscard]] std::expected<void, std::string> erinnerung_schlummern(
    Speicher& s, std::string_view schluessel, std::optional<std::uint32_t> minuten,
    std::int64_t jetzt_ms);
void erinnerung_gemeldet_markieren(Speicher& s, std::string_view schluessel);

// The given account, else the fallback, when it is a stored account.
[[nodiscard]] std::expected<std::string, std::string> konto_aufloesen(
    store::Store& db, const std::optional<std::string>& konto,
    const std::optional<std::string>& ersatz);

// Runs `arbeit` under the process-wide reminder lock on a fresh connection
// to tarvex.db in the data directory, which is closed before the lock is
// released. A poisoned lock answers "Erinnerungsspeicher nicht verfügbar.".
[[nodiscard]] std::expected<void, std::string> erinnerungszugriff(
    const std::filesystem::path& datenordner,
    const std::function<std::expected<void, std::string>(store::Store&)>& arbeit);

}  // namespace kelvo::app
