#pragma once

// Receipts of handed-on changes: a tool whose change went to the outbox, to
// the interface as a desktop request or to the office editor stores a
// receipt with its result, and its action counts as done only once the
// receipt is confirmed. The reconciliation pass looks up where each open
// change went and records what it finds; it never repeats a change.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kOberflaecheFort =
    "Oberflächenauftrag ist nicht mehr verfügbar. Keine Ausführung bestätigt.";
inline constexpr std::string_view kOfficeFort =
    "Euro-Office-Auftrag ist nicht mehr verfügbar. Keine Ausführung bestätigt.";

[[nodiscard]] std::string receipt_action_status(const nlohmann::json& ergebnis);
// "erledigt" becomes what the result's receipt implies.
[[nodiscard]] Ergebnis<void> aktion_status_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                                  std::string_view status,
                                                  const nlohmann::json& ergebnis);
void attach_queued_receipt(const nlohmann::json& argumente, nlohmann::json& ergebnis);
void normalize_office_receipt(nlohmann::json& ergebnis);

// After a result with a queued mail receipt is stored: raises the change
// stamp and starts that account's outbox flush in the background (with a
// runtime; without one on the caller's thread). Its outcome stays in the
// outbox row, where the next reconciliation reads it.
void flush_queued_mail_receipt(app::Betrieb& b, core::Laufzeit* laufzeit,
                               const nlohmann::json& ergebnis);

// Request records of the interface and of the office editor, by
// conversation and request id; none until those parts exist.
using Auftragssuche =
    std::function<std::optional<nlohmann::json>(std::int64_t gespraech, std::int64_t auftrag)>;

struct Belegquellen {
    Auftragssuche desktop_request_lookup;
    Auftragssuche office_auftrag_nachschlagen;
};

// One pass over at most 500 open actions, oldest first.
// A mail receipt is checked against the outbox rows under the runtime's reader.
[[nodiscard]] Ergebnis<void> reconcile_action_receipts(MitarbeiterDb& db, app::Betrieb& b,
                                                       std::int64_t jetzt,
                                                       const Belegquellen& quellen = {});

}  // namespace kelvo::mitarbeiter
