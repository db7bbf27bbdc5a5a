#pragma once

// The provider-bound executor: the co-worker's tools on events, invitations, contacts, tasks,
// notes, their folders and mail folders, each carried out by one operation of the PIM or mail
// use cases, which asks the account's provider and then brings tarvex.db up to date; the PIM
// writes and the invitation answer go through the runtime's entries (app/pim/pimaenderungen.hpp)
// the commands use. The English-named administration tools go on to the mail administration.
// The caller holds the core for the whole call, provider calls included, and passes it as
// `aufrufer.kern` (none: the core's text, nothing done); nothing is retried.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/aufrufer.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"

namespace kelvo::app::werkzeugruf {

// `konto` is the argument when it is a JSON string, unchanged; every operation resolves it
// itself (the named or the main account). A name of neither kind: "„{}" wird hier nicht
// bedient — siehe `weg()`.".
[[nodiscard]] Werkzeugergebnis<nlohmann::json> werkzeugruf_async_ausfuehren(
    Betrieb& b, const Aufrufer& aufrufer, std::string_view werkzeug, std::int64_t jetzt_ms,
    const nlohmann::json& argumente);

// The entries of the tools this executor serves itself, which their cards name (the
// administration tools go through their own entry). `konto` as above.
Anbieterform anbieter_kalender_lesen;
Anbieterform anbieter_kalender_anlegen;
Anbieterform anbieter_kalender_speichern;
Anbieterform anbieter_kalender_absagen;
Anbieterform anbieter_einladung_beantworten;
Anbieterform anbieter_buero_funktionen;
Anbieterform anbieter_notiz_speichern;
Anbieterform anbieter_notiz_entfernen;
Anbieterform anbieter_notiz_verschieben;
Anbieterform anbieter_notizordner_anlegen;
Anbieterform anbieter_notizordner_entfernen;
Anbieterform anbieter_aufgabe_speichern;
Anbieterform anbieter_aufgabe_entfernen;
Anbieterform anbieter_aufgabe_verschieben;
Anbieterform anbieter_aufgabenordner_anlegen;
Anbieterform anbieter_aufgabenordner_entfernen;
Anbieterform anbieter_kontakt_speichern;
Anbieterform anbieter_kontakt_entfernen;
Anbieterform anbieter_kontakt_verschieben;
Anbieterform anbieter_mailordner_anlegen;

// The failure form of a JSON tool result (connector, plugin and planning tools).
[[nodiscard]] inline std::expected<nlohmann::json, std::string> werkzeug_fehler(
    std::string_view text) {
    return std::unexpected(std::string(text));
}

}  // namespace kelvo::app::werkzeugruf
