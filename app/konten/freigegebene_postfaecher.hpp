#pragma once

// Shared Exchange mailboxes of an Exchange main account: finding the ones
// the server offers (Autodiscover, then a folder listing with the main
// account's sign-in), adding one to the running core, and the background
// discovery that keeps the stored list in step with the server.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/konten/kontoregister.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

// A mailbox that answered its probe, with the provider that passed it.
struct GefundeneFreigabe {
    std::string adresse;
    std::unique_ptr<core::Backend> anbieter;
};

[[nodiscard]] std::expected<std::vector<GefundeneFreigabe>, std::string> freigaben_entdecken(
    std::string_view server, std::string_view haupt, std::string_view benutzer,
    std::string_view kennwort, const std::vector<GemerktesPostfach>& gespeichert);

// `freigaben_entdecken` for the stored list, at most `grenze` long; every
// failure goes to standard error and gives an empty list.
[[nodiscard]] std::vector<GefundeneFreigabe> automatische_freigabenpruefung(
    const std::filesystem::path& datenordner, const std::string& haupt, const std::string& server,
    const std::string& benutzer, const std::string& kennwort,
    std::chrono::milliseconds grenze = std::chrono::seconds(15));

// The same check once at start, before the watchers start.
[[nodiscard]] inline std::vector<GefundeneFreigabe> freigaben_beim_start_pruefen(
    const std::filesystem::path& datenordner, const std::string& haupt, const std::string& server,
    const std::string& benutzer, const std::string& kennwort) {
    return automatische_freigabenpruefung(datenordner, haupt, server, benutzer, kennwort);
}

// Enters the found mailboxes into the core (held by the caller) and stores
// them as shared mailboxes of `haupt`.
void gefundene_freigaben_eintragen(Kernzustand& kern, std::vector<GefundeneFreigabe> gefunden,
                                   std::string_view haupt, std::string_view endpunkt,
                                   std::string_view benutzer);

// "KP", the time in milliseconds (48 bits) and the process id (16 bits) in hexadecimal.
[[nodiscard]] std::string geraetekennung();

// One pass of the background discovery; answers whether a mailbox was removed.
struct Freigabensuche {
    std::string haupt, server, benutzer, kennwort;
    std::chrono::milliseconds besetzt_pause{std::chrono::seconds(30)};
};
bool freigabensuche_durchlauf(Betrieb& s, const Freigabensuche& f, const std::stop_token& stop);

// Replaces the running discovery by one for this main account: a pass now, then every hour.
void freigabensuche_starten(Betrieb& s, Freigabensuche f);

}  // namespace kelvo::app
