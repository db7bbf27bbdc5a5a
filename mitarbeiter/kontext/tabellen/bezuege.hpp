#pragma once

// The memories that jobs and sections rest on (`gedaechtnis_bezuege`), recorded and derived.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// Whether the row `id` of the table (`arbeit` or `gedaechtnis_abschnitte`, our constants) belongs
// to the conversation.
[[nodiscard]] Ergebnis<bool> zeile_im_gespraech(store::Verbindung& v, std::string_view tabelle,
                                                std::int64_t id, std::int64_t gespraech);

// Records references one after another through one prepared statement; a recorded one stays.
class Bezugsschreiber {
  public:
    [[nodiscard]] static Ergebnis<Bezugsschreiber> oeffnen(store::Verbindung& v);
    [[nodiscard]] Ergebnis<void> eintragen(std::string_view art, std::int64_t id,
                                           std::int64_t gespraech, std::int64_t erinnerung,
                                           std::int64_t version);

  private:
    explicit Bezugsschreiber(store::Anweisung a) : a_(std::move(a)) {}
    store::Anweisung a_;
};

// {"erinnerung","version"} of the item's recorded references inside the topic.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> bezuege_laden(store::Verbindung& v,
                                                                  std::int64_t gespraech,
                                                                  std::string_view art,
                                                                  std::int64_t id);
// One reference as the bulk readers give it: thousands of them are only compared, never sent.
struct Bezug {
    std::int64_t erinnerung = 0;
    std::int64_t version = 0;
};
// Every recorded reference of the topic by item (kind, id), each list in the order
// `bezuege_laden` reads it.
[[nodiscard]] Ergebnis<std::map<std::pair<std::string, std::int64_t>, std::vector<Bezug>>>
bezuege_des_themas_laden(store::Verbindung& v, std::int64_t gespraech);
// The memories each of the sections (a JSON array of ids) rests on without a recorded
// reference: those whose evidence lies in its range, the earliest version of each evidence
// message, in the order of the evidence.
[[nodiscard]] Ergebnis<std::map<std::int64_t, std::vector<Bezug>>> hergeleitete_bezuege_aller(
    store::Verbindung& v, std::int64_t gespraech, const nlohmann::json& abschnitte);

}  // namespace kelvo::kontext
