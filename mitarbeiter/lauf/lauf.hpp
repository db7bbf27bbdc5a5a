#pragma once

// One run of one job, as the files of this folder share it: the run's state
// and its steps. Only lauf/ includes this header.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/anbindungen/ablage.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/chat/protokollanfrage.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/lauf/automatik.hpp"
#include "mitarbeiter/lauf/verarbeitung.hpp"
#include "mitarbeiter/lauf/verdichtung.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// A non-negative counter of the payload; 0 when missing or of another type.
[[nodiscard]] std::uint64_t zaehler(const nlohmann::json& inhalt, const char* schluessel);
[[nodiscard]] nlohmann::json entscheidung_als_wert(const Entscheidung& e);
// A tool that a family of this build can carry out.
[[nodiscard]] bool ausfuehrbar(const Werkzeugregister& r, std::string_view name);
// A family the router carries: the router tries the core itself, once.
[[nodiscard]] bool vom_verteiler(const Werkzeugregister& r, std::string_view name);
// Runs a call through its family: its own body, or the router. The router's
// "core busy" becomes "not run now".
[[nodiscard]] Ergebnis<nlohmann::json> werkzeug_rufen(const Registereintrag* e, Werkzeugkontext& k,
                                                      std::string_view name,
                                                      const nlohmann::json& argumente);
// A tool served by the core's own executor: a row of the core table.
[[nodiscard]] bool kernseitig(std::string_view name);

// What a check before a tool call does when it stops the call.
enum class Wachabweisung : std::uint8_t {
    Fehler,        // the step fails with the check's text
    Wache,         // back to the model, counted (`wache_abweisen`)
    Frueher,       // the outcome of the same call earlier in the job (`frueheres_ergebnis`)
    Kalender,      // back to the model, counted apart (`kalenderabfrage_abweisen`)
    OhneZaehler,   // refused and journaled, not counted (`ohne_zaehler_abweisen`)
    Warten,        // the job waits for the user's answer
    Abbruch,       // the job ends as cancelled
    Aufschub,      // the call is tried again later (`aufschieben`)
    Postfach,      // the user is asked for the mailbox (`postfach_erfragen`)
    Vorbereitung,  // back to the model before anything is prepared (`vorbereitung_abweisen`)
    Schleife,      // a repeated read: the loop guard, else the next step
};

// A check of the table, as the tests read it: its name and the refusals it may give.
struct Wachenzeile {
    std::string_view name;
    std::span<const Wachabweisung> abweisungen;
};

// One run of one job; its steps are split over the files of this folder.
class Lauf {
  public:
    // The checks before a tool call, in the order `werkzeugruf` walks them.
    [[nodiscard]] static std::vector<Wachenzeile> wachenfolge();

    Lauf(const Arbeitsumgebung& u, MitarbeiterDb& db, std::int64_t arbeit, std::string_view art,
         nlohmann::json& inhalt)
        : u_(u), r_(u.werkzeuge()), db_(db), arbeit_(arbeit), art_(art), inhalt_(inhalt) {}

    Ergebnis<void> ausfuehren();

  private:
    [[nodiscard]] bool chat() const { return art_ == "chat"; }
    [[nodiscard]] std::int64_t jetzt() const { return u_.jetzt(); }
    nlohmann::json& dialog() {
        auto& d = inhalt_["dialog"];
        if (!d.is_array()) d = nlohmann::json::array();
        return d;
    }
    // A line for the page: it does not wait for the device, the step's next synced commit (its
    // card, its answer, its job's state) carries it.
    Ergebnis<void> status(std::string_view text) { return anzeige_schreiben(db_, "status", text); }
    Ergebnis<void> einreihen() { return arbeit_erneut_einreihen(db_, arbeit_, inhalt_); }
    Ergebnis<void> naechster_schritt() {
        nlohmann::json d = dialog();
        return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
    }
    Ergebnis<bool> abgebrochen() { return arbeit_ist_abgebrochen(db_, arbeit_); }
    // The payload alone, never over a cancellation.
    Ergebnis<void> inhalt_schreiben() { return arbeit_inhalt_schreiben(db_, arbeit_, inhalt_); }
    // The same without waiting for the device, where the step's next synced commit follows
    // before anything leaves this computer but a model request (which a rerun asks again).
    Ergebnis<void> inhalt_vormerken();
    // The guard's earlier outcome in place of a second run.
    Ergebnis<void> frueheres_ergebnis(const std::string& name, const nlohmann::json& argumente,
                                      const nlohmann::json& ergebnis) {
        auto& d = dialog();
        d.push_back({{"werkzeug", name}, {"argumente", argumente}});
        d.push_back({{"ergebnis", ergebnis}});
        return naechster_schritt();
    }
    Ergebnis<bool> angehalten() {
        return ablauf_der_arbeit_angehalten(db_.verbindung, db_.gespraech, arbeit_);
    }
    Ergebnis<void> aufschieben(const Entscheidung& e, std::int64_t ms) {
        inhalt_["ausstehend"] = entscheidung_als_wert(e);
        inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + ms;
        return einreihen();
    }

    // The context of a tool call of this run, with the core when one is held.
    Werkzeugkontext werkzeugkontext(app::Kernzustand* kern) {
        return {.db = db_,
                .umgebung = u_,
                .arbeit = arbeit_,
                .art = art_,
                .inhalt = inhalt_,
                .jetzt = jetzt(),
                .kern = kern,
                .verdichten = &verdichtung_ausfuehren};
    }

    Protokollwerkzeuge protokollwerkzeuge() const;
    Ergebnis<void> freigabe_ausfuehren();
    Ergebnis<void> modellschritt();
    Ergebnis<void> modellergebnis(std::expected<agent::Modellantwort, agent::ModellFehler> antwort,
                                  std::int64_t revision);
    Ergebnis<void> formatfehler_zaehlen();
    Ergebnis<void> entscheidung_behandeln(const Entscheidung& e);
    Ergebnis<void> werkzeugruf(const Entscheidung& e);
    // One call on its way through the checks; a check may fill in its arguments.
    struct Aufruf {
        const Entscheidung& e;
        const std::string& name;
        nlohmann::json argumente;
    };
    // None: the call goes on to the next check; else the step's outcome, the call stopped.
    using Wache = std::optional<Ergebnis<void>>;
    struct Werkzeugwache {
        std::string_view name;
        std::span<const Wachabweisung> abweisungen;
        Wache (Lauf::*pruefen)(Aufruf&);
    };
    static std::span<const Werkzeugwache> werkzeugwachen();
    Wache argumente_lesen(Aufruf& a);
    Wache werkzeug_erlaubt(Aufruf& a);
    Wache schema_pruefen(Aufruf& a);
    Wache wiederholung_pruefen(Aufruf& a);
    Wache empfaenger_pruefen(Aufruf& a);
    Wache kalenderzeitraum_pruefen(Aufruf& a);
    Wache vorpruefen(Aufruf& a);
    Wache internetzugriff(Aufruf& a);
    Wache automatik_pruefen(Aufruf& a);
    Wache kontofaehigkeit_pruefen(Aufruf& a);
    Wache mailbezug(Aufruf& a);
    Wache computer_vorbereiten(Aufruf& a);
    Wache hauptkonto(Aufruf& a);
    Wache kalenderpostfach(Aufruf& a);
    Wache lesewiederholung(Aufruf& a);
    // The question which mailbox a call lacking one should use; the job ends with it.
    Ergebnis<void> postfach_erfragen(const std::string& name, const nlohmann::json& argumente);
    // `nutzertext`: what the user's line says instead (empty: the same text).
    Ergebnis<void> ohne_zaehler_abweisen(const std::string& name, const nlohmann::json& argumente,
                                         std::string_view text, std::string_view nutzertext = {});
    Ergebnis<void> wache_abweisen(const std::string& name, const nlohmann::json& argumente,
                                  const std::string& text);
    Ergebnis<void> vorbereiten_und_ausfuehren(const Entscheidung& e, nlohmann::json argumente);
    Ergebnis<void> vorbereitung_abweisen(const std::string& name, const nlohmann::json& argumente,
                                         const std::string& text);
    Ergebnis<void> mailvorbereitung_abweisen(const std::string& name,
                                             const nlohmann::json& argumente,
                                             const std::string& text);
    Ergebnis<void> kalenderabfrage_abweisen(const std::string& name,
                                            const nlohmann::json& argumente,
                                            const std::string& text);
    Ergebnis<void> sofort_ausfuehren(const Entscheidung& e, const nlohmann::json& argumente,
                                     bool schreibend);
    Ergebnis<void> endantwort(const Entscheidung& e);
    Ergebnis<void> endstatus_setzen();
    nlohmann::json arbeitsplatz();
    // The external connections as the step's checks see them; an unreadable
    // configuration counts as none.
    const app::Konfiguration& anbindungen() {
        if (!anbindungen_)
            anbindungen_ = app::anbindungen_laden(u_.datenordner()).value_or(app::Konfiguration{});
        return *anbindungen_;
    }

    const Arbeitsumgebung& u_;
    const Werkzeugregister& r_;
    MitarbeiterDb& db_;
    std::int64_t arbeit_;
    std::string art_;
    nlohmann::json& inhalt_;
    Einstellungen einstellungen_;
    std::optional<Vollzugriff> vollzugriff_;  // automatic work only
    std::optional<app::Konfiguration> anbindungen_;
};

}  // namespace kelvo::mitarbeiter
