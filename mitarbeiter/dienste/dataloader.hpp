#pragma once

// The settings of the document-conversion service OpenDataLoader: the key under the fixed
// connection identifier `kelvo_opendataloader` in the credential store (deleted, replaced or
// kept), then the settings as compact text under meta "dataloader" of mitarbeiter.db — only
// when the key operation succeeded.

#include <filesystem>
#include <optional>
#include <string>

#include "app/anbindungen/datensaetze.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {

[[nodiscard]] Ergebnis<void> dataloader_einstellungen_ablegen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    const app::DataloaderEinstellungen& einstellungen, const std::optional<std::string>& schluessel,
    bool loeschen);

}  // namespace kelvo::mitarbeiter
