/*
 * Turns a person's yes or no to a prepared action into stored state and into a German reply. A
 * chat line is matched against a fixed phrase list; a decision checks that the action still waits
 * and, for a yes, its age and the card's fingerprint, before it changes the action's status. A yes
 * then queues the action for the executor, while a no goes straight into the waiting job's dialog
 * as a result. The text helpers share one rule: a missing or unsuitable JSON value counts as
 * absent and leads to a more general sentence instead of an error.
 */
#include "mitarbeiter/freigabe/freigaben.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "auth/voska.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "platform/text.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Splits at runs of Unicode white space.
std::vector<std::string_view> woerter(std::string_view text) {
    // The entries are views into `text`, so the caller has to keep that string alive and unchanged
    // while it uses the list.
    std::vector<std::string_view> liste;
    std::size_t pos = 0;
    std::optional<std::size_t> anfang;
    while (pos < text.size()) {
        // Decoding moves `pos` on to the next character, so the start of the current one is kept
        // for cutting the word.
        const std::size_t hier = pos;
        const char32_t c = core::utf8::naechstes(text, pos);
        if (platform::ist_leerraum(c)) {
            // Only the first blank after a word ends it. In "a  b" the blank at 1 stores "a" and
            // clears `anfang`, the blank at 2 finds no open word, and "b" opens a new one at 3.
            if (anfang) liste.push_back(text.substr(*anfang, hier - *anfang));
            anfang.reset();
        } else if (!anfang) {
            anfang = hier;
        }
    }
    // A word that runs to the end of the text has no blank after it and is stored here.
    if (anfang) liste.push_back(text.substr(*anfang));
    return liste;
}

// A decimal number of at least 1 (an optional sign, digits, 64 bits).
std::optional<std::int64_t> positive_zahl(std::string_view w) {
    auto n = auth::versuche_lesen(w);
    if (!n || *n < 1) return std::nullopt;
    return n;
}

// Phrases are compared whole and byte for byte with the normalised input, so an entry must be in
// lower case, with single blanks and without comma, colon, exclamation mark or full stop. The
// array size below must match the entries: a spare slot would hold an empty phrase meaning no, and
// empty input would then decline.
struct Phrase {
    std::string_view text;
    bool erlauben;
};

// The button's "Nein, bitte nicht." declines too, or its text would become
// a chat job.
constexpr std::array<Phrase, 18> kPhrasen{{
    {"ja", true},
    {"senden", true},
    {"ja bitte", true},
    {"ja senden", true},
    {"freigeben", true},
    {"bestätigen", true},
    {"bitte senden", true},
    {"ja ausführen", true},
    {"ja bitte senden", true},
    {"bitte ausführen", true},
    {"ja bitte ausführen", true},
    {"nein", false},
    {"ablehnen", false},
    {"abbrechen", false},
    {"nein danke", false},
    {"nein bitte nicht", false},
    {"nicht senden", false},
    {"bitte nicht senden", false},
}};

// Null stands for "no such field", also when `objekt` is no object. Lookups can therefore be
// chained, as for the mail preview, without a check in between; the result is a copy.
nlohmann::json feld(const nlohmann::json& objekt, const char* schluessel) {
    if (!objekt.is_object()) return nullptr;
    auto t = objekt.find(schluessel);
    return t == objekt.end() ? nlohmann::json(nullptr) : *t;
}

// Brings its own leading blank, so the sentences around it read correctly with or without a
// subject.
std::string betreffteil(const nlohmann::json& argumente) {
    auto b = kurztext_aus_wert(feld(argumente, "betreff"));
    return b ? fmt::format(" „{}“", *b) : std::string();
}

// Gives only the clause after "Danke, ", without a full stop; freigabe_quittung_text adds both.
std::string aktionstext(std::string_view werkzeug, const nlohmann::json& a) {
    using app::werkzeugruf::Zusageform;
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
    // A tool unknown to the core table is treated as `Fest` and reaches the fallbacks after the
    // switch, where the co-worker's own cards are searched.
    switch (karte ? karte->zusageform : Zusageform::Fest) {
        case Zusageform::Versand: {
            std::vector<std::string> an;
            const auto liste = feld(a, "an");
            if (liste.is_array())
                for (const auto& e : liste)
                    if (auto t = kurztext_aus_wert(e)) an.push_back(std::move(*t));
            // Entries that are not text or are blank were left out above, so a list made up of
            // such entries counts as no recipients.
            if (an.empty())
                return fmt::format("ich schicke die Nachricht{} jetzt ab", betreffteil(a));
            std::string namen;
            // Names the first three at most. With a, b, c and d the text is "a, b, c" and, as the
            // size is 4, the words for further recipients follow; with exactly three nothing is
            // added.
            for (std::size_t i = 0; i < an.size() && i < 3; ++i) namen += (i ? ", " : "") + an[i];
            return fmt::format("ich schicke die Nachricht{} jetzt an {}{}", betreffteil(a), namen,
                               an.size() >= 4 ? " und die weiteren angegebenen Empfänger" : "");
        }
        case Zusageform::Entwurf:
            return fmt::format("ich speichere den Entwurf{}", betreffteil(a));
        case Zusageform::Verschieben: {
            const auto vorschau = feld(a, "_kelvoMailPreview");
            auto betreff = kurztext_aus_wert(feld(vorschau, "subject"));
            auto ziel = kurztext_aus_wert(feld(vorschau, "targetFolder"));
            // Subject and folder are both needed; with only one of them the general sentence is
            // used.
            if (betreff && ziel)
                return fmt::format("ich verschiebe die Mail „{}“ nach „{}“", *betreff, *ziel);
            return "ich verschiebe die ausgewählten E-Mails in den vorgesehenen Ordner";
        }
        case Zusageform::Ordner: {
            auto name = kurztext_aus_wert(feld(a, "name"));
            return name ? fmt::format("ich lege den Ordner „{}“ an", *name)
                        : std::string("ich lege den gewünschten Ordner an");
        }
        case Zusageform::Einladung: {
            // A missing answer is null, equals none of the three words and ends in the neutral
            // sentence.
            const auto antwort = feld(a, "antwort");
            if (antwort == "vorlaeufig") return "ich sage den Termin unter Vorbehalt zu";
            if (antwort == "zusagen") return "ich sage den Termin jetzt zu";
            if (antwort == "absagen") return "ich sage die Teilnahme jetzt ab";
            return "ich beantworte die Termineinladung wie besprochen";
        }
        case Zusageform::Fest:
            break;
    }
    // From here the more specific wording wins: the core card's promise, then the co-worker
    // card's, then a title or name from the arguments, and last a sentence that fits any change.
    if (karte && !karte->zusage.empty()) return std::string(karte->zusage);
    if (const auto* eigene = mitarbeiterkarte_finden(werkzeug); eigene && !eigene->zusage.empty())
        return std::string(eigene->zusage);
    auto titel = kurztext_aus_wert(feld(a, "titel"));
    if (!titel) titel = kurztext_aus_wert(feld(a, "name"));
    return titel ? fmt::format("ich kümmere mich jetzt um „{}“", *titel)
                 : std::string("ich setze die besprochene Änderung jetzt um");
}

}  // namespace

std::optional<FreigabeAntwort> freigabe_antwort_erkennen(std::string_view text) {
    std::string klein = core::klein(core::utf8::trimmen(text));
    // Only these four marks become blanks. Others stay attached to their word, so "ja bitte
    // ausführen?" is a question that matches no phrase. Working on single bytes is correct in
    // UTF-8, where the bytes of longer characters are never ASCII.
    for (char& c : klein)
        if (c == ',' || c == ':' || c == '!' || c == '.') c = ' ';
    auto liste = woerter(klein);
    FreigabeAntwort antwort;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (liste[i] != "freigabe") continue;
        // "ja freigabe" announces a number and gives none. It is no answer at all, rather than a
        // yes to an unnamed approval.
        if (i + 1 >= liste.size()) return std::nullopt;
        antwort.nummer = positive_zahl(liste[i + 1]);
        if (!antwort.nummer) return std::nullopt;
        // Takes out the word and its number wherever they stand, so "freigabe 12 ja" and "ja
        // freigabe 12" both leave "ja".
        liste.erase(liste.begin() + static_cast<std::ptrdiff_t>(i),
                    liste.begin() + static_cast<std::ptrdiff_t>(i + 2));
        // Only the first number is taken. In "freigabe 3 freigabe 4 ja" the rest is "freigabe 4
        // ja", which matches no phrase, so a text naming two approvals decides neither.
        break;
    }
    std::string rest;
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (i) rest += ' ';
        rest += liste[i];
    }
    // The whole rest must equal a phrase; extra words, as in "ja gerne", make the text an ordinary
    // chat message. With only "Freigabe 12" the rest is empty and matches nothing either.
    for (const auto& p : kPhrasen) {
        if (p.text.size() != rest.size() || p.text != rest) continue;
        antwort.erlauben = p.erlauben;
        return antwort;
    }
    return std::nullopt;
}

std::optional<std::string> kurztext_aus_wert(const nlohmann::json& wert) {
    if (!wert.is_string()) return std::nullopt;
    std::string zusammen;
    for (auto w : woerter(wert.get_ref<const std::string&>())) {
        if (!zusammen.empty()) zusammen += ' ';
        zusammen += w;
    }
    if (zusammen.empty()) return std::nullopt;
    // Cuts by characters, not bytes, so an umlaut at the limit is not split.
    return std::string(core::utf8::zeichen_anfang(zusammen, 160));
}

std::string mailbezug_kurz(const nlohmann::json& argumente) {
    std::vector<std::string> teile;
    if (auto betreff = kurztext_aus_wert(feld(argumente, "betreff")))
        teile.push_back(fmt::format("Betreff „{}“", *betreff));
    std::vector<std::string> empfaenger;
    // The order of the names decides who is mentioned: recipients in copy appear only if `an`
    // leaves room among the first three.
    for (const char* name : {"an", "kopie", "blindkopie"}) {
        const auto liste = feld(argumente, name);
        if (!liste.is_array()) continue;
        for (const auto& e : liste)
            if (auto t = kurztext_aus_wert(e)) empfaenger.push_back(std::move(*t));
    }
    if (!empfaenger.empty()) {
        std::string namen = "an " + empfaenger.front();
        for (std::size_t i = 1; i < empfaenger.size() && i < 3; ++i) namen += ", " + empfaenger[i];
        // Subject "Angebot" with recipients a, b, c and d gives: Betreff „Angebot“, an a, b, c und
        // weitere.
        if (empfaenger.size() > 3) namen += " und weitere";
        teile.push_back(std::move(namen));
    }
    std::string text;
    for (std::size_t i = 0; i < teile.size(); ++i) text += (i ? ", " : "") + teile[i];
    return text;
}

// Works on a copy and looks at top-level keys only; the stored arguments remain as the executor
// needs them.
nlohmann::json argumente_fuer_modell(const nlohmann::json& argumente) {
    if (!argumente.is_object()) return argumente;
    nlohmann::json aus = nlohmann::json::object();
    bool vermerkt = false;
    for (auto it = argumente.begin(); it != argumente.end(); ++it) {
        if (it.key().starts_with("_kelvo"))
            vermerkt = true;
        else
            aus[it.key()] = it.value();
    }
    if (vermerkt) {
        // Subject and recipients are ordinary arguments, not annotations, so the reference can
        // name them. The marker replaces an argument that is itself called "vorbereitet", but only
        // if an annotation was dropped.
        const auto bezug = mailbezug_kurz(argumente);
        aus["vorbereitet"] = bezug.empty() ? std::string("Von Kelvo vorbereitet.")
                                           : "Von Kelvo vorbereitet: " + bezug + ".";
    }
    return aus;
}

std::string freigabe_quittung_text(std::string_view werkzeug, const nlohmann::json& argumente,
                                   bool erlaubt) {
    // A refusal takes its words from the core card or a fixed sentence; the arguments play no part
    // in it.
    if (!erlaubt) {
        const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(werkzeug);
        return std::string(karte && !karte->absage.empty()
                               ? karte->absage
                               : "Alles klar, ich lasse das unverändert.");
    }
    return fmt::format("Danke, {}.", aktionstext(werkzeug, argumente));
}

Ergebnis<void> freigabe_entscheiden(MitarbeiterDb& db, std::int64_t aktion, bool erlauben,
                                    const std::optional<std::string>& fingerabdruck,
                                    std::int64_t jetzt) {
    auto zeit = freigabe_wartet_seit(db, aktion);
    // A failed lookup gets the same answer as an action that no longer waits.
    if (!zeit || !*zeit) return kontext::ohne_art(std::string(kFreigabeNichtOffen));
    // The time limit holds for a yes only: 900 000 ms after the recording still passes, 900 001
    // does not. A no is accepted at any age, as it starts nothing.
    if (erlauben && jetzt - **zeit > kFreigabeFensterMs)
        return kontext::ohne_art(std::string(kFreigabeAbgelaufen));
    if (erlauben) {
        // A yes answers the card it came from: the row must still be that card.
        auto wartend = wartende_aktion_laden(db, aktion);
        if (!wartend) return std::unexpected(wartend.error());
        // A yes without a fingerprint passes null here. The last line of this method dereferences
        // the fingerprint, so that line depends on this check turning such a yes away.
        if (!wartend->wie_gezeigt(fingerabdruck ? &*fingerabdruck : nullptr))
            return std::unexpected(
                Mitarbeiterfehler(Fehlerart::freigabekarte, std::string(kFreigabeKarteAnders)));
    }
    // The status changes before the queueing or hand-back below, which can still fail. The caller
    // must then drop its transaction, or the action would count as decided while its job knows
    // nothing of it.
    if (auto r = aktionsstatus_setzen(db, aktion, erlauben ? "bestaetigt" : "abgelehnt"); !r)
        return r;
    if (!erlauben)
        return freigabe_ergebnis_zurueckgeben(
            db, aktion,
            nlohmann::json{{"abgelehnt", true},
                           {"hinweis",
                            "Der Nutzer hat diese Aktion abgelehnt. Nicht erneut "
                            "anfordern; mit anderen erlaubten Arbeitsschritten "
                            "fortfahren."}});
    // The approval names the card it answers: the executor runs the row only
    // while it still carries this fingerprint.
    return freigegebene_aktion_einreihen(db, aktion, *fingerabdruck, jetzt);
}

Ergebnis<void> freigabekarte_erneut_zeigen(MitarbeiterDb& db, std::int64_t aktion,
                                           std::int64_t jetzt) {
    auto seit = freigabe_wartet_seit(db, aktion);
    if (!seit) return std::unexpected(seit.error());
    // An action that was decided meanwhile needs no card; this is a success without a message.
    if (!*seit) return {};
    auto wartend = wartende_aktion_laden(db, aktion);
    if (!wartend) return std::unexpected(wartend.error());
    // The entry as the approval first wrote it; the panel shows the row as it stands.
    const nlohmann::json eintrag{{"argumente", wartend->argumente},
                                 {"ergebnis", nullptr},
                                 {"id", aktion},
                                 {"status", "freigabe"},
                                 {"werkzeug", wartend->werkzeug},
                                 {"zeit", **seit}};
    // The entry carries the time since which the action has been waiting, while `jetzt` goes to
    // the new message. Showing the card again therefore does not restart the approval window.
    if (auto n = nachricht_einfuegen(db, "freigabe", json_kompakt(eintrag), jetzt); !n)
        return std::unexpected(n.error());
    return {};
}

Ergebnis<void> freigabe_im_gespraech_entscheiden(MitarbeiterDb& db, std::int64_t aktion,
                                                 bool erlauben,
                                                 const std::optional<std::string>& fingerabdruck,
                                                 std::int64_t jetzt) {
    auto da = aktion_im_gespraech(db, aktion);
    if (!da) return std::unexpected(da.error());
    // An empty lookup result cannot occur here as an error, so false simply means another
    // conversation; the check comes before the transaction, and nothing has been written yet.
    if (!*da)
        return kontext::ohne_art(std::string("Diese Freigabe gehört zu einem anderen Gespräch."));
    // Reads the action, then writes: immediate, or a commit elsewhere in
    // between makes the write fail at once in WAL mode.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error());
    // Returns before commit(), so a status change made by the refused decision is not committed.
    if (auto r = freigabe_entscheiden(db, aktion, erlauben, fingerabdruck, jetzt); !r) return r;
    if (auto c = t->commit(); !c) return std::unexpected(c.error());
    return {};
}

// Serves a rejection as well as the result of an executed action. `v.status` below is the state of
// the waiting job, not of the action, which may already be decided or done.
Ergebnis<void> freigabe_ergebnis_zurueckgeben(MitarbeiterDb& db, std::int64_t aktion,
                                              const nlohmann::json& ergebnis) {
    auto vorschlag = vorgeschlagene_aktion_laden(db.verbindung, aktion);
    if (!vorschlag) return std::unexpected(vorschlag.error());
    const auto& v = *vorschlag;
    // Nobody waits for the result of a cancelled job. Success is returned so that a no to such a
    // job's action still goes through.
    if (v.status == "abgebrochen") return {};
    if (v.status != "freigabe")
        return kontext::ohne_art(
            std::string("Der ursprüngliche Auftrag wartet nicht mehr auf diese Freigabe."));
    auto args = json_lesen(v.argumente);
    if (!args) return std::unexpected(args.error());
    // The action's number lets the stage report find the stored row.
    const nlohmann::json aufruf{
        {"werkzeug", v.werkzeug}, {"argumente", argumente_fuer_modell(*args)}, {"aktion", aktion}};
    // Call and result are appended together, so the dialog does not hold a call without its
    // answer.
    auto angehaengt = arbeit_wartet_mit_schritt(
        db, v.arbeit, json_kompakt(aufruf), json_kompakt(nlohmann::json{{"ergebnis", ergebnis}}));
    if (!angehaengt) return std::unexpected(angehaengt.error());
    // False means that the job's payload could not be extended; what follows only looks for the
    // best error text.
    if (*angehaengt) return {};
    // Unreadable: the reader's own words say why.
    auto nutzlast = json_lesen(v.inhalt);
    if (!nutzlast) return std::unexpected(nutzlast.error());
    // Reached when the payload parses here although the append refused it; a general text then
    // stands in for the parser's.
    return kontext::ohne_art(std::string(kArbeitUnlesbar));
}

}  // namespace kelvo::mitarbeiter
