#pragma once

// The retention check of a topic archive (protection reasons, what would go
// and what stays), its fingerprint over the check and every row a clean-up
// or full deletion touches, and the preview that binds a later execution to
// both under a random mark valid for ten minutes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/dokumente/arbeitskopiensperre.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kVorschauGueltigMs = 600'000;

// The check of the archive of `gespraech` at `jetzt`, for a clean-up or a full deletion.
[[nodiscard]] Ergebnis<nlohmann::json> themenarchiv_loeschvorschau_berechnen(store::Verbindung& v,
                                                                             std::int64_t gespraech,
                                                                             std::int64_t jetzt,
                                                                             bool vollstaendig);
// The same for a clean-up of the selected conversation's archive, worked out once per change of
// the database: kept on the connection with its state and the side of `fruehestens` it was on.
[[nodiscard]] Ergebnis<nlohmann::json> themenarchiv_loeschvorschau_gemerkt(MitarbeiterDb& db,
                                                                           std::int64_t jetzt);
// SHA-256 over the file tools' rows of the archive, each value typed.
[[nodiscard]] Ergebnis<std::string> dateidaten_abdruck(store::Verbindung& v,
                                                       std::int64_t gespraech);
// The byte stream of the fingerprint, piece by piece into `senke`: the check as shown, the file
// digest, the editor sessions, the follow-up conditions and the archive's rows.
[[nodiscard]] Ergebnis<void> themenarchiv_strom(store::Verbindung& v, std::int64_t gespraech,
                                                const nlohmann::json& pruefung,
                                                const std::function<void(std::string_view)>& senke);
// SHA-256 over that stream.
[[nodiscard]] Ergebnis<std::string> themenarchiv_abdruck(store::Verbindung& v,
                                                         std::int64_t gespraech,
                                                         const nlohmann::json& pruefung);
// Stores a preview of the selected conversation's archive and answers it with `marke`, `ablauf`.
[[nodiscard]] Ergebnis<nlohmann::json> loeschvorschau_erstellen(MitarbeiterDb& db,
                                                                std::int64_t jetzt,
                                                                bool vollstaendig);
// Up to five further archives of the circle whose clean-up is possible now; each check reads
// through a plain connection of its own, so it never waits for the caller's write lock.
[[nodiscard]] Ergebnis<nlohmann::json> aufbewahrung_uebersicht(store::Verbindung& v,
                                                               std::int64_t gespraech,
                                                               std::int64_t jetzt);
// The tool `gedaechtnis.aufbewahrung`: {aktuellesArchiv, weitereFaelligeArchive}.
[[nodiscard]] Ergebnis<nlohmann::json> aufbewahrung_werkzeug(store::Verbindung& v,
                                                             std::int64_t gespraech);

// The keys of the working copies recorded for the archive's conversations, by key.
[[nodiscard]] Ergebnis<std::vector<std::string>> editorsitzungen_des_bereichs(
    store::Verbindung& v, std::int64_t gespraech);

// What a clean-up reaches outside the database: the process-wide locks, taken in this order,
// of the editor's working copies (for the whole command) and of the file plans (for the
// execution), and the closing of the editor work before a full deletion (the working-copy keys
// of the range, its conversations). An empty member holds or closes nothing; a poisoned lock
// answers its text.
struct Archivsperren {
    std::function<Ergebnis<Arbeitskopiensperre>()> arbeitskopien;
    std::function<Ergebnis<Dateiauftragssperre>()> dateiauftraege;
    std::function<Ergebnis<void>(const std::vector<std::string>& schluessel,
                                 const std::vector<std::int64_t>& gespraeche)>
        editorarbeit_schliessen;
};

inline constexpr std::string_view kVorschauFehlt =
    "Bitte zuerst eine Löschvorschau für dieses Gespräch erstellen.";
inline constexpr std::string_view kVorschauAbgelaufen =
    "Die Löschvorschau ist abgelaufen. Bitte neu prüfen.";
inline constexpr std::string_view kVorschauVeraltet =
    "Seit der Vorschau wurde weitergearbeitet. Bitte eine neue Löschvorschau erstellen.";
inline constexpr std::string_view kArchivGeschuetzt =
    "Das Themenarchiv ist geschützt. Bitte die Gründe in der Vorschau prüfen.";
inline constexpr std::string_view kGespraechsbezugFehlt = "Gesprächsbezug der Löschvorschau fehlt.";

// Before any transaction: the range's conversations when `marke` is a full deletion not yet
// carried out that passes its checks now, else none.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> loeschvorschau_vorpruefen(store::Verbindung& v,
                                                                            std::int64_t gespraech,
                                                                            std::string_view marke,
                                                                            std::int64_t jetzt);
// Inside the execution's transaction, after the clean-up: the file tools' rows of the range,
// then the conversations, jobs, actions, documents, workflows and follow-ups reduced to
// tombstones, the briefing switched off when its conversation lies in the range, the topic
// renamed and the status reset.
[[nodiscard]] Ergebnis<void> themenarchiv_vollstaendig_loeschen(MitarbeiterDb& db,
                                                                std::int64_t thema);

// Carries out the preview `marke` of the selected conversation once and answers its result;
// a preview carried out before answers the stored result and changes nothing.
[[nodiscard]] Ergebnis<nlohmann::json> bereinigung_durchfuehren(MitarbeiterDb& db,
                                                                std::string_view marke,
                                                                std::int64_t jetzt,
                                                                const Archivsperren& sperren);
// The command's body: the execution of `marke` for `gespraech`.
[[nodiscard]] Ergebnis<nlohmann::json> bereinigung_ausfuehren(
    const std::filesystem::path& datenordner, std::int64_t gespraech, std::string_view marke,
    const Archivsperren& sperren);

// The command's body: a preview of the archive of `gespraech`.
[[nodiscard]] Ergebnis<nlohmann::json> bereinigung_vorschau(
    const std::filesystem::path& datenordner, std::int64_t gespraech, bool vollstaendig);

}  // namespace kelvo::mitarbeiter
