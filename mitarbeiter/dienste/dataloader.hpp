#pragma once

// The settings of the document-conversion service OpenDataLoader: the key under the fixed
// connection identifier `kelvo_opendataloader` in the credential store (deleted, replaced or
// kept), then the settings as compact text under meta "dataloader" of mitarbeiter.db — only
// when the address passed its check and the key operation succeeded. Reading takes the
// defaults for an absent or unreadable text and tells only whether a key is stored.

#include <filesystem>
#include <optional>
#include <string>

#include "app/anbindungen/datensaetze.hpp"
#include "core/url.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "platform/schluesselbund.hpp"

namespace kelvo::mitarbeiter {

struct DataloaderStand {
    app::DataloaderEinstellungen einstellungen;
    bool hatSchluessel = false;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("DataloaderStand",
                         j::field("einstellungen", &DataloaderStand::einstellungen),
                         j::field("hatSchluessel", &DataloaderStand::hatSchluessel));
    }
};

// The address the service is reached at: https only (http too with `httpErlaubt`), a host,
// no user name, password, query or fragment. Answers the normalised address.
[[nodiscard]] Ergebnis<core::Url> dataloader_adresse_pruefen(
    const app::DataloaderEinstellungen& einstellungen);

[[nodiscard]] Ergebnis<DataloaderStand> dataloader_stand_lesen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner);

[[nodiscard]] Ergebnis<void> dataloader_einstellungen_ablegen(
    platform::Schluesselbund& bund, const std::filesystem::path& datenordner,
    const app::DataloaderEinstellungen& einstellungen, const std::optional<std::string>& schluessel,
    bool loeschen);

}  // namespace kelvo::mitarbeiter
