#pragma once

// Small operations job processing uses while a job is under way: the end
// of a stage, the guard against reading the same record again and again,
// action states, items the co-worker made itself, the lock of the core taken
// only while the job is still open, and the tests of tool names.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gesperrt.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kSchleifenHinweis =
    "Derselbe Datensatz wurde bereits erfolgreich gelesen. Kein neuer Werkzeugaufruf wurde "
    "ausgeführt. Verwende das vorhandene Ergebnis in arbeitsschritte beziehungsweise lade das "
    "dort genannte Archivobjekt. Fahre mit dem nächsten fachlichen Schritt fort; bei einem "
    "Antwortauftrag den Antwortentwurf vorbereiten statt erneut die Quellmail zu lesen. Bei "
    "fehlenden Angaben konkret im Chat nachfragen.";
inline constexpr std::string_view kSchleifenStopp =
    "Kel wollte denselben bereits gelesenen Eintrag wiederholt erneut lesen und kam nicht zum "
    "nächsten Schritt. Die Wiederholung wurde unterbrochen. Es wurde keine weitere Aktion "
    "ausgeführt; vorhandene Ergebnisse bleiben erhalten. Bitte den nächsten Schritt im Chat "
    "konkretisieren.";
inline constexpr std::string_view kSperreVergiftet = "poisoned lock: another task failed inside";

// 32 tool calls in the stage, or at least 8 and a plan step just completed
// with steps still open.
[[nodiscard]] bool etappe_wechseln(const nlohmann::json& inhalt);

// A research source reduced to what the conversation keeps: `abgerufen`,
// `aktualisiert`, `kennung`, `stelle`, `titel`, `url`, null when missing.
[[nodiscard]] nlohmann::json quelle_kurzfassung(const nlohmann::json& quelle);
// The `text` of every part {type "text", text string} of a content array, in order.
[[nodiscard]] std::vector<std::string_view> textteile_sammeln(const nlohmann::json& inhalt);

// Whether the call repeats the job's last completed read with a success.
[[nodiscard]] bool ist_wiederholtes_lesen(const nlohmann::json& dialog, std::string_view name,
                                          const nlohmann::json& argumente);
// Counts the repetition in `loopRecovery`; the stop text from the third.
[[nodiscard]] std::optional<std::string> schleifenschutz_vermerken(nlohmann::json& inhalt,
                                                                   std::string_view name);

// "erledigt" becomes what the result's receipt implies.
[[nodiscard]] Ergebnis<void> aktion_status_setzen(MitarbeiterDb& db, std::int64_t aktion,
                                                  std::string_view status,
                                                  const nlohmann::json& ergebnis);

// The job's progress for the interface: appends {at, job, phase, seq, text}
// to meta "doing:" and the handle's conversation (not when the last entry
// says the same for the same job; entries of earlier jobs are dropped, the
// state shows only the running one) and sets meta "status" to "Kel " and
// the phrase.
[[nodiscard]] Ergebnis<void> fortschritt_melden(MitarbeiterDb& db, std::int64_t arbeit,
                                                std::string_view phase, std::string_view text,
                                                std::int64_t jetzt);
struct Fortschritt {
    std::string_view phase;  // selects the icon
    std::string_view text;   // ends with " …": still running
};
// The progress a tool call shows while it runs, by the name's first segment.
[[nodiscard]] Fortschritt werkzeug_fortschritt(std::string_view name);

// The step entries of the dialog: each call with its result.
[[nodiscard]] nlohmann::json arbeitsschritte_bauen(const nlohmann::json& dialog);

// Waits for the lock on a short timer, so that a stop request and the job's
// cancellation are seen while an account sync holds it: the held lock, none
// when the job was cancelled or the thread is stopping, or the error text.
template <class T>
[[nodiscard]] Ergebnis<std::optional<typename core::Gesperrt<T>::Zugriff>>
arbeit_sperren_wenn_offen(MitarbeiterDb& db, std::int64_t arbeit, core::Gesperrt<T>& sperre,
                          std::stop_token stopp = {}) {
    using Zugriff = typename core::Gesperrt<T>::Zugriff;
    while (true) {
        if (auto versuch = sperre.versuchen()) {
            if (!*versuch) return std::unexpected(std::string(kSperreVergiftet));
            auto abgebrochen = arbeit_ist_abgebrochen(db, arbeit);
            if (!abgebrochen) return std::unexpected(abgebrochen.error());
            if (*abgebrochen) return std::optional<Zugriff>{};
            return std::optional<Zugriff>(std::move(**versuch));
        }
        auto abgebrochen = arbeit_ist_abgebrochen(db, arbeit);
        if (!abgebrochen) return std::unexpected(abgebrochen.error());
        if (*abgebrochen || stopp.stop_requested()) return std::optional<Zugriff>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace kelvo::mitarbeiter
