#include "mitarbeiter/arbeit/schleife.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>

#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "core/schlafen.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/arbeit/ereignisse.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "platform/sperrdatei.hpp"
#include "store/ablagerettung.hpp"
#include "store/ablageschaden.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The stored link when it is marked connected; an unreadable one fails.
Ergebnis<bool> kel_server_verbunden(MitarbeiterDb& db) {
    auto link = kel_server_verbindung_lesen(db);
    if (!link) return std::unexpected(link.error());
    return *link && (*link)->connected;
}

// The daily impulse, one day after the last (the first a day after the
// co-worker first ran this step).
Ergebnis<void> impuls_pruefen(MitarbeiterDb& db, const Einstellungen& e, std::int64_t jetzt) {
    auto gespeichert = meta_lesen(db, "proaktiv");
    if (!gespeichert) return std::unexpected(gespeichert.error());
    std::optional<std::int64_t> zuletzt;
    if (*gespeichert) {
        const auto& t = **gespeichert;
        std::int64_t wert = 0;
        const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
        if (fehler == std::errc() && ende == t.data() + t.size()) zuletzt = wert;
    }
    // An unreadable value is replaced too: it would hold the impulse back for good.
    if (!zuletzt)
        if (auto r = meta_schreiben(db, "proaktiv", std::to_string(jetzt)); !r) return r;
    if (!e.proaktiv || e.briefing.aktiv || jetzt - zuletzt.value_or(jetzt) < kImpulsabstandMs)
        return {};
    db.gespraech = 1;
    if (auto r = arbeit_einreihen(db, "impuls", {{"anlass", kImpulsAnlass}}, jetzt); !r)
        return std::unexpected(r.error());
    return meta_schreiben(db, "proaktiv", std::to_string(jetzt));
}

Ergebnis<void> briefing_pruefen(MitarbeiterDb& db, const std::filesystem::path& datenordner,
                                std::int64_t jetzt, const Zyklusdienste& d) {
    if (!d.briefing_faellig) return {};
    auto faellig = d.briefing_faellig(db, jetzt);
    if (!faellig) return std::unexpected(faellig.error());
    if (!*faellig || !d.tagesbriefing_erstellen || !d.briefing_speichern) return {};
    if (auto r = gespraech_vorhanden_pruefen(db, (*faellig)->plan.gespraech); !r) return r;
    auto text = d.tagesbriefing_erstellen(db, datenordner, jetzt, **faellig);
    db.gespraech = 1;
    if (!text) return std::unexpected(text.error());
    return d.briefing_speichern(db, **faellig, *text, jetzt);
}

Ergebnis<void> zeitarbeit(MitarbeiterDb& db, const std::filesystem::path& datenordner,
                          std::int64_t jetzt, bool verbunden, const Einstellungen& e,
                          const Zyklusdienste& d) {
    if (verbunden) {
        // The server does the proactive work: new items are only marked as seen.
        if (auto r = ereignisse_aufnehmen(db, datenordner, jetzt, false); !r) return r;
        return hintergrundarbeit_abbrechen(db);
    }
    if (d.wiedervorlage_melden)
        if (auto r = d.wiedervorlage_melden(db, jetzt); !r) return r;
    if (auto r = briefing_pruefen(db, datenordner, jetzt, d); !r) return r;
    if (auto r = ereignisse_aufnehmen(db, datenordner, jetzt, true); !r) return r;
    if (auto r = budgetarbeit_freigeben(db, jetzt / kImpulsabstandMs); !r) return r;
    return impuls_pruefen(db, e, jetzt);
}

bool assistenz_laeuft(const app::Betrieb* a) {
    return a && a->ki_anfragen && a->ki_anfragen->load() != 0;
}

// The user's own jobs: an approval and a chat message. They are served in the
// next cycle whatever the background does; only background work waits for a
// running assistant call or for the pause after a failure.
bool nutzerarbeit(std::string_view art) { return art == "freigabe" || art == "chat"; }

// One step of the self-evaluation, only when no job waits, a model is set and
// no Kel-Server is connected; its failure is a notice, not the cycle's.
Ergebnis<void> selbstpruefung(MitarbeiterDb& db, std::int64_t jetzt, bool verbunden,
                              const Mitarbeiterbetrieb& b) {
    if (!b.anwendung) return {};
    auto modell = app::ki_verbindung_holen(*b.anwendung);
    if (modell && (!*modell || verbunden)) return {};
    auto wartet = naechste_arbeit_art(db, jetzt);
    if (!wartet) return std::unexpected(wartet.error());
    if (*wartet) return {};
    if (!modell) return kontext::ohne_art(modell.error());
    if (!b.zyklus.evaluation_lauf) return {};
    // From the program's reader: a store opened anew would wait for the index thread's writes,
    // and the user's next job with it.
    std::optional<app::ModellEinstellung> einstellung;
    if (auto speicher = leser_sperren(*b.anwendung))
        einstellung = app::gespeicherte_modelleinstellung_lesen(**speicher);
    const std::string kennung = einstellung ? einstellung->url + "|" + einstellung->modell + "|" +
                                                  (einstellung->denken ? "1" : "0")
                                            : std::string("None");
    auto lauf = b.zyklus.evaluation_lauf(db, **modell, jetzt, kennung);
    if (!lauf) {
        (void)meta_schreiben(db, "evaluationError", kPruefkreislaufFehler);
        return {};
    }
    if (!*lauf) return {};
    if (auto speicher = leser_sperren(*b.anwendung))
        (void)app::llm_verbrauch_buchen(**speicher, "", "agent-evaluation", (*modell)->modell(),
                                        (*lauf)->eingabe, (*lauf)->ausgabe, jetzt);
    return {};
}

}  // namespace

Ergebnis<void> mitarbeiter_zyklus(MitarbeiterDb& db, app::Betrieb& b, std::int64_t jetzt,
                                  Zyklusuhren& uhren, const Mitarbeiterbetrieb& betrieb) {
    const auto& datenordner = b.datenordner;
    uhren.gleich_weiter = false;
    db.gespraech = 1;
    if (auto r = reconcile_action_receipts(db, b, jetzt, betrieb.belegquellen); !r) return r;
    db.gespraech = 1;
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    auto verbunden = kel_server_verbunden(db);
    if (!verbunden) return std::unexpected(verbunden.error());
    if (einstellungen->aktiv && jetzt - uhren.letzte_aufnahme >= kEreignisabstandMs) {
        uhren.letzte_aufnahme = jetzt;
        if (auto r = zeitarbeit(db, datenordner, jetzt, *verbunden, *einstellungen, betrieb.zyklus);
            !r)
            return r;
    }
    if (jetzt < uhren.naechste_arbeit_ab) return {};
    const bool hintergrund_wartet =
        jetzt < uhren.naechste_hintergrund_ab || assistenz_laeuft(betrieb.anwendung);
    if (!hintergrund_wartet)
        if (auto r = selbstpruefung(db, jetzt, *verbunden, betrieb); !r) return r;
    const auto& gang = betrieb.arbeitsgang;
    if (!gang.verarbeiten) return {};
    auto arbeit = naechste_arbeit_holen(db, jetzt);
    if (!arbeit) return std::unexpected(arbeit.error());
    // Approvals and chats come first in the order: a background job picked
    // here means no job of the user's waits.
    if (!*arbeit || (hintergrund_wartet && !nutzerarbeit((*arbeit)->art))) return {};
    const auto& g = (*arbeit)->inhalt.value("gespraech", nlohmann::json(1));
    const std::int64_t gespraech = g.is_number_integer() ? g.get<std::int64_t>() : 1;
    auto r = gespraech_vorhanden_pruefen(db, gespraech);
    if (!r) {
        // A job whose conversation is gone would stay first in the order and
        // hold back every job after it: it fails by its id alone.
        if (auto f = verwaiste_arbeit_vermerken(db, (*arbeit)->id, r.error(), jetzt); !f)
            std::fprintf(stderr, "Mitarbeiter: %s\n", f.error().text.c_str());
    } else {
        r = gang.verarbeiten(db, **arbeit, jetzt);
        if (!r && gang.fehler_vermerken) gang.fehler_vermerken(db, (*arbeit)->id, r.error(), jetzt);
    }
    // The open chat loads the step's outcome (a card, an answer, a failure) now, not at its
    // next poll.
    const auto melden = [&] {
        if (betrieb.gespraech_geaendert) betrieb.gespraech_geaendert(gespraech);
    };
    if (!r) {
        (void)meta_schreiben(db, "status", r.error().text);
        (nutzerarbeit((*arbeit)->art) ? uhren.naechste_arbeit_ab : uhren.naechste_hintergrund_ab) =
            jetzt + kFehlerpauseMs;
        melden();
        return {};
    }
    melden();
    // A chat goes through several stages (routing, the model's step, the tool's card), each a
    // cycle: the user's next one, or another job of the user's, follows at once, not a tick
    // later.
    if (nutzerarbeit((*arbeit)->art)) {
        auto weiter = naechste_arbeit_art(db, jetzt);
        uhren.gleich_weiter = weiter && *weiter && nutzerarbeit(**weiter);
    }
    return {};
}

namespace {

void kel_hinweis(app::Betrieb& state, std::string text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    if (state.hinweis) app::hinweis_setzen(*state.hinweis, std::move(text));
}

// A mitarbeiter.db found damaged: it is set aside as it was and a fresh one opened, so Kel is
// off only for this; none when either fails, and Kel then stays off.
std::optional<MitarbeiterDb> kel_ablage_erneuern(app::Betrieb& state,
                                                 const std::filesystem::path& datenordner) {
    const auto ziel = store::beiseite_ziel(datenordner, "mitarbeiter", core::jetzt_ms());
    if (auto r = store::datenbank_beiseitelegen(datenordner / "mitarbeiter.db", ziel); !r) {
        kel_hinweis(state, std::string(kKelAblageBeschaedigt) +
                               " Sie ließ sich nicht beiseitelegen; Kel bleibt aus.");
        return std::nullopt;
    }
    auto neu = mitarbeiter_db_oeffnen(datenordner);
    if (!neu) {
        kel_hinweis(state, std::string(kKelAblageBeschaedigt) +
                               " Eine neue ließ sich nicht anlegen; Kel bleibt aus.");
        return std::nullopt;
    }
    kel_hinweis(state, "Kels Ablage mitarbeiter.db war beschädigt und liegt unverändert unter " +
                           ziel.string() +
                           ". Kel hat eine neue angelegt und arbeitet wieder; frühere Gespräche "
                           "stehen nur in der beiseitegelegten Datei.");
    return std::move(*neu);
}

}  // namespace

void mitarbeiter_schleife(app::Betrieb& state, std::stop_token stop,
                          const Mitarbeiterbetrieb& betrieb) {
    // Cards and approvals from the program's start on belong to this run, also while it waits
    // for the lock: a yes given before this thread began is this run's.
    const auto start = betrieb.start_ms > 0 ? betrieb.start_ms : core::jetzt_ms();
    const auto datenordner = state.datenordner;
    auto sperre = platform::Sperrdatei::oeffnen(datenordner / "mitarbeiter.lock");
    if (!sperre) {
        std::fprintf(stderr, "Mitarbeiter-Sperre: %s\n", sperre.error().c_str());
        return;
    }
    // A second program on the same data directory waits here until the
    // first one ends and the system drops its lock.
    while (!sperre->versuchen())
        if (!core::schlafen(stop, std::chrono::milliseconds(kTaktMs))) return;

    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db && store::ablageschaden_bekannt(datenordner / "mitarbeiter.db")) {
        if (auto neu = kel_ablage_erneuern(state, datenordner)) db = std::move(*neu);
    }
    if (!db) {
        std::fprintf(stderr, "Mitarbeiter: %s\n", db.error().text.c_str());
        return;
    }
    if (auto r = neustart_aufraeumen(*db, core::jetzt_ms(), start); !r)
        std::fprintf(stderr, "Mitarbeiter: %s\n", r.error().text.c_str());
    (void)dateiplaene_nach_neustart_entscheiden(*db, datenordner);
    (void)arbeitsgrenze_abbrueche_pausieren(*db, core::jetzt_ms(), betrieb.etappenpause);
    auto mit_anwendung = betrieb;
    mit_anwendung.anwendung = &state;
    Zyklusuhren uhren;
    do {
        // Damage met by any connection of this process, the commands' too.
        if (db->verbindung.beschaedigt()) {
            auto neu = kel_ablage_erneuern(state, datenordner);
            if (!neu) return;
            *db = std::move(*neu);
        }
        const auto jetzt = core::jetzt_ms();
        if (auto r = mitarbeiter_zyklus(*db, state, jetzt, uhren, mit_anwendung); !r) {
            (void)meta_schreiben(*db, "status", "Mitarbeiter: " + r.error().text);
            uhren.letzte_aufnahme = jetzt;
        }
        // Token rows kept while a sync wrote tarvex.db, without waiting for it either.
        app::verbrauch_nachtragen(state);
        // The 2-second pace holds for due work; a chat or an approval the user
        // queued meanwhile ends the pause (cycles never overlap).
    } while (uhren.gleich_weiter ? !stop.stop_requested()
                                 : state.mitarbeiter_wecker->schlafen(stop, betrieb.takt) !=
                                       core::Wecker::Ende::gestoppt);
    // No later booking takes the kept rows along: this one waits for a writer as bookings did.
    app::verbrauch_zuletzt_nachtragen(state);
}

}  // namespace kelvo::mitarbeiter
