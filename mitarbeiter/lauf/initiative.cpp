/*
 * Turns the journal of a chat job into its closing text and stores that text together with at most
 * one offer. Each logged action runs through zaehlen into an Aktionsbilanz, and bilanz_text makes
 * German sentences of it; that summary replaces an empty answer or one that merely confirms a
 * saved rule. Offers come from the loaded memories and from resting archives, ranked, and the
 * first one whose state has not been offered before is appended as fenced blocks. Meta entries in
 * the database remember what was offered and when, and they are written in the same transaction as
 * the message, so the order of checks, additions and commit matters.
 */
#include "mitarbeiter/lauf/initiative.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/chat/aktivitaeten.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// One day, 24 * 60 * 60 * 1000 ms: how long the general care offer (pflege) stays away after any
// initiative in the same topic.
constexpr std::int64_t kTagMs = 86'400'000;

// ---- the tally of a job's actions ----

struct Aktionsbilanz {
    // One entry per done call, duplicates kept: the size is the number the plural sentence shows,
    // and equal entries decide whether one tool's sentence can speak for all.
    std::vector<std::string> erledigte_werkzeuge;
    // The objects of the done calls and of the refused ones, as the journal's lines name them.
    std::vector<std::string> erledigte_gegenstaende, abgelehnte_gegenstaende;
    // Keyed by plan id, so a later call on the same plan replaces the earlier state instead of
    // adding a second sentence. The value holds the tool's name and its whole result.
    std::map<std::string, std::pair<std::string, json>> dateiplaene;
    // The flags do not exclude each other: one job can have a failed, a refused and a waiting
    // call, and each flag adds its own sentence.
    bool pc_eingabe = false, vorschau = false, offen = false, fehlgeschlagen = false,
         abgebrochen = false, abgelehnt = false, wartet = false, unbestaetigt = false;
    // The remembered rule leaves the job's own mail out of the topics.
    bool mail_ausgeschlossen = false;
};

// Only the JSON boolean true counts; a number 1, the string "true" or a missing field is false.
bool wahr(const json& objekt, std::string_view name) {
    const auto* w = core::json::feld(objekt, name);
    return w && *w == true;
}

bool ist_text(const json& objekt, std::string_view name, std::string_view text) {
    const auto* w = core::json::feld(objekt, name);
    return w && w->is_string() && w->get_ref<const std::string&>() == text;
}

// Reads a count leniently: a missing field, a non-integer such as 3.0 and a negative number all
// give 0, so a sentence never shows a negative count.
std::uint64_t zaehlwert(const json& zaehler, std::string_view name) {
    const auto* w = core::json::feld(zaehler, name);
    if (!w || !w->is_number_integer()) return 0;
    if (w->is_number_unsigned()) return w->get<std::uint64_t>();
    const auto n = w->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// What the final answer says of a done call, by its card.
struct Abschluss {
    std::string_view eins, mehrere;
    // A done call with this flag adds no sentence of its own to the summary.
    bool im_plan = false;
    Dateiplanschritt dateiplan = Dateiplanschritt::Keiner;
    bool gespeichert_bestaetigt = false;
};

// The core table is asked first and supplies texts only, so its tools keep the default flags. The
// employee cards have no plural text. A tool found in neither gets an empty Abschluss, for which
// werkzeugsatz has a general sentence.
Abschluss abschluss(std::string_view werkzeug) {
    if (const auto* k = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug))
        return {k->abschluss, k->abschluss_mehrere};
    if (const auto* k = mitarbeiterkarte_finden(werkzeug))
        return {k->abschluss,
                {},
                k->abschluss_im_plan || k->fensterlesend,
                k->dateiplan,
                k->gespeichert_bestaetigt};
    return {};
}

// Sorts one journal entry into the tally. The early returns come first because they drop calls
// that changed nothing or that get a sentence of their own; only then is the stored status turned
// into the status that counts.
void zaehlen(Aktionsbilanz& b, const std::string& werkzeug, const std::string& gespeichert,
             const std::optional<std::string>& argumenttext,
             const std::optional<std::string>& ergebnistext) {
    if (werkzeug.empty() || eingebautes_werkzeug_ist_lesend(werkzeugregister(), werkzeug) ||
        werkzeug.starts_with("ablauf."))
        return;
    std::optional<json> ergebnis;
    // A result that cannot be parsed is treated like a missing one, which matters below: a call
    // stored as done then counts as unconfirmed.
    if (ergebnistext)
        if (auto j = json_lesen(*ergebnistext)) ergebnis = std::move(*j);
    const json nichts;
    const json& e = ergebnis ? *ergebnis : nichts;
    // The result may declare itself reading even where the register does not list the tool as
    // such.
    if (wahr(e, "readOnly")) return;
    // Delivered input proves only that the keys or clicks were handed over, not what the program
    // did with them. It therefore leaves before it could be counted as a done change.
    if (werkzeug.starts_with("computer.") && gespeichert == "erledigt" &&
        wahr(e, "inputDelivered")) {
        b.pc_eingabe = true;
        return;
    }
    // A call rejected by validation that explicitly reports ausgefuehrt as false never ran, so it
    // is no failure to tell the user about. If the field is missing, the call still counts as
    // failed.
    if (gespeichert == "failed" && ist_text(e, "failureKind", "validation")) {
        const auto* a = core::json::feld(e, "ausgefuehrt");
        if (a && *a == false) return;
    }
    const auto karte = abschluss(werkzeug);
    std::string status = gespeichert;
    // A stored "erledigt" is not enough by itself. Without a readable result, or without
    // gespeichert being true where the card asks for it, the status becomes "ausgang_unbekannt"
    // and ends in the last branch as unconfirmed; otherwise the receipt decides. Other stored
    // statuses pass through unchanged.
    if (gespeichert == "erledigt")
        status = !ergebnis || (karte.gespeichert_bestaetigt && !wahr(e, "gespeichert"))
                     ? "ausgang_unbekannt"
                     : receipt_action_status(e);
    // Recorded whatever the status is, so a partly finished plan still reports its numbers. Only
    // results with a counts object get in, and bilanz_text relies on that when it indexes "counts"
    // without a check. Plans without a text id share the empty key, where the last one stays.
    if (karte.dateiplan != Dateiplanschritt::Keiner && ergebnis) {
        const auto* zaehler = core::json::feld(e, "counts");
        if (zaehler && zaehler->is_object()) {
            const auto* plan = core::json::feld(e, "planId");
            b.dateiplaene[plan && plan->is_string() ? plan->get<std::string>() : std::string()] = {
                werkzeug, e};
        }
    }
    // The arguments are parsed on demand, since only done and refused calls name their object;
    // missing or unreadable arguments are passed on as JSON null.
    const auto gegenstand = [&] {
        std::optional<json> args;
        if (argumenttext)
            if (auto j = json_lesen(*argumenttext)) args = std::move(*j);
        return aktionsgegenstand(args ? *args : json());
    };
    if (status == "queued" || status == "laeuft" || status == "bestaetigt")
        b.offen = true;
    else if (status == "failed")
        b.fehlgeschlagen = true;
    else if (status == "abgelehnt") {
        // The flag is set even if no object can be named; bilanz_text then falls back to the
        // sentence without a list.
        b.abgelehnt = true;
        if (auto g = gegenstand(); !g.empty()) b.abgelehnte_gegenstaende.push_back(std::move(g));
    } else if (status == "cancelled" || status == "abgelaufen")
        b.abgebrochen = true;
    else if (status == "freigabe" || status == "waiting_user")
        b.wartet = true;
    else if (status == "erledigt") {
        // A finished preview has changed no file yet, so it must not appear among the done tools.
        if (werkzeug.starts_with("files.preview_"))
            b.vorschau = true;
        else if (!karte.im_plan) {
            b.erledigte_werkzeuge.push_back(werkzeug);
            if (auto g = gegenstand(); !g.empty()) b.erledigte_gegenstaende.push_back(std::move(g));
        }
    } else
        b.unbestaetigt = true;
}

// Picks the singular text for one call and also when the card has no plural, so three calls of
// such a tool still read as one sentence. The plural is a runtime format string that receives n; a
// malformed one in the table throws at this point, not at compile time.
std::string werkzeugsatz(std::string_view werkzeug, std::size_t n) {
    const auto karte = abschluss(werkzeug);
    if (karte.eins.empty())
        return n == 1 ? "Die Änderung ist erledigt." : "Die Änderungen sind erledigt.";
    if (n == 1 || karte.mehrere.empty()) return std::string(karte.eins);
    return fmt::format(fmt::runtime(karte.mehrere), n);
}

std::string liste(const std::vector<std::string>& teile) {
    std::string text;
    for (const auto& t : teile) text += (text.empty() ? "" : "; ") + t;
    return text;
}

// The sentences appear in a fixed order: what happened first, then what failed, is unconfirmed,
// open, waiting, refused or cancelled. The text is never empty, because a tally without sentences
// gets the fallback.
std::string bilanz_text(const Aktionsbilanz& b) {
    std::vector<std::string> saetze;
    if (b.pc_eingabe)
        saetze.emplace_back(
            "Die freigegebene PC-Eingabe wurde an Windows übergeben. Das Ergebnis im Programm muss "
            "anschließend geprüft werden.");
    for (const auto& [plan, eintrag] : b.dateiplaene) {
        const auto& zaehler = eintrag.second["counts"];
        if (abschluss(eintrag.first).dateiplan == Dateiplanschritt::Ruecknahme) {
            // In an undo plan "completed" counts the changes still in place. With undone 2 and
            // completed 1 the text says that 2 are taken back and 1 is not yet.
            const auto noch = zaehlwert(zaehler, "completed");
            saetze.push_back(fmt::format(
                "{} Dateiänderung(en) sind zurückgenommen.{}", zaehlwert(zaehler, "undone"),
                noch ? fmt::format(" {} sind noch nicht zurückgenommen.", noch) : std::string()));
        } else {
            // With total 5, completed 3 and pending 2 this gives "3 von 5 Dateien sind bestätigt
            // bearbeitet. 2 sind noch offen."; with pending 0 the second sentence is dropped.
            const auto offen = zaehlwert(zaehler, "pending");
            saetze.push_back(
                fmt::format("{} von {} Dateien sind bestätigt bearbeitet.{}",
                            zaehlwert(zaehler, "completed"), zaehlwert(zaehler, "total"),
                            offen ? fmt::format(" {} sind noch offen.", offen) : std::string()));
        }
    }
    // The preview is news only while nothing was done and no plan reported counts; beside either,
    // the claim that nothing has been executed yet could contradict them.
    if (b.vorschau && b.erledigte_werkzeuge.empty() && b.dateiplaene.empty())
        saetze.emplace_back(
            "Die Dateivorschau ist vorbereitet; die Dateiänderungen sind noch nicht ausgeführt.");
    if (!b.erledigte_werkzeuge.empty()) {
        const auto& erstes = b.erledigte_werkzeuge.front();
        // Different tools have no common sentence, so only a general one remains, and it says "Ein
        // Teil" as soon as any other call did not finish.
        const bool gleich = std::ranges::all_of(b.erledigte_werkzeuge,
                                                [&](const std::string& w) { return w == erstes; });
        if (!gleich)
            saetze.emplace_back(b.offen || b.fehlgeschlagen || b.abgebrochen || b.abgelehnt ||
                                        b.wartet || b.unbestaetigt
                                    ? "Ein Teil ist erledigt."
                                    : "Die Änderungen sind erledigt.");
        else if (erstes == kartenname(Weg::RegelMerken) && b.mail_ausgeschlossen)
            saetze.emplace_back("Alles klar, solche E-Mails lasse ich künftig aus den Themen weg.");
        else {
            auto satz = werkzeugsatz(erstes, b.erledigte_werkzeuge.size());
            // Beside something that did not run, the sentence names what it did.
            const bool gemischt = b.offen || b.fehlgeschlagen || b.abgebrochen || b.abgelehnt ||
                                  b.wartet || b.unbestaetigt;
            // Replaces the closing full stop with the list: a sentence "X ist erledigt." with
            // objects A and B becomes "X ist erledigt: A; B.". A sentence ending in another
            // character is left as it is.
            if (gemischt && !b.erledigte_gegenstaende.empty() && satz.ends_with('.')) {
                satz.pop_back();
                satz += ": " + liste(b.erledigte_gegenstaende) + ".";
            }
            saetze.push_back(std::move(satz));
        }
    }
    if (b.fehlgeschlagen)
        saetze.emplace_back(
            "Dabei hat etwas nicht geklappt. Die Fehlerdetails findest du beim Auftrag.");
    if (b.unbestaetigt)
        saetze.emplace_back("Ob die Änderung ausgeführt wurde, kann ich noch nicht bestätigen.");
    if (b.offen)
        saetze.emplace_back("Die Ausführung ist noch offen; ich warte auf die Bestätigung.");
    if (b.wartet) saetze.emplace_back("Für den offenen Schritt fehlt noch deine Antwort.");
    if (b.abgelehnt)
        saetze.push_back(b.abgelehnte_gegenstaende.empty()
                             ? std::string("Die Aktion hast du abgelehnt.")
                             : "Abgelehnt hast du: " + liste(b.abgelehnte_gegenstaende) + ".");
    if (b.abgebrochen) saetze.emplace_back("Die Aktion wurde abgebrochen.");
    if (saetze.empty()) saetze.emplace_back(kKeineAktionBestaetigt);
    std::string text;
    for (const auto& s : saetze) text += (text.empty() ? "" : " ") + s;
    return text;
}

// ---- memory offers ----

std::string mit_id(std::string_view vorlage, std::int64_t id) {
    return fmt::format(fmt::runtime(vorlage), id);
}

// Fills the three texts by kind; any kind not tested for here gets the general care text, and
// grund is used by "quelle" alone. Every spaeter text contains "später": when that reply comes
// back as the text of a job, lehnt_ab recognises it and no new offer follows. Keep the word when
// rewording.
Initiativvorschlag vorschlag(std::string_view art, std::int64_t id, json daten,
                             std::string_view grund = {}) {
    Initiativvorschlag v{.daten = std::move(daten), .art = std::string(art), .id = id};
    if (art == "widerspruch") {
        v.frage = mit_id(
            "Zu Erinnerung {} liegen widersprüchliche Angaben vor. Soll ich die Belege "
            "vergleichen und dir die offene Entscheidung erklären?",
            id);
        v.annehmen = mit_id(
            "Vergleiche die Belege zu Erinnerung {}. Lass die gültige Angabe noch offen.", id);
        v.spaeter = mit_id("Den Widerspruch zu Erinnerung {} später klären.", id);
    } else if (art == "abgelaufen") {
        v.frage = mit_id(
            "Die Gültigkeit von Erinnerung {} ist abgelaufen. Soll ich mit dir prüfen, "
            "ob sie noch stimmt und eine neue Gültigkeit sinnvoll ist?",
            id);
        v.annehmen = mit_id(
            "Prüfe Erinnerung {} und schlage eine passende Gültigkeit vor. Noch nichts ändern.",
            id);
        v.spaeter = mit_id("Die Gültigkeit von Erinnerung {} später prüfen.", id);
    } else if (art == "quelle") {
        v.frage = fmt::format(
            "Erinnerung {}: {} Soll ich die Quelle lesend prüfen und den nächsten Klärungsschritt "
            "vorschlagen?",
            id, grund);
        v.annehmen = mit_id(
            "Prüfe die Fachquelle zu Erinnerung {} und erkläre den nächsten Klärungsschritt.", id);
        v.spaeter = mit_id("Die Fachquelle zu Erinnerung {} später klären.", id);
    } else {
        v.frage =
            "Ich verwende inzwischen mehrere Erinnerungen zu diesem Thema. Wir können wichtige "
            "Angaben anheften, ihre Gültigkeit festlegen und Themenzuordnungen korrigieren. Soll "
            "ich dir helfen, eine passende Pflege für dieses Thema festzulegen?";
        v.annehmen =
            "Schlage eine passende Gedächtnispflege für dieses Thema vor. Noch nichts "
            "ändern.";
        v.spaeter = "Die Gedächtnispflege später besprechen.";
    }
    return v;
}

// Returns a copy, with JSON null standing for a missing field, so absent care data still yields a
// complete and comparable state below.
json mitglied(const json& objekt, std::string_view name) {
    const auto* w = core::json::feld(objekt, name);
    return w ? *w : json();
}

// ---- the answer's checks ----

bool enthaelt(std::string_view text, std::string_view teil) {
    return text.find(teil) != std::string_view::npos;
}

// The fence is the one initiativblock writes. The same test therefore keeps an offer away from an
// answer that already asks something, and later keeps a settings question away from an appended
// offer.
bool fragt_oder_schlaegt_vor(std::string_view text) {
    return enthaelt(text, "?") || enthaelt(text, "```vorschlaege");
}

// Decimal digits with an optional "+" that fit 64 bits; anything else is no time.
std::optional<std::int64_t> zeitwert(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // The digit test is needed because from_chars would accept a leading minus. "+5" gives 5,
    // while "-5", "+" alone and "12a" give nothing.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), wert);
    // Twenty nines do not fit into 64 bits; from_chars reports the range error and the text counts
    // as no time.
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return wert;
}

// Subtracts without signed overflow, which would be undefined. If the difference does not fit, it
// sticks to the end of the range on the correct side: a negative damals can only overflow upwards,
// a positive one only downwards.
std::int64_t abstand(std::int64_t jetzt, std::int64_t damals) {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(jetzt, damals, &d))
        return damals < 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
    return d;
}

// Two fenced blocks: the question as a notice, then the replies, accepting first and postponing
// second. Compact JSON escapes quotes and line breaks, so the texts cannot break the array.
std::string initiativblock(const Initiativvorschlag& v) {
    const json hinweise =
        json::array({{{"body", v.frage}, {"category", "question"}, {"title", "Nächster Schritt"}}});
    return "\n\n```notices\n" + json_kompakt(hinweise) + "\n```\n\n```vorschlaege\n" +
           json_kompakt(json::array({v.annehmen, v.spaeter})) + "\n```";
}

bool lehnt_ab(std::string_view auftrag) {
    const auto t = core::klein(auftrag);
    for (std::string_view w : {"später", "nicht jetzt", "keine vorschläge", "nie wieder"})
        if (enthaelt(t, w)) return true;
    // "nein" refuses only as the whole text. "Nein, nimm die andere Datei" is a normal instruction
    // and must not silence the offers, whereas the phrases above count anywhere in the text.
    return core::utf8::trimmen(t) == "nein";
}

}  // namespace

Ergebnis<std::string> aktionszusammenfassung_erstellen(MitarbeiterDb& db, std::int64_t arbeit) {
    auto aktionen = protokollierte_aktionen_laden(db, arbeit);
    if (!aktionen) return std::unexpected(aktionen.error());
    Aktionsbilanz bilanz;
    for (const auto& a : *aktionen) zaehlen(bilanz, a.werkzeug, a.status, a.argumente, a.ergebnis);
    const auto& fertig = bilanz.erledigte_werkzeuge;
    // The mail question is asked only if every done call stored a rule, since bilanz_text reads
    // the flag in that case alone. The empty test is needed because all_of is true for an empty
    // list.
    if (!fertig.empty() && std::ranges::all_of(fertig, [](const std::string& w) {
            return w == kartenname(Weg::RegelMerken);
        })) {
        // Only a rule this job stored speaks for it: an older one covering the mail is not news.
        auto aus = arbeit_mail_ist_ignoriert(db, arbeit, true);
        if (!aus) return std::unexpected(aus.error());
        bilanz.mail_ausgeschlossen = *aus;
    }
    return bilanz_text(bilanz);
}

// Gives at most one offer per memory that was both loaded and used, in the precedence
// contradiction, expiry, source. Several entries may carry the same memory id, one per version, so
// they are gathered per id first. Input that is no array gives no offers.
std::vector<Initiativvorschlag> gedaechtnis_initiativen_sammeln(
    const json& eintraege, const std::vector<std::int64_t>& impuls_erinnerungen) {
    std::vector<Initiativvorschlag> aus;
    if (!eintraege.is_array()) return aus;
    const std::set<std::int64_t> impuls(impuls_erinnerungen.begin(), impuls_erinnerungen.end());
    // alle counts distinct memories for the general offer at the end; gewaehlt holds those the
    // answer used, in ascending id order.
    std::set<std::int64_t> alle, gewaehlt;
    for (const auto& e : eintraege)
        if (const auto id = kontext::ganzzahl_feld(e, "erinnerung")) {
            alle.insert(*id);
            if (impuls.contains(*id)) gewaehlt.insert(*id);
        }
    for (const auto m : gewaehlt) {
        const json* aktuell = nullptr;
        bool widerspruch = false;
        std::set<std::int64_t> versionen;
        // The first entry whose version equals its "aktuell" value stands for the memory, but a
        // contradiction marked on any of its versions is enough.
        for (const auto& e : eintraege) {
            if (kontext::ganzzahl_feld(e, "erinnerung") != m) continue;
            if (!aktuell && mitglied(e, "version") == mitglied(e, "aktuell")) aktuell = &e;
            widerspruch = widerspruch || wahr(e, "widerspruch");
            if (const auto v = kontext::ganzzahl_feld(e, "version")) versionen.insert(*v);
        }
        // Without a current version there is no state to ask about, so even a contradiction is
        // passed over.
        if (!aktuell) continue;
        const json pflege = mitglied(*aktuell, "pflege");
        // This is the state whose hash later decides whether the offer is new. The version numbers
        // come from a set, so the order of the loaded entries does not change the hash. Adding or
        // removing a field changes the hashes, and offers already made would appear again.
        json daten = {{"aktuell", mitglied(*aktuell, "aktuell")},
                      {"gueltigBis", mitglied(pflege, "gueltigBis")},
                      {"pruefstatus", mitglied(pflege, "pruefstatus")},
                      {"referenz", mitglied(pflege, "referenz")},
                      {"versionen", versionen},
                      {"zustand", mitglied(pflege, "zustand")}};
        if (widerspruch)
            aus.push_back(vorschlag("widerspruch", m, std::move(daten)));
        else if (ist_text(pflege, "zustand", "abgelaufen"))
            aus.push_back(vorschlag("abgelaufen", m, std::move(daten)));
        else if (wahr(pflege, "erneutPruefen") && mitglied(pflege, "referenz").is_object())
            aus.push_back(vorschlag(
                "quelle", m, std::move(daten),
                ist_text(pflege, "pruefstatus", "abweichung")
                    ? "Die letzte Quellenprüfung hat eine Abweichung ergeben."
                    : "Die eingerichtete Quelle bestätigt die Angabe derzeit nicht verlässlich."));
    }
    const auto rang = [](const Initiativvorschlag& v) {
        return v.art == "widerspruch" ? 0 : v.art == "abgelaufen" ? 1 : 2;
    };
    // Stable, so offers of the same kind keep their ascending memory id and the choice is the same
    // for the same data.
    std::ranges::stable_sort(aus, {}, rang);
    const bool bezug = std::ranges::any_of(eintraege, [&](const json& e) {
        return impuls.contains(kontext::ganzzahl_feld(e, "erinnerung").value_or(0));
    });
    // Needs at least three distinct memories, one of them used by the answer. Its state is the
    // constant 1, so the hash never changes and a topic gets this offer once for as long as its
    // meta entry stays.
    if (alle.size() > 2 && bezug) aus.push_back(vorschlag("pflege", 0, 1));
    return aus;
}

// Works through guards, text, offers and storing in that order. The commit stands at the very end,
// so an error on the way returns before message and meta entries are committed together.
Ergebnis<bool> antwort_mit_initiative_speichern(MitarbeiterDb& db, std::int64_t arbeit,
                                                std::string_view antwort,
                                                const std::vector<std::int64_t>& impuls,
                                                std::int64_t jetzt,
                                                const Rueckfragewahl& rueckfrage_waehlen) {
    // Immediate takes the write lock at the start. The checks for open and answered and the insert
    // below then belong together, and two runs ending at once cannot both store an answer.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    auto offen = chatarbeit_offen(db, arbeit);
    if (!offen) return std::unexpected(offen.error());
    if (!*offen) return false;
    auto beantwortet = arbeit_beantwortet(db, arbeit);
    if (!beantwortet) return std::unexpected(beantwortet.error());
    // A repeated call for the same job stops here and adds no second message.
    if (*beantwortet) return true;

    auto wartet = aktion_wartet_auf_freigabe(db);
    if (!wartet) return std::unexpected(wartet.error());
    // The model may not write approval answers as suggestions: cleaned before anything is added.
    std::string text = freigabevorschlaege_entfernen(antwort, *wartet);
    const auto zusammenfassung = [&]() { return aktionszusammenfassung_erstellen(db, arbeit); };
    // Tested after the cleaning, because an answer made up of approval suggestions alone may be
    // empty by now.
    if (core::utf8::ist_leer(text)) {
        auto z = zusammenfassung();
        if (!z) return std::unexpected(z.error());
        text = std::move(*z);
    }
    auto regel = gemerkter_auftragstext(db, arbeit, kartenname(Weg::RegelMerken));
    if (!regel) return std::unexpected(regel.error());
    if (*regel) {
        // When a rule was saved, the summary speaks instead of the model's text. An answer with a
        // question mark is kept at first, since the user would otherwise lose the question.
        if (!enthaelt(text, "?")) {
            auto z = zusammenfassung();
            if (!z) return std::unexpected(z.error());
            text = std::move(*z);
        }
        const auto klein = core::klein(core::utf8::trimmen_anfang(text));
        const auto absatzende = text.find("\n\n");
        const std::string_view erster = std::string_view(text).substr(0, absatzende);
        // Replaces only the confirming first paragraph. "Regel gespeichert.\n\nWelcher Ordner?"
        // becomes the summary followed by "Welcher Ordner?". If the first paragraph itself asks
        // something, it stays.
        if ((klein.starts_with("regel gespeichert") ||
             klein.starts_with("dauerhafte regel gespeichert")) &&
            !enthaelt(erster, "?")) {
            const std::string rest =
                absatzende == std::string::npos ? std::string() : text.substr(absatzende + 2);
            auto z = zusammenfassung();
            if (!z) return std::unexpected(z.error());
            text = std::move(*z);
            if (!core::utf8::ist_leer(rest)) text += "\n\n" + rest;
        }
        auto mit_ordner = antwort_mit_ordnerrueckfrage(db, arbeit, std::move(text), jetzt);
        if (!mit_ordner) return std::unexpected(mit_ordner.error());
        text = std::move(*mit_ordner);
    }
    auto auftrag = auftragstext_laden(db, arbeit);
    if (!auftrag) return std::unexpected(auftrag.error());
    // Changing the question settings in this job counts like a refusal: directly after that, no
    // offer should follow.
    bool abgelehnt = lehnt_ab(*auftrag);
    if (!abgelehnt) {
        auto geaendert = arbeit_hat_aktion(db, arbeit, kartenname(Weg::RueckfragenEinstellen));
        if (!geaendert) return std::unexpected(geaendert.error());
        abgelehnt = *geaendert;
    }
    auto beschaeftigt = gespraech_anderweitig_beschaeftigt(db, arbeit);
    if (!beschaeftigt) return std::unexpected(beschaeftigt.error());
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());

    // An offer needs the proactive setting, no rule saved, no refusal, no action waiting for
    // approval and an answer that asks nothing itself. A busy conversation does not matter here;
    // it holds back only the settings question.
    const bool erlaubt = einstellungen->proaktiv && !*regel && !abgelehnt && !*wartet &&
                         !fragt_oder_schlaegt_vor(text);
    std::optional<std::string> bereich;
    if (erlaubt) {
        auto thema = kontext::gespraech_thema_json(db.verbindung, db.gespraech);
        if (!thema) return std::unexpected(thema.error());
        const auto thema_id = kontext::ganzzahl_feld(*thema, "id");
        // Without a topic id no key can be formed, so the call ends with an error before the
        // answer is stored.
        if (!thema_id) return kontext::ohne_art(std::string(kThemaFehlt));
        const std::string zuletzt_schluessel = "initiativeZuletzt:" + std::to_string(*thema_id);
        auto zuletzt = meta_lesen(db, zuletzt_schluessel);
        if (!zuletzt) return std::unexpected(zuletzt.error());
        const auto damals = *zuletzt ? zeitwert(**zuletzt) : std::nullopt;
        // A missing or unreadable time counts as not recent. A distance of 86,399,999 ms is
        // recent, 86,400,000 is not; a stored time in the future gives a negative distance and
        // counts as recent.
        const bool kuerzlich = damals && abstand(jetzt, *damals) < kTagMs;

        auto eintraege = kontext::erinnerungen_des_themas(db.verbindung, db.gespraech);
        if (!eintraege) return std::unexpected(eintraege.error());
        auto kandidaten = gedaechtnis_initiativen_sammeln(*eintraege, impuls);
        // A failed overview only costs the archive offers.
        if (auto archive = aufbewahrung_uebersicht(db.verbindung, db.gespraech, jetzt);
            archive && archive->is_array())
            for (const auto& a : *archive) {
                const auto* th = core::json::feld(a, "thema");
                // Appended behind the memory offers, so an archive is reached only if none of
                // those is chosen.
                kandidaten.push_back(
                    {.frage =
                         "Ein ruhendes Themenarchiv erfüllt deine Aufbewahrungsregel. Soll ich "
                         "dir den Umfang und den Weg zur Löschvorschau zeigen, damit du über "
                         "die Bereinigung entscheiden kannst?",
                     .annehmen = "Zeige mir die fälligen Themenarchive und den Umfang einer "
                                 "möglichen Gedächtnisbereinigung.",
                     .spaeter = "Die Gedächtnisbereinigung später besprechen.",
                     .daten = a,
                     .art = "bereinigung",
                     .id = th ? kontext::ganzzahl_feld(*th, "id").value_or(0) : 0});
            }
        // Asked at most once and only when a candidate needs it; offers about a contradiction, an
        // expiry or a source do not depend on this permission.
        std::optional<bool> gedaechtnisfragen;
        for (const auto& k : kandidaten) {
            if (k.art == "pflege" || k.art == "bereinigung") {
                if (!gedaechtnisfragen) {
                    auto erlaubt = gedaechtnis_rueckfragen_erlaubt(db, jetzt);
                    if (!erlaubt) return std::unexpected(erlaubt.error());
                    gedaechtnisfragen = *erlaubt;
                }
                if (!*gedaechtnisfragen) continue;
            }
            if (k.art == "pflege" && kuerzlich) continue;
            // A clean-up offer is keyed by the topic of the archive, so it is not repeated from
            // another topic; the others belong to the current one. Memory 42 in topic 7 gives
            // "initiative:7:widerspruch:42".
            const auto subjekt = k.art == "bereinigung" ? k.id : *thema_id;
            const std::string schluessel =
                "initiative:" + std::to_string(subjekt) + ":" + k.art + ":" + std::to_string(k.id);
            const auto abdruck = core::sha256_hex(json_kompakt(k.daten));
            auto frueher = meta_lesen(db, schluessel);
            if (!frueher) return std::unexpected(frueher.error());
            // The same state was offered before, whatever the user replied, so the next candidate
            // gets its turn. Once the state changes, the hash differs and the offer may come
            // again.
            if (*frueher && **frueher == abdruck) continue;
            text += initiativblock(k);
            if (auto r = meta_schreiben(db, schluessel, abdruck); !r)
                return std::unexpected(r.error());
            // Stamped for every kind of offer, though only the care offer reads it.
            if (auto r = meta_schreiben(db, zuletzt_schluessel, std::to_string(jetzt)); !r)
                return std::unexpected(r.error());
            // Ends at the first new candidate, which keeps the answer to one initiative.
            break;
        }
        // Only if no offer was added, since its block contains a question. The callback may be
        // empty by default and must be tested, as calling an empty std::function throws.
        if (!*beschaeftigt && !fragt_oder_schlaegt_vor(text) && rueckfrage_waehlen) {
            auto frage = rueckfrage_waehlen(db, jetzt);
            if (!frage) return std::unexpected(frage.error());
            if (*frage) {
                text += "\n\n" + (*frage)->second;
                bereich = (*frage)->first;
            }
        }
    }
    // Inserted once the text is final; the result is needed to tie the settings question to this
    // message.
    auto nachricht = nachricht_zur_arbeit_einfuegen(db, arbeit, "assistent", text, jetzt);
    if (!nachricht) return std::unexpected(nachricht.error());
    if (bereich)
        if (auto r = rueckfrage_vermerken(db, *nachricht, *bereich, jetzt); !r)
            return std::unexpected(r.error());
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return true;
}

}  // namespace kelvo::mitarbeiter
