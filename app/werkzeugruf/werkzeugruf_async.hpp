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
using Anbieterkonto = std::optional<std::string_view>;
struct Anbieterruf;
// One function type for all of them (the card's `Anbieterausfuehrung`).
using Anbieterwerkzeug = Werkzeugergebnis<nlohmann::json>(Anbieterruf& ruf, Anbieterkonto konto,
                                                          const nlohmann::json& argumente,
                                                          std::int64_t jetzt_ms);
Anbieterwerkzeug anbieter_kalender_lesen;
Anbieterwerkzeug anbieter_kalender_anlegen;
Anbieterwerkzeug anbieter_kalender_speichern;
Anbieterwerkzeug anbieter_kalender_absagen;
Anbieterwerkzeug anbieter_einladung_beantworten;
Anbieterwerkzeug anbieter_buero_funktionen;
Anbieterwerkzeug anbieter_notiz_speichern;
Anbieterwerkzeug anbieter_notiz_entfernen;
Anbieterwerkzeug anbieter_notiz_verschieben;
Anbieterwerkzeug anbieter_notizordner_anlegen;
Anbieterwerkzeug anbieter_notizordner_entfernen;
Anbieterwerkzeug anbieter_aufgabe_speichern;
Anbieterwerkzeug anbieter_aufgabe_entfernen;
Anbieterwerkzeug anbieter_aufgabe_verschieben;
Anbieterwerkzeug anbieter_aufgabenordner_anlegen;
Anbieterwerkzeug anbieter_aufgabenordner_entfernen;
Anbieterwerkzeug anbieter_kontakt_speichern;
Anbieterwerkzeug anbieter_kontakt_entfernen;
Anbieterwerkzeug anbieter_kontakt_verschieben;
Anbieterwerkzeug anbieter_mailordner_anlegen;

// The failure form of a JSON tool result (connector, plugin and planning tools).
[[nodiscard]] inline std::expected<nlohmann::json, std::string> werkzeug_fehler(
    std::string_view text) {
    return std::unexpected(std::string(text));
}

}  // namespace kelvo::app::werkzeugruf
