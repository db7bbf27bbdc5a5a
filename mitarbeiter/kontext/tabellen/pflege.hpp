#pragma once

// The care rows of memory entries (`gedaechtnis_pflege`).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// An entry's care row as stored; the defaults without one.
struct Pflegezeile {
    bool wichtig = false;
    std::optional<std::int64_t> gueltig_bis;
    std::int64_t intervall = 30;
    std::optional<std::string> referenz;
    std::optional<std::int64_t> geprueft;
    std::int64_t version = 0;
    std::string status = "ungeprueft";
    std::string hinweis;
    std::string stand;
};
// The `kPflegeSpalten` from column `erste` on.
[[nodiscard]] std::expected<Pflegezeile, store::StoreError> pflegezeile_lesen(const store::Zeile& z,
                                                                              int erste);

// Reads the care row of one entry after another through one prepared statement.
class Pflegeleser {
  public:
    [[nodiscard]] static Ergebnis<Pflegeleser> oeffnen(store::Verbindung& v);
    // The entry's care row; none without one.
    [[nodiscard]] Ergebnis<std::optional<Pflegezeile>> lesen(std::int64_t erinnerung);

  private:
    explicit Pflegeleser(store::Anweisung a) : a_(std::move(a)) {}
    store::Anweisung a_;
};

// What a save of the user's setting writes; the check state starts again.
struct Pflegesetzung {
    bool wichtig = false;
    std::optional<std::int64_t> gueltig_bis;
    std::int64_t intervall = 30;
    std::optional<std::string> referenz;
    std::string stand;
    std::int64_t zugeordnet = 0;  // the version the setting was made for
};
[[nodiscard]] Ergebnis<void> pflege_speichern(store::Verbindung& v, std::int64_t erinnerung,
                                              const Pflegesetzung& s);

// The reference to an external field saved for an entry, with the connection's fingerprint
// and the version it was saved for.
struct Fachquellenstand {
    std::string referenz, stand;
    std::int64_t zugeordnet = 0;
};
// The entry's saved reference; none without one or when its row does not read.
[[nodiscard]] std::optional<Fachquellenstand> fachquelle_lesen(store::Verbindung& v,
                                                               std::int64_t erinnerung);
// The outcome of a source check of the entry's version at `zeit`.
[[nodiscard]] Ergebnis<void> pruefung_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                                std::int64_t zeit, std::int64_t version,
                                                std::string_view status, std::string_view hinweis);

}  // namespace kelvo::kontext
