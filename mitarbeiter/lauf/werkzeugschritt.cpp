/*
 * Carries one tool call of the model from its raw argument text to a result the next model step
 * can read. werkzeugruf runs an ordered chain of guards that may rewrite the arguments or end the
 * call; what passes reaches vorbereiten_und_ausfuehren, which either stores an action for approval
 * or hands over to sofort_ausfuehren. The steps share inhalt_, the job's content with its counters
 * and a pending call, as well as the dialog and the action journal in the database. A write that
 * runs at once is journalled as running before the tool is called and gets its outcome afterwards,
 * so the order of the database writes matters. A busy core defers the decision instead of
 * answering the model.
 */
#include "mitarbeiter/lauf/lauf.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "app/arbeitsplatz/faehigkeitspruefung.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/dokumente/auswertung.hpp"
#include "mitarbeiter/dokumente/dokumentwerkzeuge.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/lauf/antwortpruefung.hpp"
#include "mitarbeiter/lauf/arbeitshilfen.hpp"
#include "mitarbeiter/lauf/automatik.hpp"
#include "mitarbeiter/lauf/schrittpruefung.hpp"
#include "mitarbeiter/lauf/vorgabenvorschau.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/mail/pruefung.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/umgebung/kernsperre.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/serverstand.hpp"
#include "mitarbeiter/vorschau/vorbereitung.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/nachschlagen.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kStandingOrderFehlt =
    "Für selbständige Änderungen fehlt noch ein dauerhafter Arbeitsauftrag im Gedächtnis.";
constexpr std::string_view kAbgewiesenBerichten =
    "Nicht ausgeführt. Dem Nutzer so berichten; nicht als erledigt oder unterwegs darstellen.";
constexpr std::string_view kAufgabeOhneQuelle =
    "Eine Aufgabe aus einer Mail braucht deren Konto und Quellenkennung. Es wurde keine Aufgabe "
    "angelegt.";

// Tools a background job may not call: they need a direct request.
bool nur_im_chat(const Werkzeugregister& r, std::string_view name) {
    // The checks run from general to particular and the first hit decides; a name none of them
    // knows is allowed in the background as far as this function goes.
    if (app::werkzeugruf::verwaltungswerkzeug_ohne_abruf(name)) return true;
    if (arbeitsplatz_werkzeugdefinition_finden(r, name)) return true;
    if (name.starts_with("quarantaene.")) return true;
    // For a core tool its own flag is final, even if a co-worker card with the same name exists.
    if (const auto* kern = app::werkzeugruf::kern_werkzeugdefinition_finden(name))
        return kern->mitarbeiter_nur_im_chat;
    const auto* karte = mitarbeiterkarte_finden(name);
    return karte && karte->nur_im_chat;
}

// The kind under which a new entry's id is remembered as seen, so that its event is no job.
std::optional<std::string_view> gesehen_art(app::werkzeugruf::Pimeintrag e) {
    switch (e) {
        case app::werkzeugruf::Pimeintrag::TerminAnlegen:
            return "termin";
        case app::werkzeugruf::Pimeintrag::NotizSpeichern:
            return "notiz";
        case app::werkzeugruf::Pimeintrag::AufgabeSpeichern:
            return "aufgabe";
        // For other entries nothing is remembered as seen after the write in sofort_ausfuehren.
        default:
            return std::nullopt;
    }
}

namespace j = core::json;

// An event a job was started for, as stored in its content; what is not a text reads as missing.
struct Jobereignis {
    std::optional<std::string> art;
    std::optional<std::string> kennung;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return j::record("Jobereignis", j::field("art", &Jobereignis::art),
                         j::field("kennung", &Jobereignis::kennung),
                         j::field("konto", &Jobereignis::konto))
            .lenient();
    }
};
struct Jobereignisse {
    // Empty when the job's content has no such list; the mail checks below then find no mail event
    // and ask for no source.
    std::vector<Jobereignis> ereignisse;
    static constexpr auto json_fields() {
        return j::record("Jobereignisse", j::field("ereignisse", &Jobereignisse::ereignisse))
            .lenient();
    }
};
// The mail and account a task or a new entry names.
struct Eintragsquelle {
    // An absent or empty value is treated as a new entry when a task is saved.
    std::optional<std::string> kennung;
    // Compared with the kennung of a mail event, not with its own field of the same name.
    std::optional<std::string> quelle;
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        return j::record("Eintragsquelle", j::field("kennung", &Eintragsquelle::kennung),
                         j::field("quelle", &Eintragsquelle::quelle),
                         j::field("konto", &Eintragsquelle::konto))
            .lenient();
    }
};

// An event without a readable art is no mail event, since an empty optional differs from any text.
bool ist_mailereignis(const Jobereignis& x) { return x.art == "mail"; }

bool hat_mailereignis(const std::vector<Jobereignis>& ereignisse) {
    return std::ranges::any_of(ereignisse, ist_mailereignis);
}

bool mailereignis_passt(const std::vector<Jobereignis>& ereignisse, const Eintragsquelle& q) {
    // Both values are required, because two empty optionals compare equal and a call without a
    // source would otherwise match an event that lacks the same fields.
    if (!q.quelle || !q.konto) return false;
    // One event has to match in both fields. With events ("m1", "buero") and ("m2", "privat"), a
    // call naming "m1" and "privat" does not fit, although each value occurs.
    return std::ranges::any_of(ereignisse, [&](const Jobereignis& x) {
        return ist_mailereignis(x) && x.kennung == q.quelle && x.konto == q.konto;
    });
}

}  // namespace

// Gives a refusal back to the model without raising a correction counter, so these refusals do not
// add up to the limit of three. An empty nutzertext leaves only the model's text in the journal.
Ergebnis<void> Lauf::ohne_zaehler_abweisen(const std::string& name, const json& argumente,
                                           std::string_view text, std::string_view nutzertext) {
    json ergebnis = {{"fehler", text}, {"ausgefuehrt", false}};
    // The core's refusal of a change is a step of the job's journal: the final answer must say
    // it did not run.
    if (!werkzeug_ist_lesend(r_, name, anbindung_lesend_pruefer(anbindungen()))) {
        ergebnis["failureKind"] = "validation";
        // The entry is inserted first because its id is needed to attach the refusal to it in the
        // second write.
        auto id = aktion_einfuegen(db_, arbeit_, name, argumente, "failed", jetzt());
        if (!id) return std::unexpected(id.error());
        // The journal's line gives the user's text; the model reads its own.
        json gespeichert = ergebnis;
        if (!nutzertext.empty()) gespeichert["nutzerfehler"] = nutzertext;
        if (auto r = aktion_status_setzen(db_, *id, "failed", gespeichert); !r) return r;
        // Added after the journal copy was made, so this instruction reaches the model but not the
        // journal.
        ergebnis["hinweis"] = kAbgewiesenBerichten;
    }
    // The dialog grows only after the journal writes succeeded. It holds pairs, the call first and
    // its result right after.
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"ergebnis", std::move(ergebnis)}});
    return naechster_schritt();
}

Ergebnis<void> Lauf::wache_abweisen(const std::string& name, const json& argumente,
                                    const std::string& text) {
    // The count is shared by all guards that refuse this way, whatever the tool, until a result
    // without an error clears it in sofort_ausfuehren.
    const auto n = zaehler(inhalt_, "validationCorrections") + 1;
    inhalt_["validationCorrections"] = n;
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back(
        {{"ergebnis", {{"fehler", text}, {"ausgefuehrt", false}, {"hint", kWachenHinweis}}}});
    // The first and second refusal (n = 1 and 2) lead to another model step; the third (n = 3)
    // falls through to the error.
    if (n < 3) return naechster_schritt();
    // Queued before the error is returned; if queuing itself fails, that failure is reported
    // instead.
    if (auto r = einreihen(); !r) return r;
    return std::unexpected(Mitarbeiterfehler(Fehlerart::werkzeugdaten,
                                             "Die Werkzeugangaben konnten nach drei "
                                             "Korrekturversuchen nicht aufgelöst werden: " +
                                                 text + " Diese Aufrufe wurden nicht ausgeführt."));
}

// Ends the job with a question to the user rather than with another model step. The refused call
// is noted in the dialog with the question as its error text.
Ergebnis<void> Lauf::postfach_erfragen(const std::string& name, const json& argumente) {
    std::string an;
    // Joins the recipients with commas and skips entries that are not texts; the result stays
    // empty when there is no list.
    if (const auto* liste = core::json::feld(argumente, "an"); liste && liste->is_array())
        for (const auto& e : *liste)
            if (e.is_string()) an += (an.empty() ? "" : ", ") + e.get<std::string>();
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    // Only a tool that sends mail is asked about with its recipients; every other tool, also one
    // without a core definition, gets the neutral question.
    const bool senden = karte && karte->mailschreiben == app::werkzeugruf::Mailschreiben::Senden;
    const std::string frage =
        senden ? "Von welchem Postfach soll die Mail" + (an.empty() ? std::string() : " an " + an) +
                     " gehen? Nenne mir bitte das Postfach, dann bereite ich sie vor."
               : "In welchem Postfach soll ich das tun? Nenne mir bitte das Postfach, dann "
                 "bereite ich es vor.";
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"ergebnis", {{"ausgefuehrt", false}, {"fehler", frage}}}});
    // The question is saved before the job is marked as done, so a failed save does not leave a
    // finished job without its question.
    if (auto r = assistentennachricht_speichern(db_, arbeit_, frage, jetzt()); !r) return r;
    if (auto r = arbeit_status_setzen(db_, arbeit_, "erledigt"); !r) return r;
    return status(kBereit);
}

namespace {

using W = Wachabweisung;
// These lists state how each guard may end a call. werkzeugruf does not consult them, only
// wachenfolge hands them out, so a guard that gains a new way of refusing needs its list changed
// by hand.
constexpr W kFehler[] = {W::Fehler};
constexpr W kWache[] = {W::Wache};
constexpr W kFrueher[] = {W::Fehler, W::Frueher};
constexpr W kKalender[] = {W::Kalender};
constexpr W kInternet[] = {W::Fehler, W::OhneZaehler, W::Warten};
constexpr W kAutomatik[] = {W::Fehler, W::Abbruch, W::OhneZaehler};
// Matches the four exits of kontofaehigkeit_pruefen: an error, a deferral while the core is busy,
// the question for the mailbox and an uncounted refusal.
constexpr W kKonto[] = {W::Fehler, W::Aufschub, W::Postfach, W::OhneZaehler};
constexpr W kVorbereitung[] = {W::Vorbereitung};
constexpr W kOhneZaehler[] = {W::OhneZaehler};
constexpr W kSchleife[] = {W::Fehler, W::Schleife};

}  // namespace

// The table order is the order of execution. Reading the arguments has to stay first and the
// object check second, because the later guards look up fields. The static array keeps the
// returned span valid.
std::span<const Lauf::Werkzeugwache> Lauf::werkzeugwachen() {
    // A repeat gets its earlier outcome before anything is prepared again (its first run may have
    // changed what a second preparation looks for); a broken address goes back to the model
    // before any card shows it; the main account is filled in only once every refusal is past.
    static constexpr Werkzeugwache wachen[] = {
        {"argumente_lesen", kFehler, &Lauf::argumente_lesen},
        {"werkzeug_erlaubt", kFehler, &Lauf::werkzeug_erlaubt},
        {"schema", kWache, &Lauf::schema_pruefen},
        {"wiederholung", kFrueher, &Lauf::wiederholung_pruefen},
        {"empfaenger", kWache, &Lauf::empfaenger_pruefen},
        {"kalenderzeitraum", kKalender, &Lauf::kalenderzeitraum_pruefen},
        {"vorpruefung", kWache, &Lauf::vorpruefen},
        {"internetzugriff", kInternet, &Lauf::internetzugriff},
        {"automatik", kAutomatik, &Lauf::automatik_pruefen},
        {"kontofaehigkeit", kKonto, &Lauf::kontofaehigkeit_pruefen},
        {"mailbezug", kVorbereitung, &Lauf::mailbezug},
        {"computer", kVorbereitung, &Lauf::computer_vorbereiten},
        {"hauptkonto", kFehler, &Lauf::hauptkonto},
        {"kalenderpostfach", kOhneZaehler, &Lauf::kalenderpostfach},
        {"lesewiederholung", kSchleife, &Lauf::lesewiederholung},
    };
    return wachen;
}

// Built from the same table that werkzeugruf runs through, so the reported order cannot drift from
// the real one.
std::vector<Wachenzeile> Lauf::wachenfolge() {
    std::vector<Wachenzeile> folge;
    for (const auto& w : werkzeugwachen()) folge.push_back({w.name, w.abweisungen});
    return folge;
}

// A guard returns an empty optional to let the call pass. Any value ends it, even a success: a
// refusal that was handed to the model is a successful outcome of this step, yet the tool must not
// run.
Ergebnis<void> Lauf::werkzeugruf(const Entscheidung& e) {
    // The arguments start as null and are filled by the first guard; all guards work on this one
    // object, so an account filled in late still reaches the execution.
    Aufruf a{.e = e, .name = e.werkzeug, .argumente = json()};
    for (const auto& w : werkzeugwachen())
        if (auto halt = (this->*w.pruefen)(a)) return std::move(*halt);
    return vorbereiten_und_ausfuehren(e, std::move(a.argumente));
}

// Text that is not valid JSON ends the step with an error; it is neither counted nor written into
// the dialog here.
Lauf::Wache Lauf::argumente_lesen(Aufruf& a) {
    auto gelesen = json_lesen(a.e.argumente);
    if (!gelesen)
        return std::unexpected(Mitarbeiterfehler(argumentfehler_text(gelesen.error().text)));
    a.argumente = std::move(*gelesen);
    return std::nullopt;
}

Lauf::Wache Lauf::werkzeug_erlaubt(Aufruf& a) {
    // Connection tools are accepted by the form of their name as well as through the registry.
    // Arguments that are valid JSON but no object, such as a list, are refused here.
    if (a.argumente.is_object() &&
        (ist_bekanntes_werkzeug(r_, a.name) || ist_anbindung_werkzeugname(a.name)))
        return std::nullopt;
    return std::unexpected(
        Mitarbeiterfehler("Werkzeug nicht erlaubt oder ungültige Argumente: " + a.name));
}

Lauf::Wache Lauf::schema_pruefen(Aufruf& a) {
    // A mismatch with the tool's definition is a counted refusal, so the model can correct its
    // call.
    if (auto f = werkzeugargumente_nach_definition_pruefen(r_, a.name, a.argumente,
                                                           u_.datenordner(), u_.modell))
        return wache_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::wiederholung_pruefen(Aufruf& a) {
    const auto* karte = mitarbeiterkarte_finden(a.name);
    // Reads and tools marked as repeatable may run again with the same arguments, so they skip the
    // search for an earlier call.
    if ((karte && karte->wiederholbar) ||
        werkzeug_ist_lesend(r_, a.name, anbindung_lesend_pruefer(anbindungen())))
        return std::nullopt;
    // Compares the arguments before the later guards and the preparation rewrite them; doppelt
    // repeats the check on the prepared form.
    auto frueher = gleichen_modellaufruf_pruefen(db_, arbeit_, a.name, a.argumente);
    if (!frueher) return std::unexpected(Mitarbeiterfehler(frueher.error()));
    // Three outcomes are told apart: a failed lookup, no earlier call, and an earlier outcome that
    // is handed back instead of running the tool again.
    if (*frueher) return frueheres_ergebnis(a.name, a.argumente, **frueher);
    return std::nullopt;
}

Lauf::Wache Lauf::empfaenger_pruefen(Aufruf& a) {
    if (auto f = app::werkzeugruf::empfaenger_pruefen(a.name, a.argumente); !f)
        return wache_abweisen(a.name, a.argumente, f.error());
    return std::nullopt;
}

// The definition asks for the local bounds; the tool reads them as instants.
Lauf::Wache Lauf::kalenderzeitraum_pruefen(Aufruf& a) {
    // The zone comes from the briefing settings held at this point; they are reloaded only later,
    // in vorbereiten_und_ausfuehren. A refusal has its own counter.
    if (auto r = kalenderabfrage_zeitraum(a.name, a.argumente, einstellungen_.briefing.zeitzone);
        !r)
        return kalenderabfrage_abweisen(a.name, a.argumente, r.error().text);
    return std::nullopt;
}

Lauf::Wache Lauf::vorpruefen(Aufruf& a) {
    // set is null when the job holds no full access, so the check has to cope with both cases.
    if (auto f = werkzeugruf_vorpruefen(Vorpruefung{.name = a.name,
                                                    .db = db_,
                                                    .argumente = a.argumente,
                                                    .set = vollzugriff_ ? &*vollzugriff_ : nullptr,
                                                    .art = art_,
                                                    .proaktiv = einstellungen_.proaktiv,
                                                    .betrieb = u_.betrieb,
                                                    .jetzt = jetzt()}))
        return wache_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::internetzugriff(Aufruf& a) {
    if (!ist_internetwerkzeug(anbindungen(), a.name)) return std::nullopt;
    // Unusable arguments are an error of the step, whereas a denied access further down goes back
    // to the model as an uncounted refusal.
    if (auto f = internet_argumente_pruefen(a.name, a.argumente))
        return std::unexpected(Mitarbeiterfehler(*f));
    // A clock value below zero is raised to 0 before it is passed on.
    auto zugriff = internetzugriff_pruefen(db_, arbeit_, art_, inhalt_, a.e, a.argumente,
                                           internet_dienstbezeichnung(anbindungen(), a.name),
                                           std::max<std::int64_t>(jetzt(), 0));
    if (!zugriff) return ohne_zaehler_abweisen(a.name, a.argumente, zugriff.error());
    // Asked: the job waits for the user's answer; nothing more is written.
    if (*zugriff == Internetzugriff::gefragt) return Ergebnis<void>{};
    return std::nullopt;
}

Lauf::Wache Lauf::automatik_pruefen(Aufruf& a) {
    if (chat()) return std::nullopt;
    // Read anew for each call instead of trusting the copy in vollzugriff_, so a change made while
    // the job runs takes effect on its next tool call.
    auto neu = ki_zugriff_laden(*u_.betrieb);
    if (!neu) return std::unexpected(Mitarbeiterfehler(neu.error()));
    // If the access settings differ from those the job holds, the job is cancelled rather than
    // continued under other permissions. Without held settings there is nothing to compare and the
    // fresh ones alone decide below.
    if (vollzugriff_ && *neu != *vollzugriff_)
        return arbeit_status_setzen(db_, arbeit_, "abgebrochen");
    if (auto f = automatik_zugriff_pruefen(a.name, a.argumente, *neu))
        return ohne_zaehler_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::kontofaehigkeit_pruefen(Aufruf& a) {
    // Tools that change no account pass at once, and so does every tool when there is no core.
    if (!app::werkzeugruf::werkzeug_aendert_konto(a.name) || !u_.kern()) return std::nullopt;
    std::optional<app::Kontoabweisung> f;
    if (u_.betrieb->anhaenge) {
        // Off the core: a first sync's transactions would hold the card back.
        auto ohne_kern = app::konto_faehigkeit_pruefen(*u_.betrieb, a.name, a.argumente);
        if (!ohne_kern) return std::unexpected(Mitarbeiterfehler(std::move(ohne_kern.error())));
        f = std::move(*ohne_kern);
    } else {
        // The outer optional tells whether the wait ended in time, the inner one whether the lock
        // is usable. Still busy means trying again after 1,500 milliseconds; an unusable lock is
        // an error.
        auto versuch = kern_abwarten(*u_.kern());
        if (!versuch) return aufschieben(a.e, 1'500);
        if (!*versuch) return std::unexpected(Mitarbeiterfehler(std::string(kSperreVergiftet)));
        // The access lives only in this block, so the core is free again before a refusal is
        // journalled or a question is stored.
        f = app::konto_faehigkeit_pruefen((**versuch)->api, a.name, a.argumente);
    }
    if (!f) return std::nullopt;
    // Only the user can choose the mailbox: asked at once, not offered to the model again.
    if (f->nutzerwahl && chat()) return postfach_erfragen(a.name, a.argumente);
    // The check supplies two texts: the first goes to the model, the second into the journal for
    // the user.
    return ohne_zaehler_abweisen(a.name, a.argumente, f->modell, f->nutzer);
}

Lauf::Wache Lauf::mailbezug(Aufruf& a) {
    // The co-worker's mail tools are refused through their own route, because they have a separate
    // count and hint.
    if (auto f = mailbezug_pruefen(a.name, inhalt_, a.argumente))
        return ist_mitarbeitermail(a.name) ? mailvorbereitung_abweisen(a.name, a.argumente, *f)
                                           : vorbereitung_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::computer_vorbereiten(Aufruf& a) {
    // Gets the conversation along with the arguments and may change them before they reach the
    // execution.
    if (auto f = computer_aufruf_vorbereiten(a.name, a.argumente, db_.gespraech))
        return vorbereitung_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::hauptkonto(Aufruf& a) {
    std::optional<std::string> standard;
    {
        // The block limits the reader's lock to this one lookup; the account's text is moved out,
        // so nothing refers to the reader afterwards.
        auto mail = leser_sperren(*u_.betrieb);
        if (!mail) return std::unexpected(Mitarbeiterfehler(std::move(mail.error())));
        if (auto s = app::hauptkonto_text(**mail)) standard = std::move(*s);
    }
    // standard stays empty when no main account is found, and the call then goes on without a
    // default.
    hauptkonto_einsetzen(r_, a.name, a.argumente, standard);
    return std::nullopt;
}

Lauf::Wache Lauf::kalenderpostfach(Aufruf& a) {
    // Background jobs skip this check, which weighs the call against the text of the user's
    // request; a missing text counts as empty.
    if (!chat()) return std::nullopt;
    if (auto f = kalenderpostfach_pruefen(*u_.betrieb, a.name, a.argumente,
                                          inhalt_.value("text", std::string())))
        return ohne_zaehler_abweisen(a.name, a.argumente, *f);
    return std::nullopt;
}

Lauf::Wache Lauf::lesewiederholung(Aufruf& a) {
    // Compares with the calls noted in the dialog. Those carry the main account already filled in,
    // which is why this guard runs after hauptkonto.
    if (!ist_wiederholtes_lesen(dialog(), a.name, a.argumente)) return std::nullopt;
    if (auto stopp = schleifenschutz_vermerken(inhalt_, a.name)) {
        // The loop note lives in inhalt_ and is written explicitly, because the error return below
        // skips the next step.
        if (auto r = arbeitsinhalt_schreiben(db_, arbeit_, json_kompakt(inhalt_)); !r)
            return std::unexpected(Mitarbeiterfehler(r.error()));
        return std::unexpected(Mitarbeiterfehler(*stopp));
    }
    // The repeated read is not run and adds no entry to the dialog here; the model simply gets
    // another step.
    return naechster_schritt();
}

// A calendar read with unusable bounds goes back to the model; the third ends the job.
Ergebnis<void> Lauf::kalenderabfrage_abweisen(const std::string& name, const json& argumente,
                                              const std::string& text) {
    // Counted apart from validationCorrections, and a later successful call does not clear it in
    // sofort_ausfuehren. Refusals scattered over the whole job therefore add up.
    const auto n = zaehler(inhalt_, "calendarRequestCorrections") + 1;
    inhalt_["calendarRequestCorrections"] = n;
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"calendarRequestRejected", text}, {"ausgefuehrt", false}});
    if (n < 3) return naechster_schritt();
    if (auto r = einreihen(); !r) return r;
    return kontext::ohne_art(text);
}

// A refused preparation goes back to the model; the third ends the job.
Ergebnis<void> Lauf::vorbereitung_abweisen(const std::string& name, const json& argumente,
                                           const std::string& text) {
    (void)dialog();
    // The verdict is held back until the job is queued, so the note in inhalt_ goes along even
    // when this refusal ends the job.
    auto vermerkt = vorbereitung_abgewiesen_vermerken(inhalt_, name, argumente, text);
    if (auto r = einreihen(); !r) return r;
    return vermerkt;
}

// The same for the three mail tools, with their own count and hint.
Ergebnis<void> Lauf::mailvorbereitung_abweisen(const std::string& name, const json& argumente,
                                               const std::string& text) {
    (void)dialog();
    // An empty value means the model may try again; a filled one is the error that ends the job,
    // returned only after queuing.
    auto ende = mailvorbereitung_abgewiesen_vermerken(inhalt_, name, argumente, text);
    if (auto r = einreihen(); !r) return r;
    if (ende) return std::unexpected(std::move(*ende));
    return {};
}

Ergebnis<void> Lauf::vorbereiten_und_ausfuehren(const Entscheidung& e, json argumente) {
    const std::string& name = e.werkzeug;
    // Runs before the approval decision, because the preview of the server's state becomes part of
    // the arguments. The core is released at the end of this block, before any mail is prepared.
    if (braucht_serverstand(name) && u_.kern()) {
        auto versuch = kern_abwarten(*u_.kern());
        if (!versuch) return aufschieben(e, 1'500);
        if (!*versuch) return kontext::ohne_art(std::string(kSperreVergiftet));
        if (auto r = serverstand_vorschau_bauen((**versuch)->api, name, argumente); !r)
            return kontext::ohne_art(r.error());
    }
    if (ist_mitarbeitermail(name) && u_.kern()) {
        // A refusal or a deferral keeps the model's own call.
        const json modell = argumente;
        // The reply reference has to be in place first, since the mail is prepared from these
        // arguments.
        antwortbezug_ergaenzen(name, inhalt_, argumente);
        Mailauftrag auftrag{db_};
        // A text is a refusal for the model and KernBesetzt means the core was busy, which defers
        // the call by 15 seconds. In any other case argumente now holds the prepared mail.
        auto r = mitarbeitermail_vorbereiten(auftrag, *u_.betrieb, name, argumente);
        if (auto* t = std::get_if<std::string>(&r))
            return mailvorbereitung_abweisen(name, modell, *t);
        if (std::holds_alternative<KernBesetzt>(r)) return aufschieben(e, 15'000);
    }
    // Read again because the settings may have changed since the job began. A background job
    // pauses here if the user switched that work off; a chat goes on regardless.
    auto neu = mitarbeiter_einstellungen_laden(db_);
    if (!neu) return std::unexpected(neu.error());
    einstellungen_ = std::move(*neu);
    if (!chat() && !einstellungen_.aktiv) return arbeit_status_setzen(db_, arbeit_, "pausiert");
    if (!chat() && nur_im_chat(r_, name)) {
        // A copy of the dialog takes the refusal and is queued together with inhalt_; if the
        // refusal ends the job, the copy is dropped.
        json d = dialog();
        if (auto ende = nur_chat_ablehnen(inhalt_, d, name, argumente))
            return kontext::ohne_art(*ende);
        return naechsten_schritt_einreihen(db_, arbeit_, inhalt_, std::move(d));
    }
    const bool lesend = werkzeug_ist_lesend(r_, name, anbindung_lesend_pruefer(anbindungen()));
    // A background job may change things only if at least one stored entry is a "regel".
    // Remembering is exempt, so a job can keep a note without such a rule; reads are not held back
    // either.
    if (!chat() && !lesend && !hat_weg(name, Weg::Merken)) {
        auto wissen = regeln_und_erinnerungen_laden(db_);
        if (!wissen) return std::unexpected(wissen.error());
        bool regel = false;
        for (const auto& w : *wissen) regel = regel || w.value("art", json()) == "regel";
        if (!regel) return kontext::ohne_art(std::string(kStandingOrderFehlt));
    }
    if (kernpimeintrag(name) == app::werkzeugruf::Pimeintrag::AufgabeSpeichern) {
        const auto q = angaben_lesen<Eintragsquelle>(argumente);
        if (!q.kennung || q.kennung->empty()) {
            // A new task cannot start out as completed, whatever the model sent.
            argumente["erledigt"] = false;
            if (art_ == "ereignis") {
                // Asked only of jobs started by an event. If a mail is among the events, the new
                // task has to name that mail and its account; without a mail event no source is
                // required.
                const auto ereignisse = angaben_lesen<Jobereignisse>(inhalt_).ereignisse;
                if (hat_mailereignis(ereignisse) && !mailereignis_passt(ereignisse, q))
                    return kontext::ohne_art(std::string(kAufgabeOhneQuelle));
            }
        }
    }
    const auto* karte = mitarbeiterkarte_finden(name);
    // Only writes that are not marked as repeatable are protected against running twice.
    const bool waechter = !lesend && !(karte && karte->wiederholbar);
    // Captures the arguments by reference, so the second call further down compares them with the
    // finished preview inside.
    const auto doppelt = [&]() -> Ergebnis<std::optional<json>> {
        if (!waechter) return std::optional<json>{};
        return doppelten_aufruf_pruefen(db_, arbeit_, name, argumente);
    };
    auto frueher = doppelt();
    if (!frueher) return std::unexpected(frueher.error());
    if (*frueher) return frueheres_ergebnis(name, argumente, **frueher);
    const bool vorgabe = vorgabe_braucht_freigabe(name, argumente, art_, inhalt_);
    const bool einstellung = einstellung_braucht_quelle(name, art_, inhalt_);
    // Any one reason is enough. A connection tool needs approval exactly when it writes; for other
    // tools the registry decides by name and arguments.
    const bool freigabe =
        vorgabe || einstellung ||
        (ist_anbindung_werkzeugname(name) ? !lesend
                                          : werkzeug_braucht_freigabe(r_, name, argumente));
    if (freigabe) {
        // Stored actions carry their previews: the guard compares prepared arguments.
        std::expected<void, std::string> vorbereitet;
        // If both reasons apply, the card for Kel's own orders is used, which already includes the
        // source row.
        if (vorgabe) {
            vorbereitet = vorgabenvorschau_vorbereiten(db_, name, argumente,
                                                       vorgabe_quelle(art_, arbeit_, inhalt_));
        } else {
            // The reader stays locked until the end of this branch, so it is held while the card
            // is built and the source row is added.
            auto mail = leser_sperren(*u_.betrieb);
            if (!mail) return std::unexpected(std::move(mail.error()));
            vorbereitet = aktion_vorschau_vorbereiten(**mail, name, argumente);
            // Only a finished card is extended; after a failed preview the source row would belong
            // to a call that is refused anyway.
            if (vorbereitet && einstellung)
                einstellungsvorschau_mit_quelle(name, argumente,
                                                vorgabe_quelle(art_, arbeit_, inhalt_));
        }
        // A file plan's approval is bound to one batch of its current state.
        if (vorbereitet && hat_weg(name, Weg::Dateien))
            if (auto f = dateiplan_freigabe_vorbereiten(db_, name, argumente); !f)
                vorbereitet = std::unexpected(f.error().text);
        // All kinds of preparation end here on failure, so each counts as a refused preparation
        // and can be corrected by the model.
        if (!vorbereitet) return vorbereitung_abweisen(name, argumente, vorbereitet.error());
        // Checked again because the preview has changed the arguments: a call that matched nothing
        // before may now equal a stored action.
        auto nochmal = doppelt();
        if (!nochmal) return std::unexpected(nochmal.error());
        if (*nochmal) return frueheres_ergebnis(name, argumente, **nochmal);
        // The dialog stays as it is until the approved result comes back; the card's own commit
        // syncs it.
        if (auto r = inhalt_vormerken(); !r) return r;
        // The tool is not run on this path; the step ends with the stored action waiting for its
        // approval.
        return freigabe_anlegen(db_, arbeit_, name, argumente, jetzt());
    }
    // A topic background work opens keeps the outside text its job saw as its title's origin.
    if (hat_weg(name, Weg::Thema) && fremdtext_gesehen(art_, inhalt_))
        argumente[kVorgabequelleschluessel] = vorgabe_quelle(art_, arbeit_, inhalt_);
    return sofort_ausfuehren(e, argumente, !lesend);
}

Ergebnis<void> Lauf::sofort_ausfuehren(const Entscheidung& e, const json& argumente,
                                       bool schreibend) {
    const std::string& name = e.werkzeug;
    const auto* eintrag = r_.finden(name);
    // The router tries the core itself; a held lock of ours would block it.
    const bool mit_kern =
        !vom_verteiler(r_, name) &&
        (kernseitig(name) || name.ends_with(".entfernen") || hat_weg(name, Weg::AnhangLesen) ||
         hat_weg(name, Weg::AnhangSpeichern) || mail_mit_anhaengen(name, argumente));
    std::optional<core::Gesperrt<app::Kernzustand>::Zugriff> kern;
    // Without a core the tool still runs, and its context then gets a null pointer.
    if (mit_kern && u_.kern()) {
        // Notes, contacts and tasks wait for the core however long it takes, while the other tools
        // in the branch below are put off when it is busy.
        const auto eintrag = kernpimeintrag(name);
        if (eintrag == app::werkzeugruf::Pimeintrag::NotizSpeichern ||
            eintrag == app::werkzeugruf::Pimeintrag::KontaktSpeichern ||
            eintrag == app::werkzeugruf::Pimeintrag::AufgabeSpeichern) {
            // The decision is stored before the wait begins, so the pending call is on record if
            // the wait is cut short.
            inhalt_["ausstehend"] = entscheidung_als_wert(e);
            inhalt_["waitingForAccount"] = true;
            if (auto r = inhalt_schreiben(); !r) return r;
            auto gehalten = arbeit_sperren_wenn_offen(db_, arbeit_, *u_.kern(), u_.stopp);
            if (!gehalten) return std::unexpected(gehalten.error());
            // No lock was gained, so the step ends quietly with the pending call still stored.
            if (!*gehalten) return {};
            kern.emplace(std::move(**gehalten));
            auto revision = kontext::gedaechtnis_revision_lesen(db_.verbindung);
            if (!revision) return std::unexpected(revision.error());
            // The memory may have changed during the wait. If the job was built on revision 7 and
            // the database now says 8, the call is not run and the job's memory is refreshed
            // first. A job without a noted revision skips the comparison.
            if (const auto rev = json_ganzzahl(inhalt_, "gedaechtnisRevision");
                rev && *rev != *revision) {
                // Released first, so refreshing the memory does not hold up the core.
                kern.reset();
                return gedaechtnis_auffrischen(db_, arbeit_, inhalt_, *revision);
            }
            // Cleared and stored before the tool runs, so a call that may already have taken
            // effect is no longer listed as pending.
            inhalt_.erase("waitingForAccount");
            inhalt_.erase("ausstehend");
            if (auto r = inhalt_schreiben(); !r) return r;
        } else {
            auto versuch = kern_abwarten(*u_.kern());
            if (!versuch) {
                // The deferral is stored before the status changes, so the display does not
                // announce a wait that was not recorded.
                if (auto r = aufschieben(e, 15'000); !r) return r;
                return status(kKontoabgleichWartet);
            }
            if (!*versuch) return kontext::ohne_art(std::string(kSperreVergiftet));
            kern.emplace(std::move(**versuch));
        }
    }
    // Progress is reported only in a chat; a background job runs without it.
    if (chat()) {
        const auto f = werkzeug_fortschritt(name);
        if (auto r = fortschritt_melden(db_, arbeit_, f.phase, f.text, jetzt()); !r) return r;
    }
    if (hat_weg(name, Weg::Internetsuche)) {
        // A full day's budget does not stop a search the user agreed to.
        auto gebucht = tagesbudget_buchen(db_, jetzt(), einstellungen_.tageslimit);
        if (!gebucht) return std::unexpected(gebucht.error());
    }
    // Empty for reads; each journal update below is skipped in that case.
    std::optional<std::int64_t> aktion;
    if (schreibend) {
        // Entered as running before the call: if the program stops in the middle, the journal
        // still shows that a write had begun.
        auto id = aktion_einfuegen(db_, arbeit_, name, argumente, "laeuft", jetzt());
        if (!id) return std::unexpected(id.error());
        aktion = *id;
    }
    // The context points into the held core access, so kern must not be released before the tool
    // has returned.
    Werkzeugkontext k = werkzeugkontext(kern ? &**kern : nullptr);
    auto ergebnis = werkzeug_rufen(eintrag, k, name, argumente);
    // Released right after the call, so the core is not blocked by the journal, the reader and the
    // dialog work below.
    kern.reset();
    if (!ergebnis && (k.lauf_beenden || ergebnis.error().art == Fehlerart::abgewiesen)) {
        // Nothing was written: the action ends as a clean rejection, so the
        // journal, the retry and the next start do not take it as running.
        if (aktion)
            if (auto r = aktion_status_setzen(db_, *aktion, "failed",
                                              {{"ausgefuehrt", false},
                                               {"failureKind", "validation"},
                                               {"fehler", ergebnis.error().text}});
                !r)
                return r;
        return std::unexpected(ergebnis.error());
    }
    // The tool asks to be called later. The journal entry is closed as not run, and the deferred
    // call makes a new one when it comes round again.
    if (k.nicht_jetzt) {
        if (aktion)
            if (auto r = aktion_status_setzen(db_, *aktion, "nicht_ausgefuehrt", json()); !r)
                return r;
        return aufschieben(e, 15'000);
    }
    json wert;
    if (!ergebnis) {
        if (aktion) {
            // A failed write may have taken effect in part, so it is marked for checking and ends
            // the job's step with an error. The model gets no chance to repeat it.
            if (auto r =
                    aktion_status_setzen(db_, *aktion, "ausgang_pruefen", ergebnis.error().text);
                !r)
                return r;
            const auto& text = ergebnis.error().text;
            // The full stop is added only if the tool's text lacks one, so the joined message
            // reads as whole sentences.
            return kontext::ohne_art(
                name + ": " + text + (text.ends_with('.') ? "" : ".") +
                " Bitte den Bestand prüfen; ich wiederhole diese Schreibaktion "
                "nicht automatisch.");
        }
        // A failed read changed nothing, so its error becomes an ordinary result the model can
        // react to.
        wert = {{"fehler", ergebnis.error().text}};
    } else {
        wert = std::move(*ergebnis);
    }
    // A running evaluation is asked again when the service may have an answer, never in a loop
    // of the model.
    if (hat_weg(name, Weg::Dokumentauswertung)) {
        const auto* stand = core::json::textfeld(wert, "status");
        if (stand && *stand == "laeuft") {
            // Returns before the dialog is extended, so the model sees no interim state, only the
            // result of a later call.
            if (auto r = aufschieben(e, kAuswertungAbstandMs); !r) return r;
            return status(kDokumentWirdAusgewertet);
        }
    }
    if (aktion) {
        // Comes before the journal write because it may add to wert, and the stored outcome should
        // include that.
        attach_queued_receipt(argumente, wert);
        if (auto r = aktion_status_setzen(db_, *aktion, "erledigt", wert); !r) return r;
        // Triggered only after the action is recorded as done; the callback is optional.
        if (u_.eingereihte_mail_anstossen) u_.eingereihte_mail_anstossen(wert);
        // Added after the journal write, so the action's id is found in the result for the model
        // but not in the stored outcome.
        if (wert.is_object()) wert["kelvoAktionskennung"] = *aktion;
        const auto* kennung = core::json::feld(wert, "kennung");
        // Needs a textual id of the new entry and one of the kinds gesehen_art knows; otherwise
        // there is nothing to remember.
        if (kennung && kennung->is_string() && gesehen_art(kernpimeintrag(name))) {
            // The account named in the call comes first, then the main account. If neither exists,
            // the entry is not marked as seen.
            std::optional<std::string> ziel = angaben_lesen<Eintragsquelle>(argumente).konto;
            if (!ziel) {
                auto mail = leser_sperren(*u_.betrieb);
                if (!mail) return std::unexpected(std::move(mail.error()));
                ziel = zielkonto_oder_hauptkonto(std::nullopt, **mail);
            }
            const std::string art(*gesehen_art(kernpimeintrag(name)));
            if (ziel)
                if (auto r = als_gesehen_merken(db_, art, *ziel, kennung->get<std::string>()); !r)
                    return std::unexpected(r.error());
        }
    }
    if (ist_interne_suche(anbindungen(), name, wert)) inhalt_["internGeprueft"] = true;
    const bool netz = ist_internetwerkzeug(anbindungen(), name);
    if (netz) internet_ergebnis_vermerken(inhalt_, name, wert);
    // Sources are stored as a message of their own only if the list has entries; an empty list
    // leaves no trace in the conversation.
    if (netz || ist_anbindung_werkzeugname(name))
        if (const auto* quellen = core::json::feld(wert, "quellen");
            quellen && quellen->is_array() && !quellen->empty()) {
            // The conversation keeps each source's summary, not the hit's text.
            json kurz = json::array();
            for (const auto& q : *quellen) kurz.push_back(quelle_kurzfassung(q));
            if (auto n = nachricht_einfuegen(
                    db_, "quellen",
                    json_kompakt({{"anbindung", wert.value("anbindung", json())},
                                  {"art", wert.value("art", json())},
                                  {"quellen", std::move(kurz)}}),
                    jetzt());
                !n)
                return std::unexpected(n.error());
        }
    // Cleared after any call that got this far, even one with an error result, whereas the
    // correction count below needs a result without one.
    inhalt_.erase("loopRecovery");
    if (!(wert.is_object() && wert.contains("fehler"))) {
        inhalt_.erase("validationCorrections");
        // A successful call of an area's chat tool counts as use of that area.
        if (auto r =
                rueckfragen_werkzeugnutzung(db_, arbeit_, name, std::max<std::int64_t>(jetzt(), 0));
            !r)
            return r;
    }
    // Records the arguments as they were executed, with account and preparation filled in;
    // lesewiederholung compares later reads with exactly this form.
    auto& d = dialog();
    d.push_back({{"werkzeug", name}, {"argumente", argumente}});
    d.push_back({{"ergebnis", werkzeugergebnis_als_text(r_, name, netz, wert)}});
    // An editor window carries the request out later: the job waits for its confirmed outcome.
    if (const auto auftrag = office_auftrag_eingereiht(wert)) {
        inhalt_["pendingOfficeRequest"] = *auftrag;
        // Ready again one second from now: at a clock value of 5,000 this gives 6,000. The job is
        // queued without a new model step.
        inhalt_["bereitMs"] = std::max<std::int64_t>(jetzt(), 0) + 1'000;
        return einreihen();
    }
    return naechster_schritt();
}

}  // namespace kelvo::mitarbeiter
