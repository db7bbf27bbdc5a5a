/*
 * Carries one co-worker tool call from its name and JSON arguments to a `Werkzeugausgang`.
 * `werkzeugruf_verteilen` settles the road with `verteilerweg`, checks the account's abilities
 * where the road and tool require it, then hands over to a delegate, a handler or the core
 * executor. Cards pass through two stages: `kartenweg` sorts a card's `Weg` into a road, and
 * `eigener_weg` or `spaeter_weg` switches on the same `Weg` again to find the handler, so the
 * three must change together. Core and reader are locked step by step, and an earlier step must
 * release its lock before a later one takes it.
 */
#include "mitarbeiter/verteiler/verteiler.hpp"
#include "mitarbeiter/mail/ausfuehren.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"

#include <utility>

#include "app/arbeitsplatz/faehigkeitspruefung.hpp"
#include "app/internet/webseite.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/anhaenge/anhangwerkzeuge.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/dokumente/buerodokumente.hpp"
#include "mitarbeiter/dokumente/dokumentwerkzeuge.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/verteiler/tokenbericht.hpp"
#include "mitarbeiter/verteiler/werkzeugbestand.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/nachschlagen.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;
namespace wr = app::werkzeugruf;

// The error object is moved over whole, so its kind survives along with its text; a delegate's
// `Fehlerart::abgewiesen` reaches the job step unchanged.
Werkzeugausgang aus(Ergebnis<json> r) {
    if (!r) return Werkzeugausgang::fehler(std::move(r.error()));
    return Werkzeugausgang::wert(std::move(*r));
}

// An unset delegate is a normal state: the call then ends with the not-yet message, an outcome of
// no kind, instead of invoking an empty function.
Werkzeugausgang delegieren(const Werkzeugdelegaten::Aufruf& aufruf, Verteilerkontext& k,
                           std::string_view name, const json& a) {
    if (!aufruf) return Werkzeugausgang::ohne_art(std::string(kNochNichtVerfuegbar));
    return aus(aufruf(k, name, a));
}

using core::json::feld;
using core::json::text_oder_leer;

// Missing, of another type and empty all count as not given: 5 and "" both yield none. Nothing is
// trimmed, so " " passes as a value. The type test has to come before `get_ref`, which throws on a
// JSON value that is not a string.
std::optional<std::string> nichtleere_zeichenkette(const json& a, std::string_view s) {
    const json* w = feld(a, s);
    if (w == nullptr || !w->is_string() || w->get_ref<const std::string&>().empty())
        return std::nullopt;
    return w->get<std::string>();
}

using Kernzugriff = core::Gesperrt<app::Kernzustand>::Zugriff;

// The core after at most `kKernfrist`; still held by another thread and poisoned are the same
// to the caller: nothing was done.
std::optional<Kernzugriff> kern_versuchen(app::Betrieb& b) {
    auto z = kern_abwarten(*b.kern);
    if (!z || !*z) return std::nullopt;
    // The access moves to the caller, so the core stays held for as long as the caller keeps the
    // returned optional alive.
    return std::move(**z);
}

Werkzeugausgang journal(Verteilerkontext& k, std::int64_t jetzt) {
    auto text = aktionsjournal_erstellen(k.db, std::nullopt, jetzt);
    if (!text) return Werkzeugausgang::fehler(std::move(text.error()));
    return Werkzeugausgang::wert(
        {{"source", "native_action_journal"}, {"text", std::move(*text)}, {"timezone", "UTC"}});
}

// A skill is read against the catalogue of tools present now, from which its available and missing
// tools are told. Connection tools are appended when their delegate is set; if that delegate
// fails, the whole call fails, as a shorter catalogue would report existing tools as missing.
Werkzeugausgang skill(Verteilerkontext& k, const json& a) {
    json katalog = werkzeugkatalog(werkzeugregister());
    if (k.delegaten.anbindungen_definitionen) {
        auto weitere = k.delegaten.anbindungen_definitionen(k.betrieb.datenordner);
        if (!weitere) return Werkzeugausgang::fehler(std::move(weitere.error()));
        for (auto& d : *weitere) katalog.push_back(std::move(d));
    }
    return aus(skill_lesen(text_oder_leer(a, "id"), katalog));
}

// A new task is looked for first: the same source message or the same title in the account.
std::optional<Werkzeugausgang> doppelte_aufgabe(Verteilerkontext& k, const json& a) {
    auto store = leser_sperren(k.betrieb);
    if (!store) return Werkzeugausgang::fehler(std::move(store.error()));
    // The search stays within one account, so the same title under account "b" does not collide
    // with a task in "a".
    const auto konto = aufgabenkonto_bestimmen(a, **store);
    if (!konto) return Werkzeugausgang::ohne_art("Kein Konto gewählt.");
    auto id = aufgabe_doppelt_finden(**store, *konto, text_oder_leer(a, "quelle"),
                                     text_oder_leer(a, "titel"));
    // Two layers: the outer one is a failed search, the inner one an empty result. A hit is
    // answered as a value, not as an error, and carries the existing task's id.
    if (!id) return Werkzeugausgang::fehler(std::move(id.error()));
    if (!*id) return std::nullopt;
    return Werkzeugausgang::wert({{"bereitsVorhanden", true},
                                  {"hinweis", "Keine doppelte Aufgabe angelegt."},
                                  {"kennung", std::move(**id)}});
}

// The co-worker's calls of the core executor: a provider-bound tool on the core tried once, the
// others on the reader; the executor raises the stamp after a writing tool.
Werkzeugausgang kernwerkzeug(Verteilerkontext& k, std::string_view name, const json& a,
                             std::int64_t jetzt) {
    // There is no default label: a new value without a case would run on to the reader road below
    // the switch.
    switch (wr::werkzeug_zustaendigkeit(name)) {
        case wr::Zustaendigkeit::KernAsynchron: {
            // `kern` stays in scope until the return, so the executor runs with the core held and
            // works on the core's own store, not on the reader.
            auto kern = kern_versuchen(k.betrieb);
            if (!kern) return Werkzeugausgang::kern_besetzt();
            auto& api = (*kern)->api;
            auto r = wr::werkzeugruf_ausfuehren(k.betrieb, app::Aufrufer{k.laufzeit, nullptr, &api},
                                                api.haupt.speicher, name, a, jetzt);
            // The conversion keeps the kind of the failure: a missing table behind
            // `aufgaben.liste` arrives as `Fehlerart::speicher`.
            if (!r) return Werkzeugausgang::fehler(als_mitarbeiterfehler(r.error()));
            return Werkzeugausgang::wert(std::move(*r));
        }
        case wr::Zustaendigkeit::Huelle:
            return Werkzeugausgang::ohne_art(std::string(kNochNichtVerfuegbar));
        case wr::Zustaendigkeit::KernSynchron:
            break;
    }
    auto store = leser_sperren(k.betrieb);
    if (!store) return Werkzeugausgang::fehler(std::move(store.error()));
    // This caller carries the locked reader instead of the core's `api`, so reading tools still
    // answer while another thread holds the core.
    auto r = wr::werkzeugruf_ausfuehren(k.betrieb, app::Aufrufer{k.laufzeit, &**store}, **store,
                                        name, a, jetzt);
    if (!r) return Werkzeugausgang::fehler(als_mitarbeiterfehler(r.error()));
    return Werkzeugausgang::wert(std::move(*r));
}

// A removal names its entry by a non-empty id; the account, when given, must not be empty.
Werkzeugausgang entfernen(Verteilerkontext& k, std::string_view name, const json& a,
                          std::int64_t jetzt) {
    const auto kennung = nichtleere_zeichenkette(a, "kennung");
    if (!kennung) return Werkzeugausgang::ohne_art("Die Kennung fehlt.");
    // The arguments are built afresh, so other fields never reach the executor, and an empty
    // `konto` is dropped rather than refused: {"kennung":"k1","konto":"","x":1} becomes
    // {"kennung":"k1"}.
    json argumente{{"kennung", *kennung}};
    if (auto konto = nichtleere_zeichenkette(a, "konto")) argumente["konto"] = std::move(*konto);
    return kernwerkzeug(k, name, argumente, jetzt);
}

}  // namespace

std::optional<std::string> aufgabenkonto_bestimmen(const json& a, store::Store& store) {
    if (auto konto = nichtleere_zeichenkette(a, "konto")) return konto;
    auto standard = app::hauptkonto_text(store);
    // A failed lookup ends as none, so the duplicate guard answers that no account is chosen and
    // does not pass on the store's error.
    if (!standard) return std::nullopt;
    return *standard;
}

namespace {

// A card whose road has no case below: `kartenweg` and these switches went apart.
constexpr std::string_view kOhneWeg = "Für dieses Werkzeug ist kein Weg hinterlegt.";

// The router's own handlers and the delegates of the co-worker's cards (`Verteilerweg::Eigen`).
Werkzeugausgang eigener_weg(Verteilerkontext& k, std::string_view name, const json& a,
                            std::int64_t jetzt) {
    const auto& d = k.delegaten;
    const auto* karte = mitarbeiterkarte_finden(name);
    // A name without a card is treated like `Weg::Keiner` and ends in the default branch.
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Tokenverbrauch:
            return aus(tokenverbrauch_auswerten(k.db, k.betrieb, a, jetzt));
        case Weg::Arbeitsbereich:
            return delegieren(d.arbeitsbereich, k, name, a);
        case Weg::Office:
            return delegieren(d.office, k, name, a);
        case Weg::Bueodokumente:
            return aus(
                office_dokumente_werkzeug_ausfuehren(k.db.verbindung, k.db.gespraech, name, a));
        case Weg::Thema: {
            // The reader is locked before the delegate is looked at, so a reader failure is
            // reported ahead of the not-yet message. The lock lasts through the delegate's call,
            // which works on this very store.
            auto store = leser_sperren(k.betrieb);
            if (!store) return Werkzeugausgang::fehler(std::move(store.error()));
            if (!d.thema_anlegen)
                return Werkzeugausgang::ohne_art(std::string(kNochNichtVerfuegbar));
            return aus(d.thema_anlegen(k, **store, a, jetzt));
        }
        case Weg::Skillliste:
            return Werkzeugausgang::wert(skills_auflisten());
        case Weg::Journal:
            return journal(k, jetzt);
        case Weg::Skill:
            return skill(k, a);
        default:
            return Werkzeugausgang::ohne_art(std::string(kOhneWeg));
    }
}

// The same for the handlers the router asks after the account's abilities
// (`Verteilerweg::Spaeter`).
Werkzeugausgang spaeter_weg(Verteilerkontext& k, std::string_view name, const json& a) {
    const auto& d = k.delegaten;
    const auto* karte = mitarbeiterkarte_finden(name);
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Internetsuche:
            // The connection to the model is handed over as a callback, not as a value, so a
            // failure to get it surfaces inside the search. It captures `k` by reference and must
            // not outlive this call.
            return aus(internetsuche_ausfuehren(
                k.db.gespraech, k.betrieb,
                [&k] { return kontext::als_ergebnis(app::ki_verbindung_holen(k.betrieb)); }, a,
                k.stopp));
        case Weg::Webseite: {
            const json* url = feld(a, "url");
            // Only the type is checked here: 5 is refused, while "" goes on to `webseite_lesen`.
            // The check also guards the `get_ref` below.
            if (url == nullptr || !url->is_string())
                return Werkzeugausgang::ohne_art("Webadresse fehlt.");
            if (k.laufzeit == nullptr)
                return Werkzeugausgang::ohne_art(std::string(kNochNichtVerfuegbar));
            return aus(kontext::als_ergebnis(
                app::webseite_lesen(url->get_ref<const std::string&>(), *k.laufzeit)));
        }
        case Weg::Anbindungsliste:
            return delegieren(d.anbindungen_liste, k, name, a);
        case Weg::AnhangLesen:
            return aus(mailanhang_lesen(k, a));
        case Weg::AnhangSpeichern:
            return aus(mailanhang_speichern(k, a));
        // Five cards share one handler, which tells them apart by the name passed along.
        case Weg::Dokumentliste:
        case Weg::Dokumentlesen:
        case Weg::Dokumentauswertung:
        case Weg::Dokumentanhang:
        case Weg::Dokumenterstellung:
            return aus(dokumentwerkzeug_ausfuehren(k, name, a));
        case Weg::Dateien:
            return aus(dateiwerkzeug_ausfuehren(k.db, k.betrieb.datenordner, name, a));
        default:
            return Werkzeugausgang::ohne_art(std::string(kOhneWeg));
    }
}

}  // namespace

// None is no error: `verteilerweg` then goes on to the later tests. Without a default label, a
// compiler with switch warnings enabled points to a `Weg` that was left out; a value moved between
// groups also needs its case moved between `eigener_weg` and `spaeter_weg`.
std::optional<Verteilerweg> kartenweg(Weg weg) {
    switch (weg) {
        case Weg::Computerstatus:
            return Verteilerweg::Computer;
        case Weg::Tokenverbrauch:
        case Weg::Arbeitsbereich:
        case Weg::Office:
        case Weg::Bueodokumente:
        case Weg::Thema:
        case Weg::Skillliste:
        case Weg::Journal:
        case Weg::Skill:
            return Verteilerweg::Eigen;
        case Weg::Desktop:
            return Verteilerweg::Desktop;
        case Weg::Internetsuche:
        case Weg::Webseite:
        case Weg::Anbindungsliste:
        case Weg::AnhangLesen:
        case Weg::AnhangSpeichern:
        case Weg::Dokumentliste:
        case Weg::Dokumentlesen:
        case Weg::Dokumentauswertung:
        case Weg::Dokumentanhang:
        case Weg::Dokumenterstellung:
        case Weg::Dateien:
            return Verteilerweg::Spaeter;
        // The run's own bodies (`eigene_werkzeuge`) and a card without a road.
        case Weg::Keiner:
        case Weg::Stand:
        case Weg::Einstellen:
        case Weg::Merken:
        case Weg::RegelMerken:
        case Weg::Aendern:
        case Weg::Vergessen:
        case Weg::GedaechtnisAkte:
        case Weg::GedaechtnisSuchen:
        case Weg::GedaechtnisLesen:
        case Weg::Aufbewahrung:
        case Weg::GedaechtnisPruefen:
        case Weg::Verdichten:
        case Weg::Ablaufliste:
        case Weg::Ablaufplan:
        case Weg::Ablaufschritt:
        case Weg::Briefing:
        case Weg::BriefingEinstellen:
        case Weg::WiedervorlagenListe:
        case Weg::WiedervorlagenSpeichern:
        case Weg::RueckfragenListe:
        case Weg::RueckfragenEinstellen:
        case Weg::Protokollexport:
        case Weg::Speicherauswahl:
            return std::nullopt;
    }
    return std::nullopt;
}

// The first match wins, so the order of the tests is part of the rule. Of the results of
// `kartenweg`, just `Eigen` and `Spaeter` decide here; computer and desktop tools are recognised
// by the shell's definitions or the card's section.
Verteilerweg verteilerweg(const Werkzeugdelegaten& d, std::string_view name) {
    // The computer tools are the shell's definitions; their status card answers for them all.
    if (ist_computer_werkzeug(d, name)) return Verteilerweg::Computer;
    const auto* karte = mitarbeiterkarte_finden(name);
    const auto weg = karte ? kartenweg(karte->weg) : std::nullopt;
    if (weg == Verteilerweg::Eigen) return Verteilerweg::Eigen;
    if ((karte && karte->abschnitt == Werkzeugabschnitt::Desktop) || ist_desktop_werkzeug(d, name))
        return Verteilerweg::Desktop;
    const auto* kern = wr::kern_werkzeugdefinition_finden(name);
    // A quarantine name without a card still reaches the relay's delegate, which refuses it.
    if (kern ? kern->quarantaene != app::Quarantaeneaktion::Keine
             : name.starts_with("quarantaene."))
        return Verteilerweg::Quarantaene;
    if (ist_anbindung_werkzeugname(name)) return Verteilerweg::Anbindung;
    if (kern && kern->mailschreiben != wr::Mailschreiben::Keine) return Verteilerweg::Kelmail;
    if (weg == Verteilerweg::Spaeter) return Verteilerweg::Spaeter;
    // What is left falls to `Kern`, including a name that has no card at all.
    switch (kern ? kern->pimeintrag : wr::Pimeintrag::Keiner) {
        case wr::Pimeintrag::AufgabeSpeichern:
            return Verteilerweg::Aufgabe;
        case wr::Pimeintrag::NotizEntfernen:
        case wr::Pimeintrag::AufgabeEntfernen:
        case wr::Pimeintrag::KontaktEntfernen:
            return Verteilerweg::Entfernen;
        default:
            return Verteilerweg::Kern;
    }
}

Werkzeugausgang werkzeugruf_verteilen(Verteilerkontext& k, std::string_view name, const json& a) {
    const auto& d = k.delegaten;
    const auto weg = verteilerweg(d, name);
    // The clock is read once, so the steps that take `jetzt` share the same moment.
    const auto jetzt = core::jetzt_ms();
    // Every road that may reach the provider first asks after the account's abilities.
    if (weg != Verteilerweg::Computer && weg != Verteilerweg::Eigen &&
        wr::werkzeug_aendert_konto(name)) {
        // The core is held just for this block. Were it still held at the switch below, a tool
        // bound to the core would find it taken by its own call. The core may thus be tried twice,
        // and a call that passes here can still answer busy later. Since this comes first, a held
        // core is reported before a missing id.
        auto kern = kern_versuchen(k.betrieb);
        if (!kern) return Werkzeugausgang::kern_besetzt();
        if (auto nein = app::konto_faehigkeit_pruefen((*kern)->api, name, a))
            return Werkzeugausgang::ohne_art(std::move(nein->modell));
    }
    switch (weg) {
        case Verteilerweg::Computer:
            // The arguments are not looked at on this road: the status card reports the session,
            // and other computer tools get the resting message.
            if (hat_weg(name, Weg::Computerstatus))
                return Werkzeugausgang::wert(pc_sitzung_status(true, k.db.gespraech));
            return Werkzeugausgang::ohne_art(std::string(kPcSitzungenRuhen));
        case Verteilerweg::Eigen:
            return eigener_weg(k, name, a, jetzt);
        case Verteilerweg::Desktop:
            return delegieren(d.desktop, k, name, a);
        case Verteilerweg::Quarantaene:
            return delegieren(d.quarantaene, k, name, a);
        case Verteilerweg::Anbindung:
            return delegieren(d.anbindung, k, name, a);
        case Verteilerweg::Kelmail: {
            // This delegate returns a finished outcome, so it bypasses `aus`; when set, it
            // replaces the prepared-mail executor entirely.
            if (d.mailwerkzeug) return d.mailwerkzeug(k, name, a);
            Mailauftrag auftrag{k.db};
            return vorbereitete_mail_ausfuehren(auftrag, k.betrieb, app::Aufrufer{k.laufzeit}, name,
                                                a);
        }
        case Verteilerweg::Spaeter:
            return spaeter_weg(k, name, a);
        case Verteilerweg::Aufgabe:
            // A non-empty id marks a change to a known task and skips the guard; otherwise saving
            // "neu-1" under its unchanged title would be answered as a duplicate of itself. An id
            // of "" or 5 counts as a new task.
            if (!nichtleere_zeichenkette(a, "kennung"))
                if (auto doppelt = doppelte_aufgabe(k, a)) return std::move(*doppelt);
            return kernwerkzeug(k, name, a, jetzt);
        case Verteilerweg::Entfernen:
            return entfernen(k, name, a, jetzt);
        case Verteilerweg::Kern:
            break;
    }
    return kernwerkzeug(k, name, a, jetzt);
}

}  // namespace kelvo::mitarbeiter
