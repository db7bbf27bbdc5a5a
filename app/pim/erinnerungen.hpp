#pragma once

// Calendar reminders: which reminders are due (from the stored events and
// each account's reminder store), the reminder thread that shows a desktop
// notification for each, and the bodies of the four reminder commands.
// Nothing is scheduled with the operating system; reminders exist while the
// program runs.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/hinweis.hpp"
#include "app/pim/erinnerungsspeicher.hpp"
#include "core/json.hpp"

namespace date {
class time_zone;
}

namespace kelvo::app {

struct Kalendererinnerung {
    std::string schluessel;
    std::string konto;
    std::string titel;
    std::int64_t beginnMs = 0;
    bool ganztaegig = false;
    std::optional<std::string> ort;
    bool gemeldet = false;

    friend bool operator==(const Kalendererinnerung&, const Kalendererinnerung&) = default;
    static constexpr auto json_fields() {
        using K = Kalendererinnerung;
        return core::json::record(
            "Kalendererinnerung", core::json::field("schluessel", &K::schluessel),
            core::json::field("konto", &K::konto), core::json::field("titel", &K::titel),
            core::json::field("beginnMs", &K::beginnMs),
            core::json::field("ganztaegig", &K::ganztaegig), core::json::field("ort", &K::ort),
            core::json::field("gemeldet", &K::gemeldet));
    }
};

// The fields of a stored event that reminders use.
struct ErinnerungsTermin {
    std::string id;
    std::string titel;
    std::int64_t beginn_ms = 0;
    std::int64_t ende_ms = 0;
    bool ganztaegig = false;
    std::optional<std::string> ort;
};

inline constexpr std::int64_t kErinnerungFenster = 172'800'000;    // events within ±48 h
inline constexpr std::int64_t kErinnerungVorbei = 86'400'000;      // begun more than 24 h ago
inline constexpr std::int64_t kErinnerungMindestdauer = 60'000;    // every event lasts 1 min
inline constexpr std::int64_t kQuittungHaltbarkeit = 604'800'000;  // entries kept 7 days
inline constexpr auto kErinnerungTakt = std::chrono::seconds(15);

// The zone reminders align all-day events in: the computer's zone (TZ first), or
// none (UTC) when it cannot be found.
[[nodiscard]] const date::time_zone* lokale_zone();

// The nearest local midnight of an all-day time (see the reminder rules);
// `zone` none means UTC.
[[nodiscard]] std::int64_t ganztags_zeit_lokal(std::int64_t ms, const date::time_zone* zone);

// The due reminders of one account; changes `speicher` (first-seen times,
// expired entries).
[[nodiscard]] std::vector<Kalendererinnerung> faellige_erinnerungen(
    Speicher& speicher, std::string_view konto, const std::vector<ErinnerungsTermin>& termine,
    std::int64_t jetzt, const date::time_zone* zone);

struct KontoErinnerungen {
    Speicher speicher;
    std::vector<Kalendererinnerung> liste;
};
[[nodiscard]] std::expected<KontoErinnerungen, ErinnerungsFehler> erinnerungen_fuer_konto(
    store::Store& db, std::string_view konto, bool ist_hauptkonto, std::int64_t jetzt);

// The due reminders of all accounts, sorted by begin. An account whose
// record cannot be read yields no reminders and a problem text, but does
// not hold up the accounts after it.
struct Erinnerungssammlung {
    std::vector<Kalendererinnerung> liste;
    std::vector<std::string> probleme;
};
[[nodiscard]] std::expected<Erinnerungssammlung, std::string> erinnerungen_sammeln(
    const std::filesystem::path& datenordner, std::int64_t jetzt);

// Shows one desktop notification; false when it could not be shown.
using Benachrichtiger = std::function<bool(std::string_view titel, std::string_view text)>;

// One cycle of the reminder thread: notifies every due, not yet notified
// reminder and marks it. Answers the problems of unreadable records.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> erinnerungen_melden(
    const std::filesystem::path& datenordner, const Benachrichtiger& melden);

// The reminder thread: a cycle at once, then every 15 s until stopped; a
// failed cycle leaves "Kalendererinnerungen: …" in the notice slot.
void reminder_loop(std::stop_token stop, std::filesystem::path datenordner, Hinweisfach& hinweis,
                   Benachrichtiger melden);

// Bodies of the reminder commands.
[[nodiscard]] std::expected<std::int32_t, std::string> erinnerungsvorlauf_lesen(
    const std::filesystem::path& datenordner, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto);
// The same from an open store (the program's reader: the command only reads).
[[nodiscard]] std::expected<std::int32_t, std::string> erinnerungsvorlauf_lesen(
    store::Store& db, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto);
[[nodiscard]] std::expected<void, std::string> erinnerungsvorlauf_setzen(
    const std::filesystem::path& datenordner, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto, std::int32_t minuten);
[[nodiscard]] std::expected<void, std::string> erinnerung_quittieren_ausfuehren(
    const std::filesystem::path& datenordner, const std::string& konto,
    const std::string& schluessel, std::optional<std::uint32_t> schlummer_minuten,
    std::int64_t jetzt);

}  // namespace kelvo::app
