#pragma once

// The co-worker's attachment tools: `mail.anhang_lesen` gives the model the
// text of an attachment of a stored mail (within 5 MiB; text kinds, Word and
// Excel), `mail.anhang_speichern` saves one into a local folder exactly as
// the user approved it. Both fetch the bytes through the shared download,
// without the core lock.

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] Ergebnis<nlohmann::json> mailanhang_lesen(Verteilerkontext& k,
                                                        const nlohmann::json& argumente);

// {"gespeichert":true,"groesse","pfad"}; the folder and name checks are made again and must
// equal the approved preview (`_kelvoOperationPreview`) byte for byte before anything is
// fetched. An existing file answers "SCHON_DA:" and its path.
[[nodiscard]] Ergebnis<nlohmann::json> mailanhang_speichern(Verteilerkontext& k,
                                                            const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
