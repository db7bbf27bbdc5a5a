/*
 * Puts a probe question to the stored model, or has it assess one sample mail twice and reports
 * time, tokens and result of each run. Both entry points first fetch setting and key through
 * gespeichert_lesen, which gives the core back on return, so the slow model calls run without its
 * lock. In the comparison, lauf turns a failed assessment into a row, so one failing run does not
 * hide the other.
 */
#include "app/modell/modellvergleich.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "agent/assist.hpp"
#include "app/assistenz/einschaetzung.hpp"
#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "app/modell/modellwahl.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

namespace {

// Both runs get this same mail, so their rows differ by thinking mode and not by input. It carries
// a correction from 18 to 21 metres, a proposed meeting and a deadline for the assessment to pick
// up.
constexpr std::string_view kMusterAbsender = "Jana Vorwerk <j.vorwerk@vorwerk-fassaden.example>";
constexpr std::string_view kMusterBetreff = "Angebot 2024-118 — Rückfrage und Termin";
constexpr std::string_view kMusterText =
    "Guten Tag,\n\n"
    "vielen Dank für Ihr Angebot 2024-118, das gestern bei uns eingegangen ist.\n\n"
    "Zu Position 4 (Blechverkleidung Nordseite) haben Sie 18 laufende Meter angesetzt. Nach "
    "unserem eigenen Aufmass sind es 21 Meter. Bitte prüfen Sie das und schicken Sie uns die "
    "Position berichtigt.\n\n"
    "Ausserdem würden wir das Angebot gern persönlich mit Ihnen durchgehen, am liebsten am "
    "Dienstag um 14:00 Uhr bei uns im Büro. Falls das nicht passt, nennen Sie uns bitte zwei "
    "andere Termine. Wir brauchen die endgültige Fassung bis Freitag, sonst verschiebt sich der "
    "Bauabschnitt.\n\n"
    "Mit freundlichen Grüssen\n"
    "Jana Vorwerk\n"
    "Vorwerk Fassadenbau GmbH\n"
    "Tel. 0421 5566 780";

// Holds its own copies, so both stay usable after the core lock is gone.
struct Gespeichert {
    ModellEinstellung einstellung;
    std::optional<std::string> schluessel;
};

// One try of the core for the stored setting and key; `besetzt` is the
// answer of a busy or poisoned core, `leer` that of a blank address.
std::expected<Gespeichert, std::string> gespeichert_lesen(Betrieb& b,
                                                          const auth::Anmeldeablage& ablage,
                                                          std::string_view besetzt,
                                                          std::string_view leer) {
    auto versuch = b.kern->versuchen();
    // The order matters: the inner state may be looked at only once the try has yielded something.
    if (!versuch || !*versuch) return std::unexpected(std::string(besetzt));
    auto e = modell_einstellung_laden((**versuch)->api.haupt.speicher);
    if (!e) return std::unexpected(AppError::store(std::move(e.error())).text());
    if (core::utf8::ist_leer(e->url)) return std::unexpected(std::string(leer));
    return Gespeichert{std::move(*e), modellschluessel_lesen(ablage)};
}

// Does one timed assessment over a connection of its own. The thinking mode is set on a copy of
// the setting, so the caller's setting stays as loaded and serves the second run unchanged.
ModellVergleichDto lauf(const ModellEinstellung& gespeichert,
                        const std::optional<std::string>& schluessel, std::string name,
                        bool denken) {
    ModellEinstellung e = gespeichert;
    e.denken = denken;
    const auto v = ki_verbindung_bauen(e, schluessel);
    agent::AssistKontext kontext;
    kontext.absender = std::string(kMusterAbsender);
    kontext.betreff = std::string(kMusterBetreff);
    kontext.text = std::string(kMusterText);
    kontext.verbindung = v;

    ModellVergleichDto zeile;
    zeile.name = std::move(name);
    zeile.denken = denken;
    // The clock starts once connection and context are built and is read again before the answer
    // is formatted, so the time covers the assessment alone. steady_clock does not jump when the
    // system time is changed, and the cast cuts off fractions: 1999.9 ms become 1999.
    const auto anfang = std::chrono::steady_clock::now();
    auto r = agent::mail_einschaetzen(*v, kontext);
    zeile.dauerMs =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - anfang)
                                       .count());
    agent::Verbrauch verbrauch;
    if (r) {
        // Shows the priority and only the number of bullet points, not their text; three of them
        // end the line with "3 Stichpunkte".
        zeile.probe = fmt::format("{} · {} Stichpunkte", prioritaet_text(r->antwort.priority),
                                  r->antwort.bullets.size());
        verbrauch = r->verbrauch;
    } else {
        zeile.fehler = agent::assistfehler_text(r.error());
        // A failed run can have used tokens too, so its use is taken from the error and counted
        // like that of a successful one.
        verbrauch = assistfehler_verbrauch(r.error());
    }
    zeile.eingabeToken = verbrauch.eingabe_token;
    zeile.ausgabeToken = verbrauch.ausgabe_token;
    return zeile;
}

}  // namespace

std::expected<std::string, std::string> modell_pruefen(Betrieb& b,
                                                       const auth::Anmeldeablage& ablage) {
    // Busy core and blank address get texts of their own here; the comparison below passes
    // different ones for the same two cases.
    auto g = gespeichert_lesen(b, ablage, kKernGleichtAb, "Es ist noch kein Modell eingerichtet.");
    if (!g) return std::unexpected(std::move(g.error()));
    // Builds a separate connection from the stored values, so the probe tests what is saved and
    // not what the core currently has in use.
    const auto v = ki_verbindung_bauen(g->einstellung, g->schluessel);
    auto probe = modell_probe(*v);
    if (!probe) return std::unexpected(probe.error().text());
    // Input and output tokens are folded into the one number shown.
    return fmt::format("{} antwortet ({} Token).", g->einstellung.modell,
                       token_summe(probe->eingabe_token, probe->ausgabe_token));
}

std::expected<std::vector<ModellVergleichDto>, std::string> modell_vergleichen(
    Betrieb& b, const auth::Anmeldeablage& ablage) {
    auto g = gespeichert_lesen(b, ablage, kModellAbgleichLaeuft, kKeinEndpunkt);
    if (!g) return std::unexpected(std::move(g.error()));
    std::vector<ModellVergleichDto> zeilen;
    // The runs follow one another, so neither stretches the other's measured time; the caller
    // waits for the sum of both. The order here is the order of the rows.
    zeilen.push_back(lauf(g->einstellung, g->schluessel, "Ohne Denkmodus", false));
    zeilen.push_back(lauf(g->einstellung, g->schluessel, "Mit Denkmodus", true));
    agent::Verbrauch summe;
    // Adds up every row, failed ones included, so tokens spent on a run that ended in an error are
    // booked as well.
    for (const auto& z : zeilen) {
        summe.eingabe_token = token_summe(summe.eingabe_token, z.eingabeToken);
        summe.ausgabe_token = token_summe(summe.ausgabe_token, z.ausgabeToken);
    }
    // Comes after both runs and with no core lock held here, under the model name that was read at
    // the start.
    modellverbrauch_buchen(b, "vergleich", g->einstellung.modell, summe);
    return zeilen;
}

}  // namespace kelvo::app
