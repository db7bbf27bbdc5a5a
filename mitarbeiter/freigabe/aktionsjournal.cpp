/*
 * Turns the logged actions of a job into German text for the user and holds a written answer
 * against them. Rows come from protokollierte_aktionen_laden, their arguments and results are read
 * as JSON, gegenstand names what a call was about, and the tool cards supply its title and the
 * words that would call it done. From these come the full log, the short lines for one job and the
 * list of changes that did not run, which antwort_mit_fehlschlaegen works into an answer.
 * erledigungsbehauptung_belegen takes the other direction: it finds sentences that claim a change
 * and puts the journal's account in their place. Word sets are told apart by address, so the cards
 * must hand out the same object each time.
 */
#include "mitarbeiter/freigabe/aktionsjournal.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/antwortstuecke.hpp"
#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Gathers the labelled references of one log entry in a fixed order and joins them with " · ". An
// account "a" and a subject "Test" give "Postfach: a · Test". The values are cleaned one by one,
// because a line break or backtick in them would disturb the Markdown around the entry.
std::string bezug(const json& args, const json& ergebnis) {
    std::vector<std::string> zeilen;
    if (const auto* k = core::json::textfeld(args, "konto"))
        zeilen.push_back("Postfach: " + journaltext_bereinigen(*k));
    if (const auto* o = core::json::feld(ergebnis, "ordner"))
        if (const auto* n = core::json::textfeld(*o, "name"))
            zeilen.push_back("Ordner: " + journaltext_bereinigen(*n));
    // The first key found wins, so a call that carries both "betreff" and "title" adds one title,
    // not two.
    for (auto s : {"betreff", "titel", "title"})
        if (const auto* t = core::json::textfeld(args, s)) {
            zeilen.push_back(journaltext_bereinigen(*t));
            break;
        }
    if (const auto* vorschau = core::json::feld(args, "_kelvoMailPreview"))
        for (auto [s, name] :
             std::array<std::pair<const char*, const char*>, 4>{{{"subject", "E-Mail"},
                                                                 {"sender", "Von"},
                                                                 {"sourceFolder", "Aus Ordner"},
                                                                 {"targetFolder", "Zielordner"}}})
            if (const auto* t = core::json::textfeld(*vorschau, s))
                zeilen.push_back(std::string(name) + ": " + journaltext_bereinigen(*t));
    // A row without a text value is passed over; one with a value but no label is shown under
    // "Bezug".
    if (const auto* vorgang = core::json::feld(args, "_kelvoOperationPreview"))
        if (const auto* reihen = core::json::feld(*vorgang, "rows"); reihen && reihen->is_array())
            for (const auto& r : *reihen)
                if (const auto* v = core::json::textfeld(r, "value")) {
                    const auto* l = core::json::textfeld(r, "label");
                    zeilen.push_back(journaltext_bereinigen(l ? *l : std::string("Bezug")) + ": " +
                                     journaltext_bereinigen(*v));
                }
    // The log prints this text after a fixed "Bezug" heading, so an entry without references gets
    // a sentence instead of a blank.
    if (zeilen.empty())
        return "Siehe ursprünglichen Auftrag; keine weiteren geprüften Bezeichnungen gespeichert";
    std::string text = zeilen.front();
    for (std::size_t i = 1; i < zeilen.size(); ++i) text += " · " + zeilen[i];
    return text;
}

// Formats milliseconds since 1970 as a UTC date and time, or gives nothing when the year would not
// fit four digits. Callers choose the wording for that case themselves.
std::optional<std::string> kalenderzeit(std::int64_t ms) {
    using namespace std::chrono;
    // The four-digit years 0000 to 9999 of the pattern.
    if (ms < -62'167'219'200'000 || ms > 253'402'300'799'999) return std::nullopt;
    const sys_time<milliseconds> t{milliseconds(ms)};
    // Rounding down, not towards zero, keeps times before 1970 right: -1 ms belongs to 31.12.1969,
    // and the remainder t - tag is then 86,399,999 ms, shown as 23:59:59. Truncation would leave a
    // negative time of day.
    const auto tag = floor<days>(t);
    const year_month_day ymd{tag};
    const hh_mm_ss<milliseconds> uhr{t - tag};
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(ymd.day()),
                       static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()),
                       uhr.hours().count(), uhr.minutes().count(), uhr.seconds().count());
}

}  // namespace

// Names no time zone; aktionsjournal_erstellen writes "UTC" behind it.
std::string journalzeit(std::int64_t ms) {
    return kalenderzeit(ms).value_or("Zeit nicht verfügbar");
}

// Swaps single characters that have a meaning in Markdown or would end a line, so the length stays
// the same: "a|b\n" becomes "a b ". The characters are ASCII and so cannot occur inside a
// multi-byte UTF-8 letter, which is why going byte by byte is enough.
std::string journaltext_bereinigen(std::string_view text) {
    std::string aus(text);
    for (auto& c : aus) {
        if (c == '\n' || c == '\r' || c == '|')
            c = ' ';
        else if (c == '`')
            c = '\'';
    }
    return aus;
}

// The core table is asked first and ends the search even when its entry has no journal name; the
// second table matters only for tools the core table does not know. The result is a view into a
// card or a literal, so it must not outlive the card.
std::string_view werkzeug_bezeichnung(std::string_view w) {
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(w))
        return karte->journal.empty() ? "Protokollierter Arbeitsschritt" : karte->journal;
    if (const auto* karte = mitarbeiterkarte_finden(w); karte && !karte->journal.empty())
        return karte->journal;
    return "Protokollierter Arbeitsschritt";
}

// Only "erledigt" reads as a confirmed execution. A status this list does not know falls through
// to the last line, so a newly added one is shown as unconfirmed until it gets its own wording
// here.
std::string_view aktionsstatus_bezeichnung(std::string_view s) {
    if (s == "erledigt") return "Bestätigt ausgeführt";
    if (s == "bestaetigt") return "Freigegeben – Ausführung ausstehend";
    if (s == "laeuft") return "Ausführung läuft – Ergebnis ausstehend";
    if (s == "queued" || s == "waiting_user") return "Eingereiht – Ergebnis ausstehend";
    if (s == "freigabe") return "Deine Antwort fehlt – nicht ausgeführt";
    if (s == "abgelaufen") return "Abgelaufen – nicht ausgeführt";
    if (s == "abgelehnt" || s == "cancelled") return "Abgebrochen beziehungsweise abgelehnt";
    if (s == "failed") return "Fehlgeschlagen";
    if (s == "ausgang_pruefen" || s == "ausgang_unbekannt")
        return "Ergebnis unklar – keine Erfolgsbestätigung";
    return "Keine bestätigte Ausführung";
}

namespace {

// Why an action did not succeed, by its status and result; none for one that did or is under
// way on its own.
std::optional<std::string> grund(std::string_view status, const json& ergebnis) {
    if (status == "abgelehnt") return "abgelehnt.";
    if (status == "cancelled") return "abgebrochen.";
    if (status == "abgelaufen") return "die Freigabe ist abgelaufen.";
    if (status == "freigabe") return "deine Freigabe fehlt noch.";
    if (status == "bestaetigt") return "freigegeben, die Ausführung steht noch aus.";
    if (status == "nicht_ausgefuehrt") return "konnte gerade nicht laufen.";
    if (status == "ausgang_pruefen" || status == "ausgang_unbekannt")
        return "das Ergebnis ist unklar, es gibt keine Erfolgsbestätigung.";
    if (status == "queued" || status == "waiting_user")
        return "übergeben, die Ausführung ist noch nicht bestätigt.";
    // "erledigt", "laeuft" and unknown statuses leave here without a reason, which tells
    // nicht_ausgefuehrt_zeile to write no line. Below this point the status is "failed".
    if (status != "failed") return std::nullopt;
    // The user's own text where a refusal has one beside the model's.
    const auto* fehler = core::json::textfeld(ergebnis, "nutzerfehler");
    if (!fehler) fehler = core::json::textfeld(ergebnis, "fehler");
    if (!fehler || core::utf8::ist_leer(*fehler)) return "fehlgeschlagen.";
    // Trimming comes before the look at the last character, as a trailing space would hide a full
    // stop and lead to a second one. "Ordner fehlt" becomes "Ordner fehlt.", while "Ordner fehlt?"
    // stays as it is.
    std::string text = journaltext_bereinigen(core::utf8::trimmen(*fehler));
    if (!text.ends_with('.') && !text.ends_with('?') && !text.ends_with('!')) text += '.';
    return text;
}

// The action's object as the line names it, and the words a sentence would name it by.
std::string gegenstand(const json& args, std::vector<std::string>& bezuege) {
    // References are kept in lower case because nennt_als_erledigt searches for them in a
    // lower-cased sentence.
    const auto merken = [&](const json& w) {
        if (auto t = kurztext_aus_wert(w)) bezuege.push_back(core::klein(*t));
    };
    // Recipients are noted here as references only; whether they show up in the visible text is up
    // to mailbezug_kurz.
    for (auto s : {"an", "kopie", "blindkopie"})
        if (const auto* liste = core::json::feld(args, s); liste && liste->is_array())
            for (const auto& e : *liste) merken(e);
    // The visible text is built by precedence: mailbezug_kurz, then the preview's subject if that
    // was empty, then a title from the arguments. The target folder is added in either case. With
    // nothing from mailbezug_kurz, a subject "Rechnung" and a folder "Archiv" give „Rechnung“ nach
    // „Archiv“; the folder alone gives nach „Archiv“.
    std::string text = mailbezug_kurz(args);
    if (const auto* vorschau = core::json::feld(args, "_kelvoMailPreview")) {
        const auto feld = [&](std::string_view s) {
            const auto* w = core::json::feld(*vorschau, s);
            return kurztext_aus_wert(w ? *w : json());
        };
        const auto betreff = feld("subject");
        const auto ziel = feld("targetFolder");
        if (betreff) {
            merken(*betreff);
            if (text.empty()) text = "„" + *betreff + "“";
        }
        if (ziel) {
            merken(*ziel);
            text += (text.empty() ? "nach „" : " nach „") + *ziel + "“";
        }
    }
    for (auto s : {"betreff", "titel", "title", "name", "text"}) {
        const auto* t = core::json::feld(args, s);
        // "text" is a last resort. Once the object has a name it is skipped altogether, so its
        // words do not become references either. The other keys are noted as references even when
        // the visible text is already settled.
        if (!t || (std::string_view(s) == "text" && !text.empty())) continue;
        merken(*t);
        if (auto k = kurztext_aus_wert(*t); k && text.empty()) text = "„" + *k + "“";
    }
    return journaltext_bereinigen(text);
}

}  // namespace

// Falls back to kAllgemeinworte, so there is a result for any tool name. Unlike
// werkzeug_bezeichnung, a core card without words does not end the search. Return the card's own
// object and not a copy: callers recognise a kind by comparing addresses, as with kVersandworte.
const app::werkzeugruf::Erledigtworte& erledigtworte(std::string_view werkzeug) {
    namespace w = app::werkzeugruf;
    if (const auto* karte = w::kern_werkzeugdefinition_finden(werkzeug); karte && karte->worte)
        return *karte->worte;
    if (const auto* karte = mitarbeiterkarte_finden(werkzeug); karte && karte->worte)
        return *karte->worte;
    return w::kAllgemeinworte;
}

namespace {

// Tells whether a sentence speaks of this failed change. A reference is enough by itself:
// "rechnung" matches "Die Rechnung ist verschoben." without a look at the verb. Without such a hit
// the tool's done words decide, unless nur_bezug forbids it.
bool nennt_als_erledigt(std::string_view satz, const Unerledigt& f) {
    const auto t = core::klein(satz);
    // References under three bytes are ignored, because a plain substring search would find them
    // inside unrelated words.
    for (const auto& b : f.bezuege)
        if (b.size() >= 3 && t.find(b) != std::string::npos) return true;
    if (f.nur_bezug) return false;
    const auto& worte = erledigtworte(f.werkzeug);
    for (const auto liste : {worte.woerter, worte.englisch})
        for (const auto w : liste)
            if (t.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

// Builds the line for a change that is not confirmed, or nothing where grund knows no reason.
// Calls already handed over get wording of their own, since "Nicht ausgeführt" would be wrong for
// something that may still succeed; the rest goes through nicht_ausgefuehrt_satz.
std::optional<std::string> nicht_ausgefuehrt_zeile(std::string_view werkzeug,
                                                   std::string_view status, const json& argumente,
                                                   const json& ergebnis) {
    const auto warum = grund(status, ergebnis);
    if (!warum) return std::nullopt;
    if (status == "queued" || status == "waiting_user") {
        std::vector<std::string> bezuege;
        const auto was = gegenstand(argumente, bezuege);
        // The receipt may be ahead of the status: with a state of "running" the work has begun, so
        // the line says so and not that it awaits confirmation.
        const auto* beleg = core::json::feld(ergebnis, "receipt");
        const auto* zustand = beleg ? core::json::textfeld(*beleg, "state") : nullptr;
        if (zustand && *zustand == "running")
            return fmt::format(
                "Läuft noch: {}{} — der Auftrag wird gerade ausgeführt; das Ergebnis melde ich "
                "hier, sobald es feststeht.",
                handlungsbezeichnung(werkzeug), was.empty() ? std::string() : " (" + was + ")");
        // Comparing addresses asks whether the tool shares the word set for sending mail, so a
        // further sending tool gets this wording as soon as its card points to the same set.
        const bool versand = &erledigtworte(werkzeug) == &app::werkzeugruf::kVersandworte;
        return fmt::format("Noch nicht bestätigt: {}{} — {}", werkzeug_bezeichnung(werkzeug),
                           was.empty() ? std::string() : " (" + was + ")",
                           versand ? "an den Postausgang übergeben, der Versand ist noch nicht "
                                     "bestätigt."
                                   : *warum);
    }
    // An approved action that has not started ends up here too and reads "Nicht ausgeführt: … —
    // freigegeben, die Ausführung steht noch aus."
    return nicht_ausgefuehrt_satz(werkzeug, argumente, *warum);
}

// Gives the visible name alone, in the same wording the failure lines use; the references gathered
// along the way are dropped.
std::string aktionsgegenstand(const json& argumente) {
    std::vector<std::string> bezuege;
    return gegenstand(argumente, bezuege);
}

std::string_view handlungsbezeichnung(std::string_view werkzeug) {
    // A send not yet run was never handed over, whatever the journal calls a send that was.
    return &erledigtworte(werkzeug) == &app::werkzeugruf::kVersandworte
               ? std::string_view("E-Mail senden")
               : werkzeug_bezeichnung(werkzeug);
}

// The reason is set in as given, so the caller supplies its full stop. A tool titled X with the
// object „Rechnung“ and the reason "abgebrochen." gives "Nicht ausgeführt: X („Rechnung“) —
// abgebrochen."; without an object the brackets vanish. The parameter hides the function grund
// inside this body.
std::string nicht_ausgefuehrt_satz(std::string_view werkzeug, const json& argumente,
                                   std::string_view grund) {
    std::vector<std::string> bezuege;
    const auto was = gegenstand(argumente, bezuege);
    return fmt::format("Nicht ausgeführt: {}{} — {}", handlungsbezeichnung(werkzeug),
                       was.empty() ? std::string() : " (" + was + ")", grund);
}

// Collects the changes of a job that did not succeed, each with its finished line and the words by
// which a sentence would refer to it. The rows are taken as oldest first, since a higher index
// counts as later. Each remaining row is compared with the others and their arguments are parsed
// again, so the effort grows with the square of the row count.
Ergebnis<std::vector<Unerledigt>> fehlschlaege_der_arbeit(MitarbeiterDb& db, std::int64_t arbeit,
                                                          const Werkzeugregister& register_) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<Unerledigt> aus;
    for (std::size_t i = 0; i < zeilen->size(); ++i) {
        const auto& z = (*zeilen)[i];
        // Reads change nothing and so cannot be missed by the user; entries whose tool name starts
        // with "ablauf." are left out as well.
        if (eingebautes_werkzeug_ist_lesend(register_, z.werkzeug) ||
            z.werkzeug.starts_with("ablauf."))
            continue;
        const auto args = json_oder_null(z.argumente);
        std::vector<std::string> bezuege;
        const auto was = gegenstand(args, bezuege);
        // A later success stands in only for the same call: the same tool on the same object.
        const bool nachgeholt =
            std::any_of(zeilen->begin() + static_cast<std::ptrdiff_t>(i) + 1, zeilen->end(),
                        [&](const Aktionszeile& spaeter) {
                            // Looks at the stored status, not at the receipt. A later call that
                            // was merely handed over silences the earlier failure, but it is
                            // judged by its receipt when its own turn comes.
                            if (spaeter.werkzeug != z.werkzeug || spaeter.status != "erledigt")
                                return false;
                            std::vector<std::string> andere;
                            // The left side must run first, because it fills andere for the
                            // comparison on the right. Both have to agree: the visible text may be
                            // equal while the references, for instance the recipients, differ, and
                            // then the later call does not make up for this one.
                            return gegenstand(json_oder_null(spaeter.argumente), andere) == was &&
                                   andere == bezuege;
                        });
        if (nachgeholt) continue;
        const auto ergebnis = json_oder_null(z.ergebnis);
        // Done with a receipt that is only queued: handed over, not confirmed.
        const auto status = z.status == "erledigt" && ergebnis.is_object()
                                ? receipt_action_status(ergebnis)
                                : z.status;
        auto zeile = nicht_ausgefuehrt_zeile(z.werkzeug, status, args, ergebnis);
        if (!zeile) continue;
        // Beside a confirmed call of the same tool, a sentence is about this one only by what
        // sets it apart: its done words and a shared target name the confirmed one as well.
        bool nur_bezug = false;
        for (const auto& andere : *zeilen) {
            if (andere.werkzeug != z.werkzeug || andere.status != "erledigt") continue;
            nur_bezug = true;
            std::vector<std::string> geteilt;
            (void)gegenstand(json_oder_null(andere.argumente), geteilt);
            // A failed move of "Rechnung" to "Archiv" beside a confirmed move of "Angebot" to
            // "Archiv" keeps "rechnung" and loses "archiv". Otherwise a true sentence about the
            // second move would be struck from the answer for naming the shared folder.
            std::erase_if(bezuege, [&](const std::string& b) {
                return std::ranges::find(geteilt, b) != geteilt.end();
            });
        }
        aus.push_back(Unerledigt{std::move(*zeile), std::move(bezuege), z.werkzeug, nur_bezug});
    }
    return aus;
}

using antwortstuecke::saetze;
using antwortstuecke::Stueck;
using antwortstuecke::stuecke;
using antwortstuecke::zusammensetzen;

// Removes from the answer what presents a failed change as done and hands the failure lines to
// zusammensetzen, without a fixed position for them. With no failures the answer comes back
// unchanged, byte for byte.
std::string antwort_mit_fehlschlaegen(std::string_view antwort,
                                      const std::vector<Unerledigt>& fehlschlaege) {
    if (fehlschlaege.empty()) return std::string(antwort);
    const auto nennt = [&](std::string_view satz) {
        return std::ranges::any_of(
            fehlschlaege, [&](const Unerledigt& f) { return nennt_als_erledigt(satz, f); });
    };
    auto teile = stuecke(antwort);
    for (auto& t : teile) {
        // A piece without readable text cannot claim anything and stays.
        if (t.lesen.empty()) continue;
        if (t.art != Stueck::Art::Absatz) {
            // Outside paragraphs one matching sentence removes the whole piece, since a list item
            // or table row with a part cut out would lose its form.
            t.weg = std::ranges::any_of(saetze(t.lesen), nennt);
            continue;
        }
        // In a paragraph only the sentence goes; the journal's lines say what did not run.
        std::string rest;
        // Splits t.text and not t.lesen, because the sentences that stay are joined directly, with
        // no separator, and become the paragraph's new text.
        for (const auto satz : saetze(t.text))
            if (!nennt(satz)) rest += satz;
        t.weg = core::utf8::ist_leer(rest);
        // The removed sentence may have been the last one and taken the line end with it;
        // restoring it keeps the next piece from running into this one.
        t.text = rest.empty() || rest.ends_with('\n') ? rest : rest + "\n";
    }
    std::string zeilen;
    // A line already contained in the text is skipped, so two equal failures are reported once.
    for (const auto& f : fehlschlaege)
        if (zeilen.find(f.zeile) == std::string::npos)
            zeilen += (zeilen.empty() ? "" : "\n") + f.zeile;
    return zusammensetzen(teile, std::nullopt, zeilen);
}

// Writes the full log as Markdown, one section per row. No row is filtered out here, unlike in the
// failure list and the short job journal. jetzt affects the heading only; a database error is
// passed on before any text is built.
Ergebnis<std::string> aktionsjournal_erstellen(MitarbeiterDb& db,
                                               std::optional<std::int64_t> arbeit,
                                               std::int64_t jetzt) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    // Kept as an optional so that "UTC" follows a real time only; when the time cannot be shown,
    // the fallback text stands alone.
    const auto stand = kalenderzeit(jetzt);
    std::string text = "Aktionsprotokoll · Stand " +
                       (stand ? *stand + " UTC" : journalzeit(jetzt)) +
                       "\n\nNur tatsächlich protokollierte Aufrufe. Die Zeit bezeichnet den "
                       "Aufruf; der Status nennt den bestätigten Ausgang. Eine Serverannahme beim "
                       "Versand ist keine Zustell- oder Lesebestätigung.\n\n";
    for (const auto& z : *zeilen) {
        const auto args = json_oder_null(z.argumente);
        const auto ergebnis = json_oder_null(z.ergebnis);
        const auto* erstellt = core::json::feld(ergebnis, "created");
        // The result's "created" being false means the call found an existing topic, and the usual
        // title would suggest a new one. A missing field, or one that is not a boolean, keeps the
        // usual title.
        const std::string_view titel =
            hat_weg(z.werkzeug, Weg::Thema) && erstellt && *erstellt == false
                ? std::string_view("Vorhandenes Thema wiederverwenden")
                : werkzeug_bezeichnung(z.werkzeug);
        text += fmt::format(
            "### {}\n\n**Zeitpunkt:** {} UTC\n\n**Status:** {}\n\n**Bezug:** {}\n\n**Referenz:** "
            "{}\n\n",
            titel, journalzeit(z.zeit), aktionsstatus_bezeichnung(z.status), bezug(args, ergebnis),
            z.id);
    }
    if (zeilen->empty()) text += "\n" + std::string(kJournalLeer) + "\n";
    return text;
}

namespace {

namespace w = app::werkzeugruf;

// The kinds of change the cards name, the general one last.
const std::vector<const w::Erledigtworte*>& arten() {
    // Built once, on the first call, and shared afterwards. Tools that point to the same word set
    // count as one kind, since duplicates are found by address. The order matters: behauptete_art
    // lets the earlier kind win a tie, so the specific kinds must come before the general one.
    static const std::vector<const w::Erledigtworte*> liste = [] {
        std::vector<const w::Erledigtworte*> a;
        const auto dazu = [&](const w::Erledigtworte* x) {
            if (x && x != &w::kAllgemeinworte && std::ranges::find(a, x) == a.end()) a.push_back(x);
        };
        for (const auto& k : w::KERN_WERKZEUGE) dazu(k.worte);
        for (const auto& k : mitarbeiterkarten()) dazu(k.worte);
        a.push_back(&w::kAllgemeinworte);
        return a;
    }();
    return liste;
}

// The words of a text: runs of letters and digits (every byte of a multi-byte UTF-8 letter
// counts as one), as written.
std::vector<std::string_view> woerter(std::string_view text) {
    // The views point into the given text, so the caller has to keep that string alive and
    // unchanged while using the words.
    std::vector<std::string_view> aus;
    std::size_t anfang = std::string_view::npos;
    // Runs one step beyond the end and sees a space there, which closes a word that reaches the
    // end. For "ab c", i = 2 closes "ab" and i = 4 closes "c".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const auto c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        // The hyphen belongs to the word, so "E-Mail" stays one word. The byte is unsigned because
        // std::isalnum is undefined for negative values.
        const bool teil = c >= 0x80 || std::isalnum(c) || c == '-';
        if (teil && anfang == std::string_view::npos) anfang = i;
        if (!teil && anfang != std::string_view::npos) {
            aus.push_back(text.substr(anfang, i - anfang));
            anfang = std::string_view::npos;
        }
    }
    return aus;
}

// Expects a whole word in lower case. English contractions are listed without their ending because
// woerter splits at a plain apostrophe: "didn't" arrives as "didn" and "t".
bool ist_verneinung(std::string_view wort) {
    static constexpr std::string_view kVerneint[] = {
        "nicht",  "nichts", "kein", "keine",   "keinen", "keinem", "keiner",
        "keines", "nie",    "not",  "nothing", "no",     "never",  "none",
        "didn",   "haven",  "hasn", "isn",     "wasn",   "couldn"};
    return std::ranges::find(kVerneint, wort) != std::end(kVerneint);
}

// Whether a negation stands in the sentence before byte `pos` (of its lower-case form).
bool verneint_vor(std::string_view klein, std::size_t pos) {
    // Only what comes earlier counts. In "gesendet, nicht gelöscht" the word "gesendet" is free
    // and "gelöscht" is negated.
    return std::ranges::any_of(woerter(klein.substr(0, pos)), ist_verneinung);
}

// What the user's request asks for: the kinds of change by their stems, and the targets it
// names (the capitalised words after a verb of such a change or a preposition of place).
struct Nutzerauftrag {
    // Points into the cards without owning them; a kind appears once, in the order the request
    // brings it up.
    std::vector<const w::Erledigtworte*> arten;
    std::vector<std::string> ziele;  // lower case
};

// Reads the request word by word with one switch, sammeln. A verb of change or a preposition turns
// it on, capitalised words are then collected, articles are passed over and another lower-case
// word turns it off. Given a stem "verschieb" and none that fits the nouns, "Verschiebe die
// Rechnung in den Ordner Archiv" yields the targets "rechnung", "ordner" and "archiv".
Nutzerauftrag auftrag_lesen(std::string_view text) {
    static constexpr std::string_view kOrt[] = {"in", "ins", "nach", "an", "unter",
                                                "zu", "zum", "zur",  "im", "auf"};
    static constexpr std::string_view kArtikel[] = {"der",   "die",   "das",    "den",   "dem",
                                                    "des",   "ein",   "eine",   "einen", "einem",
                                                    "einer", "beide", "beiden", "meine", "meinen"};
    Nutzerauftrag a;
    bool sammeln = false;
    for (const auto wort : woerter(text)) {
        const auto klein = core::klein(wort);
        bool verb = false;
        // The search does not stop at the first hit, because several kinds may share a stem and
        // the request then counts for all of them.
        for (const auto* art : arten())
            for (const auto stamm : art->auftrag)
                if (klein.starts_with(stamm)) {
                    verb = true;
                    if (std::ranges::find(a.arten, art) == a.arten.end()) a.arten.push_back(art);
                }
        // std::isupper judges ASCII letters only, so a word that starts with a multi-byte letter
        // is compared with its lower-case form: "Ämter" differs from "ämter" and counts as
        // capitalised.
        const bool gross = static_cast<unsigned char>(wort.front()) < 0x80
                               ? std::isupper(static_cast<unsigned char>(wort.front())) != 0
                               : klein != wort;
        if (verb || std::ranges::find(kOrt, klein) != std::end(kOrt)) {
            sammeln = true;
            continue;
        }
        if (!sammeln) continue;
        // A capitalised word under three bytes is not collected and, not being an article, ends
        // the run.
        if (gross && klein.size() >= 3)
            a.ziele.push_back(klein);
        else if (std::ranges::find(kArtikel, klein) == std::end(kArtikel))
            sammeln = false;
    }
    return a;
}

// Where the done words of the kind stand in the sentence, German and English, that no negation
// precedes.
std::vector<std::size_t> wortstellen(std::string_view klein, const w::Erledigtworte& art) {
    // Searches for substrings, so a done word inside a longer word counts too. After a hit the
    // search moves on by one byte, which finds repeats. The positions are grouped by word and not
    // sorted. A negation rules out the hits behind it, not those before it.
    std::vector<std::size_t> aus;
    for (const auto liste : {art.woerter, art.englisch})
        for (const auto wort : liste)
            for (auto pos = klein.find(wort); pos != std::string_view::npos;
                 pos = klein.find(wort, pos + 1))
                if (!verneint_vor(klein, pos)) aus.push_back(pos);
    return aus;
}

bool nennt_wort(std::string_view klein, const w::Erledigtworte& art) {
    return !wortstellen(klein, art).empty();
}

// Whether the sentence states the change as a fact of its own: someone did it ("ich habe",
// "I have"), or it is so ("ist gespeichert", "wurde abgesagt", "ist jetzt markiert"), or it
// opens with the done word or the user's own thing ("Deine Abwesenheitsnotiz …").
bool mit_sprecher(std::string_view klein, const w::Erledigtworte& art) {
    // The phrase must open the sentence or follow a space; otherwise the short "i " would match
    // the end of any word in -i. This test does not look at where the done word stands.
    for (std::string_view p :
         {"ich habe", "ich hab ", "ich ", "wir haben", "die aktion", "der ordner", "die mail",
          "die e-mail", "die nachricht", "alles erledigt", "i have", "i've", "i ", "done"})
        if (klein.starts_with(p) ||
            klein.find(std::string(" ") + std::string(p)) != std::string_view::npos)
            return true;
    const auto anfang = core::utf8::trimmen_anfang(klein);
    for (std::string_view p : {"regel gespeichert", "ist ", "sind ", "wurde ", "wurden ", "dein ",
                               "deine ", "your ", "it's ", "it is "})
        if (anfang.starts_with(p)) return true;
    // The entries end in a space because the done word must follow at once: "ist gespeichert"
    // fits, "ist gestern gespeichert" does not pass by this list.
    static constexpr std::string_view kZustand[] = {"ist ",   "sind ", "wurde ", "wurden ",
                                                    "jetzt ", "nun ",  "is ",    "are ",
                                                    "was ",   "were ", "been ",  "now "};
    for (const auto pos : wortstellen(klein, art)) {
        // The pointer difference is the number of bytes trimmed at the start. With two leading
        // spaces it is 2, and a done word found at position 2 therefore opens the sentence. This
        // needs trimmen_anfang to return a view into klein.
        if (pos == static_cast<std::size_t>(anfang.data() - klein.data())) return true;
        const auto davor = klein.substr(0, pos);
        if (std::ranges::any_of(kZustand, [&](std::string_view z) { return davor.ends_with(z); }))
            return true;
    }
    return false;
}

// The kind of change the sentence states as done, by the cards' words and the targets the user
// named; none for a question, a negated statement or one that states no change. Words several
// kinds share go to a kind the journal confirms (a file plan's "verschoben" is no mail move).
const w::Erledigtworte* behauptete_art(std::string_view satz, const Nutzerauftrag& auftrag,
                                       std::span<const w::Erledigtworte* const> belegt = {}) {
    // This copy must live as long as worte below, whose entries are views into it.
    const auto klein = core::klein(satz);
    // A question mark anywhere in the sentence is enough to treat it as no claim.
    if (klein.find('?') != std::string::npos) return nullptr;
    const auto gefragt = [&](const w::Erledigtworte* art) {
        return std::ranges::find(auftrag.arten, art) != auftrag.arten.end();
    };
    const auto worte = woerter(klein);
    // Targets are compared with whole words, so "archiv" is not found in "archivierung".
    const bool nennt_ziel = std::ranges::any_of(auftrag.ziele, [&](const std::string& z) {
        return std::ranges::find(worte, std::string_view(z)) != worte.end();
    });
    // Of the kinds whose words the sentence states, the one the user asked for, else the one
    // whose request stems the sentence names ("Die Regel …"), else the first.
    const auto im_satz = [&](const w::Erledigtworte* art) {
        return std::ranges::any_of(worte, [&](std::string_view wort) {
            return std::ranges::any_of(art->auftrag,
                                       [&](std::string_view st) { return wort.starts_with(st); });
        });
    };
    const w::Erledigtworte* gewaehlt = nullptr;
    int vorrang = -1;
    for (const auto* art : arten())
        if (nennt_wort(klein, *art) && (mit_sprecher(klein, *art) || gefragt(art))) {
            // The general kind is never ranked as confirmed. erledigungsbehauptung_belegen adds it
            // to belegt for each confirmed row, so it would otherwise beat the kind the user asked
            // for.
            const bool bestaetigt =
                art != &w::kAllgemeinworte && std::ranges::find(belegt, art) != belegt.end();
            // If "verschoben" belongs to two kinds, the confirmed one scores 3 and the one asked
            // for 2, so the confirmed one is chosen. Only a higher rank replaces the current
            // choice, so equal ranks leave the first kind of arten() in place.
            const int r = bestaetigt ? 3 : gefragt(art) ? 2 : im_satz(art) ? 1 : 0;
            if (r > vorrang) {
                gewaehlt = art;
                vorrang = r;
            }
        }
    if (gewaehlt) return gewaehlt;
    // Without a done word, naming the user's own target still counts as a claim: with the target
    // "archiv", "Alles liegt im Archiv." is put down to the first specific kind requested,
    // provided no card's done words occur in it. There is no verb to test here, so a negation
    // anywhere in the sentence rules it out.
    if (!nennt_ziel || std::ranges::any_of(worte, ist_verneinung)) return nullptr;
    for (const auto* art : auftrag.arten)
        if (art != &w::kAllgemeinworte) return art;
    return nullptr;
}

// Whether a kind's "nothing done" sentence would deny what a confirmed or handed-over change
// of another kind did: it names one of that kind's done words ("nichts verschoben" beside a
// file plan's moves, "nichts gelöscht" beside a discarded draft).
bool bestreitet(std::string_view nichts, std::span<const w::Erledigtworte* const> getan) {
    // The general words are left out of the comparison, because the caller puts that kind in its
    // lists after each counted row and it would then bear on every sentence tested.
    const auto klein = core::klein(nichts);
    return std::ranges::any_of(getan, [&](const w::Erledigtworte* art) {
        return art != &w::kAllgemeinworte &&
               std::ranges::any_of(art->woerter, [&](std::string_view wort) {
                   return klein.find(wort) != std::string::npos;
               });
    });
}

}  // namespace

// Judges the text by itself, with no request and no journal. Since no kind counts as asked for, a
// done word needs one of the forms from mit_sprecher, and a bare target name is not enough.
bool behauptet_erledigung(std::string_view antwort) {
    const Nutzerauftrag ohne;
    return std::ranges::any_of(
        saetze(antwort), [&](std::string_view s) { return behauptete_art(s, ohne) != nullptr; });
}

// Gives one line per change in the order of the rows, with equal lines once. Earlier failures stay
// listed even if a later call succeeded, unlike in fehlschlaege_der_arbeit.
Ergebnis<std::vector<std::string>> auftragsjournal_zeilen(MitarbeiterDb& db, std::int64_t arbeit,
                                                          const Werkzeugregister& register_) {
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    std::vector<std::string> aus;
    for (const auto& z : *zeilen) {
        if (eingebautes_werkzeug_ist_lesend(register_, z.werkzeug)) continue;
        const auto args = json_oder_null(z.argumente);
        const auto ergebnis = json_oder_null(z.ergebnis);
        const auto status = z.status == "erledigt" && ergebnis.is_object()
                                ? receipt_action_status(ergebnis)
                                : z.status;
        std::vector<std::string> bezuege;
        const auto was = gegenstand(args, bezuege);
        const auto klammer = was.empty() ? std::string() : " (" + was + ")";
        std::string zeile;
        // The order of the cases matters: nicht_ausgefuehrt_zeile would also accept "freigabe" and
        // call it not executed, so the line that asks for the user's answer must come first. The
        // last case takes statuses without a reason, such as "laeuft".
        if (status == "erledigt")
            zeile = "Erledigt: " + std::string(werkzeug_bezeichnung(z.werkzeug)) + klammer;
        else if (status == "freigabe")
            zeile = "Wartet auf dich: " + std::string(handlungsbezeichnung(z.werkzeug)) + klammer +
                    " — deine Freigabe fehlt noch.";
        else if (auto n = nicht_ausgefuehrt_zeile(z.werkzeug, status, args, ergebnis))
            zeile = std::move(*n);
        else
            zeile = "Läuft noch: " + std::string(handlungsbezeichnung(z.werkzeug)) + klammer;
        if (std::ranges::find(aus, zeile) == aus.end()) aus.push_back(std::move(zeile));
    }
    if (!aus.empty()) return aus;
    // A request for a change that made none says so; a question gets no journal.
    auto text = auftragstext_laden(db, arbeit);
    if (!text) return std::unexpected(text.error());
    // Without a verb of change in the request the list stays empty, which the caller has to
    // expect.
    if (!auftrag_lesen(*text).arten.empty()) aus.emplace_back(kKeineAenderung);
    return aus;
}

// Checks the sentences of an answer for claims of a change. If none is left after the checks, the
// answer returns unchanged; otherwise the claiming pieces are replaced by what
// bestaetigte_arbeit_beschreiben reports. That applies to confirmed claims too, so the wording
// about changes comes from the journal and not from the answer.
Ergebnis<std::string> erledigungsbehauptung_belegen(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view antwort,
    const Arbeitsbeschreibung& bestaetigte_arbeit_beschreiben, const Werkzeugregister& register_) {
    // An empty answer has nothing to check, and one that opens like the log is not examined
    // sentence by sentence; both are replaced as a whole.
    if (core::utf8::ist_leer(antwort) ||
        core::utf8::trimmen_anfang(antwort).starts_with("Aktionsprotokoll"))
        return bestaetigte_arbeit_beschreiben(db, arbeit);
    auto auftragstext = auftragstext_laden(db, arbeit);
    if (!auftragstext) return std::unexpected(auftragstext.error());
    const auto auftrag = auftrag_lesen(*auftragstext);
    // The kinds of change the job's journal confirms, and those it has only handed over.
    auto zeilen = protokollierte_aktionen_laden(db, arbeit);
    if (!zeilen) return std::unexpected(zeilen.error());
    // A kind may be entered several times, and in both lists; later code only asks whether it is
    // contained.
    std::vector<const w::Erledigtworte*> bestaetigt, uebergeben;
    for (const auto& z : *zeilen) {
        if (eingebautes_werkzeug_ist_lesend(register_, z.werkzeug)) continue;
        const auto status =
            z.status == "erledigt" ? receipt_action_status(json_oder_null(z.ergebnis)) : z.status;
        // Failed, refused and waiting actions yield no list, so a claim about their kind finds no
        // support below.
        auto* liste = status == "erledigt"                             ? &bestaetigt
                      : status == "queued" || status == "waiting_user" ? &uebergeben
                                                                       : nullptr;
        if (!liste) continue;
        liste->push_back(&erledigtworte(z.werkzeug));
        // A sentence such as "alles erledigt" names no specific kind, so any counted change also
        // backs the general one.
        liste->push_back(&w::kAllgemeinworte);
    }
    // Every piece is read, inside lists, tables and notices too; each sentence of it.
    auto stuecke_ = stuecke(antwort);
    // Holds one entry per sentence, in reading order, and keeps those without a claim as null so
    // that the positions stay usable.
    std::vector<std::pair<std::size_t, const w::Erledigtworte*>> teile;  // piece, kind
    bool behauptet = false;
    for (std::size_t i = 0; i < stuecke_.size(); ++i)
        for (const auto s : saetze(stuecke_[i].lesen)) {
            teile.emplace_back(i, behauptete_art(s, auftrag, bestaetigt));
            behauptet = behauptet || teile.back().second;
        }
    if (!behauptet) return std::string(antwort);
    std::vector<std::string_view> satztexte;
    // Must walk the pieces and sentences exactly as the loop that filled teile, because the next
    // loop uses one index k for both. A sentence skipped in only one of them would shift the rest.
    for (const auto& t : stuecke_)
        for (const auto s : saetze(t.lesen)) satztexte.push_back(s);
    const auto enthalten = [](const std::vector<const w::Erledigtworte*>& v,
                              const w::Erledigtworte* art) {
        return std::ranges::find(v, art) != v.end();
    };
    // A sentence about a change only handed over stands where it names no done word ("ist im
    // Ausgang"); one that calls it done gives way to what the journal holds.
    behauptet = false;
    // Clearing a kind here changes which pieces go, so behauptet is worked out afresh. A kind that
    // is also confirmed is not cleared.
    for (std::size_t k = 0; k < teile.size(); ++k) {
        auto& art = teile[k].second;
        if (art && !enthalten(bestaetigt, art) && enthalten(uebergeben, art) &&
            !nennt_wort(core::klein(satztexte[k]), *art))
            art = nullptr;
        behauptet = behauptet || art;
    }
    if (!behauptet) return std::string(antwort);
    auto belegt = bestaetigte_arbeit_beschreiben(db, arbeit);
    if (!belegt) return belegt;
    // A kind the journal holds no confirmed change of is said to be untouched where the user
    // asked for it or nothing at all is confirmed; a job without any confirmed action would
    // otherwise be left without an answer.
    const bool nur_nichts = core::utf8::ist_leer(*belegt) || *belegt == kKeineAktionBestaetigt;
    std::string ersatz;
    // Several sentences may claim the same kind; its "nothing done" sentence should appear once.
    std::vector<const w::Erledigtworte*> genannt;
    for (const auto& [stueck, art] : teile)
        if (art && !art->nichts.empty() &&
            (nur_nichts || std::ranges::find(auftrag.arten, art) != auftrag.arten.end()) &&
            !enthalten(bestaetigt, art) && !enthalten(uebergeben, art) &&
            !bestreitet(art->nichts, bestaetigt) && !bestreitet(art->nichts, uebergeben) &&
            std::ranges::find(genannt, art) == genannt.end()) {
            genannt.push_back(art);
            ersatz += (ersatz.empty() ? "" : " ") + std::string(art->nichts);
        }
    // The confirmed outcome leads and the "nothing done" sentences follow: "A." and "B." become
    // "A. B.". When nothing is confirmed, the description is left out so that it does not repeat
    // them.
    if (!nur_nichts) ersatz = *belegt + (ersatz.empty() ? "" : " " + ersatz);
    // Reached when nothing is confirmed and no claimed kind offered a fitting sentence; without it
    // the claims would vanish and leave no reply in their place.
    if (ersatz.empty()) ersatz = kKeineAktionBestaetigt;
    // A claiming sentence takes its whole paragraph, row or notice with it; the confirmed
    // outcome stands where the first one stood.
    std::optional<std::size_t> erstes;
    // teile follows the order of the pieces, so the first claim met is also the topmost. behauptet
    // is true at this point, so erstes is set by the end. Pieces are marked rather than erased,
    // because the stored indexes would otherwise no longer fit.
    for (const auto& [stueck, art] : teile)
        if (art) {
            stuecke_[stueck].weg = true;
            if (!erstes) erstes = stueck;
        }
    return zusammensetzen(stuecke_, erstes, ersatz);
}

}  // namespace kelvo::mitarbeiter
