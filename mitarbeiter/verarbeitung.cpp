#include "mitarbeiter/verarbeitung.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/arbeitsplatz/faehigkeitspruefung.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/utf8.hpp"
#include "core/zeit.hpp"
#include "mitarbeiter/ablauf.hpp"
#include "mitarbeiter/aktionsjournal.hpp"
#include "mitarbeiter/aktivitaeten.hpp"
#include "mitarbeiter/antwortpruefung.hpp"
#include "mitarbeiter/anweisungen.hpp"
#include "mitarbeiter/arbeitshilfen.hpp"
#include "mitarbeiter/auftraege.hpp"
#include "mitarbeiter/automatik.hpp"
#include "mitarbeiter/belege.hpp"
#include "mitarbeiter/einstellungen.hpp"
#include "mitarbeiter/etappen.hpp"
#include "mitarbeiter/freigabefehler.hpp"
#include "mitarbeiter/freigaben.hpp"
#include "mitarbeiter/ignoriert.hpp"
#include "mitarbeiter/internet.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/kalender_chat/kalenderhinweise.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/mail/pruefung.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/mailbezug.hpp"
#include "mitarbeiter/modellanfrage.hpp"
#include "mitarbeiter/nachschlagen.hpp"
#include "mitarbeiter/protokollanfrage.hpp"
#include "mitarbeiter/schrittpruefung.hpp"
#include "mitarbeiter/tagesbudget.hpp"
#include "mitarbeiter/tokenverbrauch.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/serverstand.hpp"
#include "mitarbeiter/vorschau/vorbereitung.hpp"
#include "mitarbeiter/werkzeugarten.hpp"
#include "mitarbeiter/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

const Werkzeugregister& Arbeitsumgebung::werkzeuge() const {
    return register_ ? *register_ : werkzeugregister();
}

std::int64_t Arbeitsumgebung::jetzt() const { return uhr ? uhr() : core::jetzt_ms(); }

std::string argumentfehler_text(std::string_view fehler) {
    return "Ungültige Werkzeugargumente: " + std::string(fehler);
}

std::uint32_t antworttoken(std::uint32_t antwort, std::uint32_t fenster,
                           std::uint64_t formatversuche) {
    if (formatversuche == 0) return antwort;
    const std::uint64_t mal = std::uint64_t{antwort} << std::min<std::uint64_t>(formatversuche, 2);
    const std::uint64_t gross =
        std::min<std::uint64_t>(mal, std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>({gross, std::uint64_t{fenster} / 3, 16'384}));
}

Ergebnis<void> naechsten_schritt_einreihen(MitarbeiterDb& db, std::int64_t arbeit, json& inhalt,
                                           json dialog) {
    inhalt["dialog"] = std::move(dialog);
    inhalt["bereitMs"] = 0;
    inhalt.erase("ausstehend");
    return arbeit_erneut_einreihen(db, arbeit, inhalt);
}

namespace {

constexpr std::string_view kArbeitsplatzUnbekannt =
    "Kontofähigkeiten unbekannt; keine fehlende Funktion daraus ableiten.";
constexpr std::string_view kArbeitsplatzAbgleich =
    "Konten werden gerade abgeglichen. Bei Bedarf buero.funktionen nachladen; keine fehlende "
    "Funktion daraus ableiten.";
constexpr std::string_view kStandingOrderFehlt =
    "Für selbständige Änderungen fehlt noch ein dauerhafter Arbeitsauftrag im Gedächtnis.";
constexpr std::string_view kAufgabeOhneQuelle =
    "Eine Aufgabe aus einer Mail braucht deren Konto und Quellenkennung. Es wurde keine Aufgabe "
    "angelegt.";

std::uint64_t zaehler(const json& inhalt, const char* schluessel) {
    const auto it = inhalt.find(schluessel);
    if (it == inhalt.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

json entscheidung_als_wert(const Entscheidung& e) {
    return {{"antwort", e.antwort}, {"werkzeug", e.werkzeug}, {"argumente", e.argumente}};
}

bool ausfuehrbar(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    return e && ((e->koerper && *e->koerper) || (e->verteiler && *e->verteiler));
}

// A family the router carries: the router tries the core itself, once.
bool vom_verteiler(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    return e && e->verteiler && *e->verteiler;
}

// Runs a call through its family: its own body, or the router. The router's
// "core busy" becomes "not run now".
Ergebnis<json> werkzeug_rufen(const Registereintrag* e, Werkzeugkontext& k, std::string_view name,
                              const json& argumente) {
    if (e && e->koerper && *e->koerper) return (*e->koerper)(k, name, argumente);
    const auto& u = k.umgebung;
    if (!e || !e->verteiler || !*e->verteiler || !u.betrieb || !u.delegaten || !u.schale)
        return std::unexpected(std::string("Werkzeug nicht verfügbar."));
    Verteilerkontext vk{.db = k.db,
                        .betrieb = *u.betrieb,
                        .delegaten = *u.delegaten,
                        .schale = *u.schale,
                        .laufzeit = u.laufzeit,
                        .stopp = u.stopp};
    auto ausgang = (*e->verteiler)(vk, name, argumente);
    if (const auto* w = ausgang.als_wert()) return *w;
    if (const auto* f = ausgang.als_fehler()) return std::unexpected(*f);
    k.nicht_jetzt = true;
    return json();
}

// A tool served by the core's own executor: a row of the core table.
bool kernseitig(std::string_view name) {
    return app::werkzeugruf::kern_werkzeugdefinition_finden(name) != nullptr &&
           app::werkzeugruf::werkzeug_zustaendigkeit(name) !=
               app::werkzeugruf::Zustaendigkeit::Huelle;
}

// Tools a background job may not call: they need a direct request.
bool nur_im_chat(const Werkzeugregister& r, std::string_view name) {
    if (app::werkzeugruf::verwaltungswerkzeug_ohne_abruf(name)) return true;
    if (arbeitsplatz_werkzeugdefinition_finden(r, name)) return true;
    if (name.starts_with("desktop.") || name.starts_with("quarantaene.")) return true;
    if (einer_von(name,
                  {"auftrag.merken", "gedaechtnis.aendern", "gedaechtnis.vergessen",
                   "gedaechtnis.verdichten", "mitarbeiter.einstellen", "rueckfragen.einstellen",
                   "mail.revise_draft", "wiedervorlagen.speichern", "briefing.einstellen"}))
        return true;
    return ist_dokumente_werkzeug(r, name) &&
           !einer_von(name, {"dokumente.liste", "dokumente.lesen"});
}

bool hat_mailereignis(const json& inhalt) {
    const auto* e = json_feld(inhalt, "ereignisse");
    if (!e || !e->is_array()) return false;
    for (const auto& x : *e)
        if (x.is_object() && x.value("art", json()) == "mail") return true;
    return false;
}

bool mailereignis_passt(const json& inhalt, const json& argumente) {
    const auto* e = json_feld(inhalt, "ereignisse");
    const auto* quelle = json_feld(argumente, "quelle");
    const auto* konto = json_feld(argumente, "konto");
    if (!e || !e->is_array() || !quelle || !konto) return false;
    for (const auto& x : *e)
        if (x.is_object() && x.value("art", json()) == "mail" &&
            x.value("kennung", json()) == *quelle && x.value("konto", json()) == *konto)
            return true;
    return false;
}

// One run of one job.
class Lauf {
  public:
    Lauf(const Arbeitsumgebung& u, MitarbeiterDb& db, std::int64_t arbeit, std::string_view art,
         json& inhalt)
        : u_(u), r_(u.werkzeuge()), db_(db), arbeit_(arbeit), art_(art), inhalt_(inhalt) {}

    Ergebnis<void> ausfuehren();

  private:
    [[nodiscard]] bool chat() const { return art_ == "chat"; }
    [[nodiscard]] std::int64_t jetzt() const { return u_.jetzt(); }
    json& dialog() {
        auto& d = inhalt_["dialog"];
        if (!d.is_array()) d = json::array();
        return d;
    }
    Ergebnis<void> status(std::string_view text) { return meta_schreiben(db_, "status", text); }
    Ergebnis<void> einreihen() { return arbeit_erneut_einreihen(db_, arbeit_, inhalt_); }
    Ergebnis<void> naechster_schritt() {
        json d = dialog();
        return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
    }
    Ergebnis<bool> abgebrochen() { return arbeit_ist_abgebrochen(db_, arbeit_); }
    // The payload alone, never over a cancellation.
    Ergebnis<void> inhalt_schreiben() {
        auto r = db_.verbindung.ausfuehren(
            "UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=? AND status!='abgebrochen'",
            json_text(inhalt_), arbeit_, db_.gespraech);
        if (!r) return std::unexpected(r.error().text());
        return {};
    }
    // The guard's earlier outcome in place of a second run.
    Ergebnis<void> frueheres_ergebnis(const std::string& name, const json& argumente,
                                      const json& ergebnis) {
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

    Protokollwerkzeuge protokollwerkzeuge() const;
    Ergebnis<void> freigabe_ausfuehren();
    Ergebnis<void> modellschritt();
    Ergebnis<void> modellergebnis(std::expected<agent::Modellantwort, agent::ModellFehler> antwort,
                                  std::int64_t revision);
    Ergebnis<void> formatfehler_zaehlen();
    Ergebnis<void> entscheidung_behandeln(const Entscheidung& e);
    Ergebnis<void> werkzeugruf(const Entscheidung& e);
    Ergebnis<void> ohne_zaehler_abweisen(const std::string& name, const json& argumente,
                                         std::string_view text);
    Ergebnis<void> wache_abweisen(const std::string& name, const json& argumente,
                                  const std::string& text);
    Ergebnis<void> vorbereiten_und_ausfuehren(const Entscheidung& e, json argumente,
                                              store::Store& mail);
    Ergebnis<void> vorbereitung_abweisen(const std::string& name, const json& argumente,
                                         const std::string& text);
    Ergebnis<void> mailvorbereitung_abweisen(const std::string& name, const json& argumente,
                                             const std::string& text);
    Ergebnis<void> kalenderabfrage_abweisen(const std::string& name, const json& argumente,
                                            const std::string& text);
    Ergebnis<void> sofort_ausfuehren(const Entscheidung& e, const json& argumente, bool schreibend,
                                     store::Store& mail);
    Ergebnis<void> endantwort(const Entscheidung& e);
    Ergebnis<void> endstatus_setzen();
    json arbeitsplatz();
    // The external connections as the step's checks see them; an unreadable
    // configuration counts as none.
    const app::Konfiguration& anbindungen() {
        if (!anbindungen_)
            anbindungen_ = app::anbindungen_laden(u_.datenordner).value_or(app::Konfiguration{});
        return *anbindungen_;
    }

    const Arbeitsumgebung& u_;
    const Werkzeugregister& r_;
    MitarbeiterDb& db_;
    std::int64_t arbeit_;
    std::string art_;
    json& inhalt_;
    Einstellungen einstellungen_;
    std::optional<Vollzugriff> vollzugriff_;  // automatic work only
    std::optional<app::Konfiguration> anbindungen_;
};

Ergebnis<void> Lauf::ausfuehren() {
    if (!inhalt_.is_object()) inhalt_ = json::object();
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (chat()) {
        auto beantwortet =
            protokollanfrage_bearbeiten(db_, protokollwerkzeuge(), arbeit_, inhalt_, jetzt());
        if (!beantwortet) return std::unexpected(beantwortet.error());
        if (*beantwortet) return {};
    }
    auto e = mitarbeiter_einstellungen_laden(db_);
    if (!e) return std::unexpected(e.error());
    einstellungen_ = std::move(*e);
    if (chat())
        if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision"); rev && *rev >= 0) {
            auto aktuell = kontext::gedaechtnis_revision_lesen(db_.verbindung);
            if (!aktuell) return std::unexpected(aktuell.error());
            if (*aktuell != *rev) return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *aktuell);
        }
    const bool automatik = art_ != "chat" && art_ != "freigabe";
    if (automatik && !einstellungen_.aktiv) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (auto r = arbeit_status_setzen(db_, arbeit_, "laeuft"); !r) return r;
    if (auto r = meta_schreiben(db_, "runningJob", std::to_string(arbeit_)); !r) return r;
    if (auto r = meta_schreiben(db_, "runningConversation", std::to_string(db_.gespraech)); !r)
        return r;
    if (auto r = status(chat() ? "Kel bearbeitet deinen Auftrag …" : "Kel prüft neue Einträge …");
        !r)
        return r;
    if (art_ == "freigabe") return freigabe_ausfuehren();
    if (automatik) {
        auto set = ki_zugriff_laden(u_.datenordner);
        if (!set) return std::unexpected(set.error());
        vollzugriff_ = std::move(*set);
        if (!automatikzugriff_pruefen(art_, inhalt_, *vollzugriff_))
            return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
        if (art_ == "ereignis") {
            auto uebrig = ignorierte_ereignisse_entfernen(db_, u_.datenordner, inhalt_, r_);
            if (!uebrig) return std::unexpected(uebrig.error());
            if (!*uebrig) return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
            if (auto r = kalenderhinweise_vorbereiten(u_.datenordner, inhalt_,
                                                      einstellungen_.briefing.zeitzone, jetzt());
                !r)
                return r;
        }
    }
    (void)dialog();
    if (etappe_wechseln(inhalt_)) return etappenfrage_stellen(r_, db_, arbeit_, inhalt_, jetzt());
    if (const auto* aus = json_feld(inhalt_, "ausstehend")) {
        auto e = entscheidung_aus_wert(*aus);
        if (!e) return std::unexpected(e.error());
        return entscheidung_behandeln(*e);
    }
    return modellschritt();
}

Protokollwerkzeuge Lauf::protokollwerkzeuge() const {
    Protokollwerkzeuge p;
    if (!u_.delegaten) return p;
    p.arbeitsdokument_erstellen = u_.delegaten->arbeitsdokument_erstellen;
    if (u_.delegaten->desktop && u_.betrieb && u_.schale)
        p.desktop_aktion_ausfuehren = [this](MitarbeiterDb& db, std::string_view name,
                                             const json& argumente) {
            Verteilerkontext vk{.db = db,
                                .betrieb = *u_.betrieb,
                                .delegaten = *u_.delegaten,
                                .schale = *u_.schale,
                                .laufzeit = u_.laufzeit};
            return u_.delegaten->desktop(vk, name, argumente);
        };
    return p;
}

json Lauf::arbeitsplatz() {
    const auto fehlerobjekt = [](std::string fehler) {
        return json{{"fehler", std::move(fehler)}, {"hinweis", kArbeitsplatzUnbekannt}};
    };
    if (!u_.kern) return fehlerobjekt("Der Kern ist nicht geöffnet.");
    auto versuch = u_.kern->versuchen();
    if (!versuch) return {{"status", "wird_aktualisiert"}, {"hinweis", kArbeitsplatzAbgleich}};
    if (!*versuch) return fehlerobjekt(std::string(kSperreVergiftet));
    auto beschrieben = app::arbeitsplatz_beschreiben((**versuch)->api, std::nullopt);
    if (!beschrieben) return fehlerobjekt(beschrieben.error().text());
    json platz = std::move(*beschrieben);
    if (vollzugriff_ && platz.is_object() && platz.contains("postfaecher"))
        platz["postfaecher"] =
            ereignisse_auf_konten_beschraenken(platz["postfaecher"], *vollzugriff_);
    return platz;
}

Ergebnis<void> Lauf::modellschritt() {
    if (!u_.modell) return std::unexpected(std::string(kKeineKi));
    auto modell = u_.modell();
    if (!modell) return std::unexpected(modell.error());
    if (!*modell) return std::unexpected(std::string(kKeineKi));
    auto gebucht = tagesbudget_buchen(db_, jetzt(), einstellungen_.tageslimit);
    if (!gebucht) return std::unexpected(gebucht.error());
    if (!*gebucht && !chat()) {
        inhalt_["budgetTag"] = budget_tag(jetzt());
        if (auto r = einreihen(); !r) return r;
        if (auto r = arbeit_status_setzen(db_, arbeit_, "budget"); !r) return r;
        return status(kTageslimitErreicht);
    }
    if (auto r =
            status(chat() ? "Kel denkt über deine Nachricht nach …" : "Kel prüft neue Einträge …");
        !r)
        return r;
    const json schritte = arbeitsschritte_bauen(dialog());
    // The message analysis and the memory search of a first chat step come
    // with the memory subsystem; the flag keeps them to one run.
    if (chat() && inhalt_.value("analyseVersucht", json()) != true &&
        !inhalt_.contains("gedaechtnisRevision"))
        inhalt_["analyseVersucht"] = true;

    const bool titelplaene = [&] {
        auto a = ablaeufe_des_gespraechs_laden(db_.verbindung, db_.gespraech);
        return a && a->is_array() && !a->empty();
    }();
    json kontext = json::object();
    if (chat()) {
        auto ablaeufe = ablaeufe_des_gespraechs_laden(db_.verbindung, db_.gespraech);
        if (!ablaeufe) return std::unexpected(ablaeufe.error());
        kontext["workflows"] = std::move(*ablaeufe);
    } else {
        kontext["workflows"] = json::array();
    }
    kontext["topic"] = nullptr;
    kontext["loopRecovery"] = inhalt_.value("loopRecovery", json());
    auto journal = aktionsjournal_erstellen(db_, arbeit_, jetzt());
    if (!journal) return std::unexpected(journal.error());
    kontext["executionJournal"] = std::move(*journal);
    if (chat()) {
        auto feed = aktivitaeten_laden(db_, arbeit_, jetzt());
        if (!feed) return std::unexpected(feed.error());
        kontext["recentActivities"] = std::move(*feed);
    } else {
        kontext["recentActivities"] = json::array();
    }
    auto etappe = etappenbericht_erstellen(r_, db_, arbeit_, inhalt_);
    if (!etappe) return std::unexpected(etappe.error());
    kontext["stage"] = std::move(*etappe);
    kontext["jetztMs"] = jetzt();
    kontext["arbeitsplatz"] = arbeitsplatz();
    kontext["automatischePostfaecher"] =
        vollzugriff_ ? vollzugriff_beschreiben(*vollzugriff_) : json();
    kontext["verhalten"] = core::json::to_value(einstellungen_);
    kontext["rueckfragen"] = json::object();
    kontext["art"] = art_;
    kontext["auswahl"] = inhalt_.value("kontext", json());
    kontext["zeitzone"] = einstellungen_.briefing.zeitzone;
    kontext["nutzerauftrag"] = chat() ? inhalt_.value("text", json()) : json();
    kontext["ereignisse"] = inhalt_.value("ereignisse", json());
    kontext["anlass"] = inhalt_.value("anlass", json());
    kontext["arbeitsschritte"] = schritte;
    kontext["erinnerungsTreffer"] = inhalt_.value("erinnerungsTreffer", json());
    if (auto t = ortszeit_text(einstellungen_.briefing.zeitzone, jetzt()))
        kontext["currentLocalTime"] = std::move(*t);
    kontext["attachedDocuments"] = inhalt_.value("attachedDocuments", json::array());
    json belege = dialog();
    auto fakten = kalenderergebnisse_anreichern(belege, einstellungen_.briefing.zeitzone);
    if (!fakten) return std::unexpected(fakten.error());
    kontext["calendarEvidence"] = std::move(*fakten);
    auto konfiguration = app::anbindungen_laden(u_.datenordner);
    if (!konfiguration) return std::unexpected(konfiguration.error());
    kontext["connectionAvailability"] = app::anbindungen_stand_kontext(*konfiguration);
    const std::string anbindungen = app::kompakt(*konfiguration);
    if (const auto* stand = json_feld(inhalt_, "anbindungenStand"); stand && *stand != anbindungen)
        return std::unexpected(std::string(
            "Die Unternehmensanbindungen wurden während des Auftrags geändert. Bitte den Auftrag "
            "mit den aktuellen Verbindungen neu stellen."));
    inhalt_["anbindungenStand"] = anbindungen;
    const json katalog =
        werkzeugangebot(r_, Angebotslage{.chat = chat(),
                                         .titelplaene = titelplaene,
                                         .proaktiv = einstellungen_.proaktiv || chat()});
    kontext["computerSession"] = nullptr;
    kontext["activeSkills"] = json::array();

    if (auto r = inhalt_schreiben(); !r) return r;
    const auto versuche = zaehler(inhalt_, "formatversuche");
    std::string anweisung = persona_prompt_bauen(einstellungen_.persoenlichkeit, katalog);
    if (versuche > 0) {
        anweisung += '\n';
        anweisung += kKorrekturabsatz;
    }
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    auto revision = kontext::gedaechtnis_revision_lesen(db_.verbindung);
    if (!revision) return std::unexpected(revision.error());
    if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision");
        rev && *rev >= 0 && *rev != *revision)
        return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *revision);
    inhalt_["gedaechtnisRevision"] = *revision;
    const auto token = antworttoken(einstellungen_.kontext.antwortToken,
                                    einstellungen_.kontext.fensterToken, versuche);
    if (chat())
        if (auto r = fortschritt_melden(db_, arbeit_, "memory",
                                        "ruft Erinnerungen und Verlauf ab …", jetzt());
            !r)
            return r;
    const auto nachricht = json_ganzzahl(inhalt_, "nachricht");
    auto anfrage = modellanfrage_bauen(
        db_, einstellungen_, std::move(anweisung), std::move(kontext), token,
        antwortschema_mit_followups(art_ == "ereignis"),
        nachricht && *nachricht >= 0 ? nachricht : std::optional<std::int64_t>{});
    if (!anfrage) return std::unexpected(anfrage.error());
    const std::string live = "live:" + std::to_string(db_.gespraech);
    if (auto r = meta_schreiben(db_, live, ""); !r) return r;
    if (chat())
        if (auto r = fortschritt_melden(db_, arbeit_, "thinking", "denkt nach …", jetzt()); !r)
            return r;
    auto antwort =
        (*modell)->antwort_holen(agent::Anfrage{.system = std::move(anfrage->anweisung),
                                                .nutzer = std::move(anfrage->kontext),
                                                .schema = std::move(anfrage->antwortschema),
                                                .max_token = anfrage->antwort_reserve},
                                 u_.stopp);
    if (auto r = meta_schreiben(db_, live, ""); !r) return r;
    auto nachher = kontext::gedaechtnis_revision_lesen(db_.verbindung);
    if (!nachher) return std::unexpected(nachher.error());
    const agent::Verbrauch verbrauch = antwort ? antwort->verbrauch : antwort.error().verbrauch;
    tokenverbrauch_speichern(u_.datenordner, db_.gespraech, (*modell)->modell(), "desktop-agent",
                             verbrauch.eingabe_token, verbrauch.ausgabe_token);
    if (*nachher != *revision) return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *nachher);
    return modellergebnis(std::move(antwort), *revision);
}

Ergebnis<void> Lauf::modellergebnis(
    std::expected<agent::Modellantwort, agent::ModellFehler> antwort, std::int64_t) {
    using K = agent::ModellFehler::Kind;
    if (antwort) {
        inhalt_["netzversuche"] = 0;
        auto e = entscheidung_lesen(r_, antwort->text);
        // A tool nothing in this build can carry out (a connection's tool
        // before their executor exists) is corrected like an unknown name,
        // so that no approval is asked for a call that could not run.
        if (e && !e->werkzeug.empty() && !ausfuehrbar(r_, e->werkzeug)) e.reset();
        if (e) modellschritt_bereinigen(*e);
        if (e) {
            inhalt_["formatversuche"] = 0;
            inhalt_.erase("formatErrorReason");
            return entscheidung_behandeln(*e);
        }
        inhalt_["formatErrorReason"] = kFormatGrund;
        if (auto r = einreihen(); !r) return r;
        return formatfehler_zaehlen();
    }
    const auto& f = antwort.error();
    if (f.kind == K::Unlesbar) {
        inhalt_["formatErrorReason"] = f.text();
        if (auto r = einreihen(); !r) return r;
        return formatfehler_zaehlen();
    }
    const bool voruebergehend =
        f.kind == K::NichtErreichbar ||
        (f.kind == K::Fehlermeldung && (f.status >= 500 || f.status == 429));
    if (!voruebergehend) return std::unexpected(f.text());
    const auto bisher = zaehler(inhalt_, "netzversuche");
    if (bisher > 2) return std::unexpected(f.text());
    const auto n = bisher + 1;
    inhalt_["netzversuche"] = n;
    inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + (std::int64_t{30'000} << n);
    if (auto r = einreihen(); !r) return r;
    return status("KI vorübergehend nicht erreichbar; erneuter Leseversuch in " +
                  std::to_string(30 << n) + " Sekunden.");
}

Ergebnis<void> Lauf::formatfehler_zaehlen() {
    const auto n = zaehler(inhalt_, "formatversuche");
    if (n > 1) {
        const auto* g = json_feld(inhalt_, "formatErrorReason");
        const std::string grund =
            g && g->is_string() ? g->get<std::string>() : std::string(kFormatGrundStandard);
        return std::unexpected(
            "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern. " +
            grund +
            " Der letzte Schritt wurde nicht ausgeführt; bisherige Ergebnisse bleiben "
            "gespeichert.");
    }
    inhalt_["formatversuche"] = n + 1;
    inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 1'500;
    if (auto r = einreihen(); !r) return r;
    return status(
        "Die KI-Antwort war unvollständig. Kelvo fordert den nächsten Schritt erneut "
        "an …");
}

Ergebnis<void> Lauf::entscheidung_behandeln(const Entscheidung& e) {
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    auto halt = angehalten();
    if (!halt) return std::unexpected(halt.error());
    if (*halt) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (!e.werkzeug.empty()) return werkzeugruf(e);
    return endantwort(e);
}

Ergebnis<void> Lauf::ohne_zaehler_abweisen(const std::string& name, const json& argumente,
                                           std::string_view text) {
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"ergebnis", {{"fehler", text}, {"ausgefuehrt", false}}}});
    return naechster_schritt();
}

Ergebnis<void> Lauf::wache_abweisen(const std::string& name, const json& argumente,
                                    const std::string& text) {
    const auto n = zaehler(inhalt_, "validationCorrections") + 1;
    inhalt_["validationCorrections"] = n;
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back(
        {{"ergebnis", {{"fehler", text}, {"ausgefuehrt", false}, {"hint", kWachenHinweis}}}});
    if (n < 3) return naechster_schritt();
    if (auto r = einreihen(); !r) return r;
    return std::unexpected(
        "Die Werkzeugangaben konnten nach drei Korrekturversuchen nicht "
        "aufgelöst werden: " +
        text + " Diese Aufrufe wurden nicht ausgeführt.");
}

Ergebnis<void> Lauf::werkzeugruf(const Entscheidung& e) {
    const std::string& name = e.werkzeug;
    auto gelesen = json_lesen(e.argumente);
    if (!gelesen) return std::unexpected(argumentfehler_text(gelesen.error()));
    json argumente = std::move(*gelesen);
    if (!argumente.is_object() ||
        (!ist_bekanntes_werkzeug(r_, name) && !ist_anbindung_werkzeugname(name)))
        return std::unexpected("Werkzeug nicht erlaubt oder ungültige Argumente: " + name);
    if (auto f = werkzeugargumente_nach_definition_pruefen(r_, name, argumente, u_.modell))
        return wache_abweisen(name, argumente, *f);
    // The definition asks for the local bounds; the tool reads them as instants.
    if (auto r = kalenderabfrage_zeitraum(name, argumente, einstellungen_.briefing.zeitzone); !r)
        return kalenderabfrage_abweisen(name, argumente, r.error());
    if (auto f = werkzeugruf_vorpruefen(Vorpruefung{.name = name,
                                                    .db = db_,
                                                    .argumente = argumente,
                                                    .set = vollzugriff_ ? &*vollzugriff_ : nullptr,
                                                    .art = art_,
                                                    .proaktiv = einstellungen_.proaktiv}))
        return wache_abweisen(name, argumente, *f);
    if (ist_internetwerkzeug(anbindungen(), name)) {
        if (auto f = internet_argumente_pruefen(name, argumente)) return std::unexpected(*f);
        auto zugriff = internetzugriff_pruefen(db_, arbeit_, art_, inhalt_, e, argumente,
                                               internet_dienstbezeichnung(anbindungen(), name),
                                               std::max<std::int64_t>(jetzt(), 0));
        if (!zugriff) return ohne_zaehler_abweisen(name, argumente, zugriff.error());
        // Asked: the job waits for the user's answer; nothing more is written.
        if (*zugriff == Internetzugriff::gefragt) return {};
    }
    if (!chat()) {
        auto neu = ki_zugriff_laden(u_.datenordner);
        if (!neu) return std::unexpected(neu.error());
        if (vollzugriff_ && *neu != *vollzugriff_)
            return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
        if (auto f = automatik_zugriff_pruefen(name, argumente, *neu))
            return ohne_zaehler_abweisen(name, argumente, *f);
    }
    auto mail = store::store_open_in_data_dir(u_.datenordner);
    if (!mail) return std::unexpected(mail.error().text());
    if (app::werkzeugruf::werkzeug_aendert_konto(name) && u_.kern) {
        auto versuch = u_.kern->versuchen();
        if (!versuch) return aufschieben(e, 1'500);
        if (!*versuch) return std::unexpected(std::string(kSperreVergiftet));
        auto f = app::konto_faehigkeit_pruefen((**versuch)->api, name, argumente);
        versuch.reset();
        if (f) return ohne_zaehler_abweisen(name, argumente, *f);
    }
    if (auto f = mailbezug_pruefen(name, inhalt_, argumente))
        return ist_mitarbeitermail(name) ? mailvorbereitung_abweisen(name, argumente, *f)
                                         : vorbereitung_abweisen(name, argumente, *f);
    auto standard = app::hauptkonto_lesen(*mail);
    hauptkonto_einsetzen(r_, name, argumente, standard ? *standard : std::optional<std::string>{});
    if (chat())
        if (auto f = kalenderpostfach_pruefen(u_.datenordner, name, argumente,
                                              inhalt_.value("text", std::string())))
            return ohne_zaehler_abweisen(name, argumente, *f);
    if (ist_wiederholtes_lesen(dialog(), name, argumente)) {
        if (auto stopp = schleifenschutz_vermerken(inhalt_, name)) {
            if (auto r = db_.verbindung.ausfuehren(
                    "UPDATE arbeit SET inhalt=? WHERE id=? AND gespraech=?", json_text(inhalt_),
                    arbeit_, db_.gespraech);
                !r)
                return std::unexpected(r.error().text());
            return std::unexpected(*stopp);
        }
        return naechster_schritt();
    }
    return vorbereiten_und_ausfuehren(e, std::move(argumente), *mail);
}

// A calendar read with unusable bounds goes back to the model; the third ends the job.
Ergebnis<void> Lauf::kalenderabfrage_abweisen(const std::string& name, const json& argumente,
                                              const std::string& text) {
    const auto n = zaehler(inhalt_, "calendarRequestCorrections") + 1;
    inhalt_["calendarRequestCorrections"] = n;
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"calendarRequestRejected", text}, {"ausgefuehrt", false}});
    if (n < 3) return naechster_schritt();
    if (auto r = einreihen(); !r) return r;
    return std::unexpected(text);
}

// A refused preparation goes back to the model; the third ends the job.
Ergebnis<void> Lauf::vorbereitung_abweisen(const std::string& name, const json& argumente,
                                           const std::string& text) {
    (void)dialog();
    auto vermerkt = vorbereitung_abgewiesen_vermerken(inhalt_, name, argumente, text);
    if (auto r = einreihen(); !r) return r;
    return vermerkt;
}

// The same for the three mail tools, with their own count and hint.
Ergebnis<void> Lauf::mailvorbereitung_abweisen(const std::string& name, const json& argumente,
                                               const std::string& text) {
    (void)dialog();
    auto ende = mailvorbereitung_abgewiesen_vermerken(inhalt_, name, argumente, text);
    if (auto r = einreihen(); !r) return r;
    if (ende) return std::unexpected(std::move(*ende));
    return {};
}

Ergebnis<void> Lauf::vorbereiten_und_ausfuehren(const Entscheidung& e, json argumente,
                                                store::Store& mail) {
    const std::string& name = e.werkzeug;
    if (braucht_serverstand(name) && u_.kern) {
        auto versuch = u_.kern->versuchen();
        if (!versuch) return aufschieben(e, 1'500);
        if (!*versuch) return std::unexpected(std::string(kSperreVergiftet));
        if (auto r = serverstand_vorschau_bauen((**versuch)->api, name, argumente); !r)
            return std::unexpected(r.error());
    }
    if (ist_mitarbeitermail(name) && u_.betrieb) {
        // A refusal or a deferral keeps the model's own call.
        const json modell = argumente;
        antwortbezug_ergaenzen(name, inhalt_, argumente);
        Mailauftrag auftrag{db_};
        auto r = mitarbeitermail_vorbereiten(auftrag, *u_.betrieb, name, argumente);
        if (auto* t = std::get_if<std::string>(&r))
            return mailvorbereitung_abweisen(name, modell, *t);
        if (std::holds_alternative<KernBesetzt>(r)) return aufschieben(e, 15'000);
    }
    // The file tools' preparation comes with its module; the action preview
    // follows below for calls that need approval.
    auto neu = mitarbeiter_einstellungen_laden(db_);
    if (!neu) return std::unexpected(neu.error());
    einstellungen_ = std::move(*neu);
    if (!chat() && !einstellungen_.aktiv) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (!chat() && nur_im_chat(r_, name)) {
        json d = dialog();
        if (auto ende = nur_chat_ablehnen(inhalt_, d, name, argumente))
            return std::unexpected(*ende);
        return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
    }
    const bool lesend = werkzeug_ist_lesend(r_, name);
    if (!chat() && !lesend && name != "gedaechtnis.merken") {
        auto wissen = regeln_und_erinnerungen_laden(db_);
        if (!wissen) return std::unexpected(wissen.error());
        bool regel = false;
        for (const auto& w : *wissen) regel = regel || w.value("art", json()) == "regel";
        if (!regel) return std::unexpected(std::string(kStandingOrderFehlt));
    }
    if (name == "aufgaben.speichern") {
        const auto* k = json_feld(argumente, "kennung");
        if (!k || !k->is_string() || k->get_ref<const std::string&>().empty()) {
            argumente["erledigt"] = false;
            if (art_ == "ereignis" && hat_mailereignis(inhalt_) &&
                !mailereignis_passt(inhalt_, argumente))
                return std::unexpected(std::string(kAufgabeOhneQuelle));
        }
    }
    const bool waechter = !lesend && !einer_von(name, {"office.read_document", "office.read_range",
                                                       "office.copy_chart", "office.read_macros"});
    const auto doppelt = [&]() -> Ergebnis<std::optional<json>> {
        if (!waechter) return std::optional<json>{};
        return doppelten_aufruf_pruefen(db_, arbeit_, name, argumente);
    };
    auto frueher = doppelt();
    if (!frueher) return std::unexpected(frueher.error());
    if (*frueher) return frueheres_ergebnis(name, argumente, **frueher);
    const bool freigabe =
        ist_anbindung_werkzeugname(name) ? !lesend : werkzeug_braucht_freigabe(r_, name, argumente);
    if (freigabe) {
        // Stored actions carry their previews: the guard compares prepared arguments.
        if (auto r = aktion_vorschau_vorbereiten(mail, name, argumente); !r)
            return vorbereitung_abweisen(name, argumente, r.error());
        auto nochmal = doppelt();
        if (!nochmal) return std::unexpected(nochmal.error());
        if (*nochmal) return frueheres_ergebnis(name, argumente, **nochmal);
        // The dialog stays as it is until the approved result comes back.
        if (auto r = inhalt_schreiben(); !r) return r;
        return freigabe_anlegen(db_, arbeit_, name, argumente, jetzt());
    }
    return sofort_ausfuehren(e, argumente, !lesend, mail);
}

Ergebnis<void> Lauf::sofort_ausfuehren(const Entscheidung& e, const json& argumente,
                                       bool schreibend, store::Store& mail) {
    const std::string& name = e.werkzeug;
    const auto* eintrag = r_.finden(name);
    // The router tries the core itself; a held lock of ours would block it.
    const bool mit_kern = !vom_verteiler(r_, name) &&
                          (kernseitig(name) || name.ends_with(".entfernen") ||
                           name.starts_with("mail.anhang_") || mail_mit_anhaengen(name, argumente));
    std::optional<core::Gesperrt<app::Kernzustand>::Zugriff> kern;
    if (mit_kern && u_.kern) {
        if (einer_von(name, {"notizen.speichern", "kontakte.speichern", "aufgaben.speichern"})) {
            inhalt_["ausstehend"] = entscheidung_als_wert(e);
            inhalt_["waitingForAccount"] = true;
            if (auto r = inhalt_schreiben(); !r) return r;
            auto gehalten = arbeit_sperren_wenn_offen(db_, arbeit_, *u_.kern, u_.stopp);
            if (!gehalten) return std::unexpected(gehalten.error());
            if (!*gehalten) return {};
            kern.emplace(std::move(**gehalten));
            auto revision = kontext::gedaechtnis_revision_lesen(db_.verbindung);
            if (!revision) return std::unexpected(revision.error());
            if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision");
                rev && *rev != *revision) {
                kern.reset();
                return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *revision);
            }
            inhalt_.erase("waitingForAccount");
            inhalt_.erase("ausstehend");
            if (auto r = inhalt_schreiben(); !r) return r;
        } else {
            auto versuch = u_.kern->versuchen();
            if (!versuch) {
                if (auto r = aufschieben(e, 15'000); !r) return r;
                return status(kKontoabgleichWartet);
            }
            if (!*versuch) return std::unexpected(std::string(kSperreVergiftet));
            kern.emplace(std::move(**versuch));
        }
    }
    if (chat()) {
        const auto f = werkzeug_fortschritt(name);
        if (auto r = fortschritt_melden(db_, arbeit_, f.phase, f.text, jetzt()); !r) return r;
    }
    if (name == "internet.suchen") {
        // A full day's budget does not stop a search the user agreed to.
        auto gebucht = tagesbudget_buchen(db_, jetzt(), einstellungen_.tageslimit);
        if (!gebucht) return std::unexpected(gebucht.error());
    }
    std::optional<std::int64_t> aktion;
    if (schreibend) {
        auto id = aktion_einfuegen(db_, arbeit_, name, argumente, "laeuft", jetzt());
        if (!id) return std::unexpected(id.error());
        aktion = *id;
    }
    Werkzeugkontext k{.db = db_,
                      .umgebung = u_,
                      .arbeit = arbeit_,
                      .art = art_,
                      .inhalt = inhalt_,
                      .jetzt = jetzt(),
                      .kern = kern ? &**kern : nullptr,
                      .mail = &mail};
    auto ergebnis = werkzeug_rufen(eintrag, k, name, argumente);
    kern.reset();
    if (!ergebnis && k.lauf_beenden) {
        // Nothing was written: the action ends as a clean rejection, so the
        // journal, the retry and the next start do not take it as running.
        if (aktion)
            if (auto r = aktion_status_setzen(db_, *aktion, "failed",
                                              {{"ausgefuehrt", false},
                                               {"failureKind", "validation"},
                                               {"fehler", ergebnis.error()}});
                !r)
                return r;
        return std::unexpected(ergebnis.error());
    }
    if (k.nicht_jetzt) {
        if (aktion)
            if (auto r = aktion_status_setzen(db_, *aktion, "nicht_ausgefuehrt", json()); !r)
                return r;
        return aufschieben(e, 15'000);
    }
    json wert;
    if (!ergebnis) {
        if (aktion) {
            if (auto r = aktion_status_setzen(db_, *aktion, "ausgang_pruefen", ergebnis.error());
                !r)
                return r;
            return std::unexpected(name + ": " + ergebnis.error() +
                                   ". Bitte den Bestand prüfen; ich wiederhole diese Schreibaktion "
                                   "nicht automatisch.");
        }
        wert = {{"fehler", ergebnis.error()}};
    } else {
        wert = std::move(*ergebnis);
    }
    if (aktion) {
        attach_queued_receipt(argumente, wert);
        if (auto r = aktion_status_setzen(db_, *aktion, "erledigt", wert); !r) return r;
        if (u_.eingereihte_mail_anstossen) u_.eingereihte_mail_anstossen(wert);
        if (wert.is_object()) wert["kelvoAktionskennung"] = *aktion;
        const auto* kennung = json_feld(wert, "kennung");
        if (kennung && kennung->is_string() &&
            einer_von(name, {"kalender.anlegen", "notizen.speichern", "aufgaben.speichern"})) {
            const auto* konto = json_feld(argumente, "konto");
            std::optional<std::string> ziel;
            if (konto && konto->is_string()) ziel = konto->get<std::string>();
            if (!ziel) ziel = zielkonto_oder_hauptkonto(std::nullopt, mail);
            const std::string art = name == "kalender.anlegen"    ? "termin"
                                    : name == "notizen.speichern" ? "notiz"
                                                                  : "aufgabe";
            if (ziel)
                if (auto r = als_gesehen_merken(db_, art, *ziel, kennung->get<std::string>()); !r)
                    return std::unexpected(r.error());
        }
    }
    if (ist_interne_suche(anbindungen(), name, wert)) inhalt_["internGeprueft"] = true;
    const bool netz = ist_internetwerkzeug(anbindungen(), name);
    if (netz) internet_ergebnis_vermerken(inhalt_, name, wert);
    if (netz || ist_anbindung_werkzeugname(name))
        if (const auto* quellen = json_feld(wert, "quellen");
            quellen && quellen->is_array() && !quellen->empty()) {
            // The conversation keeps each source's summary, not the hit's text.
            json kurz = json::array();
            for (const auto& q : *quellen) kurz.push_back(quelle_kurzfassung(q));
            if (auto n =
                    nachricht_einfuegen(db_, "quellen",
                                        json_text({{"anbindung", wert.value("anbindung", json())},
                                                   {"art", wert.value("art", json())},
                                                   {"quellen", std::move(kurz)}}),
                                        jetzt());
                !n)
                return std::unexpected(n.error());
        }
    inhalt_.erase("loopRecovery");
    if (!(wert.is_object() && wert.contains("fehler"))) inhalt_.erase("validationCorrections");
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"ergebnis", werkzeugergebnis_als_text(r_, name, netz, wert)}});
    return naechster_schritt();
}

Ergebnis<void> Lauf::endantwort(const Entscheidung& e) {
    std::string text_vorlage = e.antwort;
    if (chat()) {
        auto gehalten =
            kalenderantwort_halten(r_, inhalt_, e.antwort, einstellungen_.briefing.zeitzone);
        if (!gehalten) return std::unexpected(gehalten.error());
        if (!*gehalten) return naechster_schritt();
        text_vorlage = std::move(**gehalten);
    }
    const auto hinweis =
        art_ == "ereignis" ? kalenderhinweis_antwort(inhalt_, text_vorlage) : std::nullopt;
    auto antwort =
        erledigungsbehauptung_belegen(db_, arbeit_, text_vorlage, bestaetigte_arbeit_beschreiben);
    if (!antwort) return std::unexpected(antwort.error());
    if (hinweis) *antwort = *hinweis;
    if (chat()) {
        json d = dialog();
        auto gepruefte = datenantwort_pruefen(inhalt_, d, {}, *antwort);
        if (!gepruefte) return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
        auto fertig = antwort_mit_ordnerrueckfrage(db_, arbeit_, std::move(*gepruefte), jetzt());
        if (!fertig) return std::unexpected(fertig.error());
        auto abgelegt = chat_antwort_ablegen(db_, arbeit_, *fertig, {}, jetzt());
        if (!abgelegt) return std::unexpected(abgelegt.error());
        if (!*abgelegt) return {};
        return endstatus_setzen();
    }
    if (auto r = benachrichtigungsquellen_eintragen(db_, arbeit_, u_.datenordner, inhalt_); !r)
        return r;
    std::string text = *antwort;
    const auto* themen = json_feld(inhalt_, "followUpTopics");
    if (themen && themen->is_array() && !themen->empty() &&
        (core::utf8::ist_leer(text) || behauptet_erledigung(text)))
        text =
            "Für die offenen Rückfragen sind einzelne Mailthemen verfügbar. Öffne die jeweilige "
            "Karte, um gezielt zu antworten.";
    if (auto r = assistentennachricht_speichern(db_, arbeit_, text, jetzt()); !r) return r;
    return endstatus_setzen();
}

Ergebnis<void> Lauf::endstatus_setzen() {
    auto endstatus = job_status_from_actions(db_.verbindung, db_.gespraech, arbeit_);
    if (!endstatus) return std::unexpected(endstatus.error());
    if (*endstatus != "erledigt")
        if (auto n = nachricht_zur_arbeit_einfuegen(db_, arbeit_, "job",
                                                    json_text({{"jobId", arbeit_}}), jetzt());
            !n)
            return std::unexpected(n.error());
    if (auto r = arbeit_status_setzen(db_, arbeit_, *endstatus); !r) return r;
    return status(kBereit);
}

Ergebnis<void> Lauf::freigabe_ausfuehren() {
    const auto aktion = json_ganzzahl(inhalt_, "aktion");
    if (!aktion || *aktion < 0) return std::unexpected(std::string("Freigabe fehlt."));
    auto bestaetigt = bestaetigte_aktion_laden(db_, *aktion);
    if (!bestaetigt) return std::unexpected(bestaetigt.error());
    const auto& name = bestaetigt->werkzeug;
    if (ist_internetwerkzeug(anbindungen(), name))
        return std::unexpected(std::string("Internetrecherche benötigt eine Antwort im Gespräch."));
    if ((!ist_bekanntes_werkzeug(r_, name) && !ist_anbindung_werkzeugname(name)) ||
        !ausfuehrbar(r_, name))
        return std::unexpected(std::string("Werkzeug nicht verfügbar."));
    auto zeit = aktion_zeit_lesen(db_, *aktion);
    if (!zeit) return std::unexpected(zeit.error());
    if (jetzt() - *zeit > kFreigabeFensterMs) {
        if (auto r = db_.verbindung.ausfuehren(
                "UPDATE aktionen SET status='abgelaufen',ergebnis=NULL WHERE id=?", *aktion);
            !r)
            return std::unexpected(r.error().text());
        return std::unexpected(std::string(kFreigabeVerfallen));
    }
    const Entscheidung leer;
    std::optional<core::Gesperrt<app::Kernzustand>::Zugriff> kern;
    if (!vom_verteiler(r_, name) &&
        (kernseitig(name) || name.ends_with(".entfernen") ||
         mail_mit_anhaengen(name, bestaetigt->argumente)) &&
        u_.kern) {
        auto versuch = u_.kern->versuchen();
        if (!versuch) {
            inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 15'000;
            return einreihen();
        }
        if (!*versuch) return std::unexpected(std::string(kSperreVergiftet));
        kern.emplace(std::move(**versuch));
    }
    auto ab = abgebrochen();
    if (!ab) return std::unexpected(ab.error());
    if (*ab) return {};
    if (auto r =
            db_.verbindung.ausfuehren("UPDATE aktionen SET status='laeuft' WHERE id=?", *aktion);
        !r)
        return std::unexpected(r.error().text());
    auto mail = store::store_open_in_data_dir(u_.datenordner);
    if (!mail) return std::unexpected(mail.error().text());
    const auto* eintrag = r_.finden(name);
    Werkzeugkontext k{.db = db_,
                      .umgebung = u_,
                      .arbeit = arbeit_,
                      .art = art_,
                      .inhalt = inhalt_,
                      .jetzt = jetzt(),
                      .kern = kern ? &**kern : nullptr,
                      .mail = &*mail};
    auto ergebnis = werkzeug_rufen(eintrag, k, name, bestaetigt->argumente);
    kern.reset();
    if (k.nicht_jetzt) {
        if (auto r = db_.verbindung.ausfuehren("UPDATE aktionen SET status='bestaetigt' WHERE id=?",
                                               *aktion);
            !r)
            return std::unexpected(r.error().text());
        inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 15'000;
        return einreihen();
    }
    if (!ergebnis) {
        if (auto r = record_approval_failure(db_.verbindung, *aktion, ergebnis.error(), jetzt());
            !r)
            return r;
        return std::unexpected(name + ": " + ergebnis.error() +
                               ". Ich wiederhole die Aktion nicht automatisch.");
    }
    json wert = std::move(*ergebnis);
    attach_queued_receipt(bestaetigt->argumente, wert);
    if (auto r = aktion_status_setzen(db_, *aktion, "erledigt", wert); !r) return r;
    if (u_.eingereihte_mail_anstossen) u_.eingereihte_mail_anstossen(wert);
    if (auto r = freigabe_ergebnis_zurueckgeben(db_, *aktion, wert); !r) return r;
    return arbeit_status_setzen(db_, arbeit_, "erledigt");
}

}  // namespace

Ergebnis<void> arbeit_verarbeiten(const Arbeitsumgebung& umgebung, MitarbeiterDb& db,
                                  std::int64_t arbeit, std::string_view art, json& inhalt) {
    return Lauf(umgebung, db, arbeit, art, inhalt).ausfuehren();
}

Arbeitsgang arbeitsgang(std::shared_ptr<const Arbeitsumgebung> umgebung) {
    Arbeitsgang gang;
    gang.verarbeiten = [umgebung](MitarbeiterDb& db, const GewaehlteArbeit& g, std::int64_t) {
        json inhalt = g.inhalt;
        return arbeit_verarbeiten(*umgebung, db, g.id, g.art, inhalt);
    };
    gang.fehler_vermerken = [](MitarbeiterDb& db, std::int64_t arbeit, const std::string& fehler,
                               std::int64_t jetzt) {
        if (auto r = arbeitsfehler_vermerken(db, arbeit, fehler, jetzt); !r)
            std::fprintf(stderr, "Mitarbeiter: %s\n", r.error().c_str());
    };
    return gang;
}

}  // namespace kelvo::mitarbeiter
