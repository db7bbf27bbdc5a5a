#pragma once

// The embedding model of the search: tested with one embeddings request
// against the chat endpoint, then installed in the core with the vector
// width the answer showed (a new width empties the vector index). A blank
// name switches model embeddings off.

#include <expected>
#include <string>
#include <string_view>

#include "agent/einbettung.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "auth/speicher.hpp"

namespace kelvo::app {

[[nodiscard]] std::expected<agent::EinbettModellAntwort, std::string> einbett_modell_setzen(
    Betrieb& b, const auth::Anmeldeablage& ablage, std::string_view modell);

}  // namespace kelvo::app
