#pragma once

// The kinds and states of memory entries (`gedaechtnis_ordnung`) with their history.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// Reads the order of one entry after another through one prepared statement.
class Ordnungsleser {
  public:
    [[nodiscard]] static Ergebnis<Ordnungsleser> oeffnen(store::Verbindung& v);
    // The entry's kind and state; none without an order.
    [[nodiscard]] Ergebnis<std::optional<std::pair<std::string, std::string>>> lesen(
        std::int64_t erinnerung);

  private:
    explicit Ordnungsleser(store::Anweisung a) : a_(std::move(a)) {}
    store::Anweisung a_;
};

// The kind for an entry without an order, with its history row marked as the model's; an
// entry that has an order keeps it. Inside the caller's transaction.
[[nodiscard]] Ergebnis<void> ordnung_der_ki_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                                      std::string_view art);

// The user's kind and state for the entry, with its history row.
[[nodiscard]] Ergebnis<void> ordnung_des_nutzers_setzen(store::Verbindung& v,
                                                        std::int64_t erinnerung,
                                                        std::string_view art,
                                                        std::string_view zustand);

}  // namespace kelvo::kontext
