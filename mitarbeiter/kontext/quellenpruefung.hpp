#pragma once

// The check of a memory against the external system its reference names:
// the referenced connection's reading tool is called with the stored
// arguments outside any transaction, the answer must belong to the
// referenced object, tenant and account, and the referenced field is compared
// with the value the memory asserts. The outcome is recorded beside the
// memory; the memory itself is never changed.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/anbindungen/katalog.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "platform/schluesselbund.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kQuelleAusgeschlossen =
    "Ausgeschlossene Erinnerungen oder Quellen werden nicht geprüft.";
inline constexpr std::string_view kKeineFachquelle =
    "Für diese Erinnerung ist keine Fachquelle eingerichtet.";
inline constexpr std::string_view kAussageGeaendert =
    "Die Aussage wurde geändert. Bitte den Vergleichswert für die aktuelle Version prüfen und die "
    "Fachreferenz neu speichern.";
inline constexpr std::string_view kPruefungVerworfen =
    "Erinnerung wurde während der Quellenprüfung geändert; Ergebnis verworfen.";
inline constexpr std::string_view kHinweisBestaetigt =
    "Der konfigurierte Vergleichswert stimmt mit dem Fachsystem überein. Dies bestätigt nur "
    "dieses Feld.";
inline constexpr std::string_view kHinweisAbweichung =
    "Das Fachsystem nennt einen anderen Wert. Die Erinnerung wurde nicht überschrieben; bitte "
    "die Quelle und die Aussage prüfen.";
inline constexpr std::string_view kHinweisFalschesObjekt =
    "Antwort gehört nicht zur hinterlegten Objekt-, Mandanten- oder Kontokennung.";
inline constexpr std::string_view kHinweisFeldFehlt =
    "Das konfigurierte Vergleichsfeld fehlt in der Antwort.";
inline constexpr std::string_view kHinweisNichtVerfuegbar =
    "Quelle konnte nicht sicher geprüft werden. Anbindung, Rechte und gespeicherte Referenz "
    "prüfen.";

inline constexpr std::string_view kAnmeldespeicherFehlt =
    "Der Anmeldespeicher ist nicht verfügbar.";

// How the check reaches the external system.
class Fachquelle {
  public:
    virtual ~Fachquelle() = default;
    // Whether this side can ask the source at all; a refusal here is no finding about the source
    // and records nothing.
    [[nodiscard]] virtual std::expected<void, std::string> bereit(const app::Fachreferenz&) {
        return {};
    }
    // The current fingerprint of the connection the reference names.
    [[nodiscard]] virtual std::expected<std::string, std::string> verbindungsstand(
        const app::Fachreferenz& referenz) = 0;
    // The system's answer, when the connection still has the fingerprint `stand`.
    [[nodiscard]] virtual std::expected<nlohmann::json, std::string> abrufen(
        const app::Fachreferenz& referenz, std::string_view stand) = 0;
};

// The connections of `anbindungen.json` in the data directory; the keyring holds the access
// keys (none: a connection that sends one cannot be asked).
class AnbindungsFachquelle final : public Fachquelle {
  public:
    AnbindungsFachquelle(std::filesystem::path datenordner, platform::Schluesselbund* bund)
        : datenordner_(std::move(datenordner)), bund_(bund) {}
    [[nodiscard]] std::expected<void, std::string> bereit(
        const app::Fachreferenz& referenz) override;
    [[nodiscard]] std::expected<std::string, std::string> verbindungsstand(
        const app::Fachreferenz& referenz) override;
    [[nodiscard]] std::expected<nlohmann::json, std::string> abrufen(
        const app::Fachreferenz& referenz, std::string_view stand) override;

  private:
    std::filesystem::path datenordner_;
    platform::Schluesselbund* bund_;
};

struct Pruefausgang {
    std::string_view status;
    std::string_view hinweis;
};

// JSON equality where an integer never equals a number with a fraction or exponent.
[[nodiscard]] bool json_gleich(const nlohmann::json& a, const nlohmann::json& b);
// Object, tenant and account first, then the compared field.
[[nodiscard]] Pruefausgang antwort_bewerten(const app::Fachreferenz& referenz,
                                            const nlohmann::json& antwort);
// {erinnerung, revision, pflege, hinweis} after the outcome is recorded.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_pruefen(store::Verbindung& v,
                                                           std::int64_t gespraech,
                                                           std::int64_t erinnerung,
                                                           Fachquelle& quelle);

// The tool `gedaechtnis.pruefen`: its argument `id` names the memory.
[[nodiscard]] Ergebnis<nlohmann::json> gedaechtnis_pruefen_werkzeug(store::Verbindung& v,
                                                                    std::int64_t gespraech,
                                                                    const nlohmann::json& argumente,
                                                                    Fachquelle& quelle);

}  // namespace kelvo::kontext
