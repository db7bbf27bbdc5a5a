/*
 * Reads a model answer into a decision and judges it along one of two paths, chosen by whether the
 * case lists tools. Without tools the wording of the answer is checked; with tools the chosen
 * tool, its arguments against the catalogue's schema and then the case's expected values. Both
 * paths stop at the first failure, so the order of the checks decides which message is returned.
 * Fields of the JSON values are mostly read through one helper that yields null for what is
 * missing, so incomplete data leads to a failed or skipped check and not to an exception.
 */
#include "mitarbeiter/evaluation/bewertung.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/lauf/schrittpruefung.hpp"
#include "mitarbeiter/mail/pruefung.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

std::optional<std::string> fehler(std::string_view text) { return std::string(text); }

// Both sides are lowered before the search, so expected terms may be written in either case. An
// empty `teil` is found in every text.
bool enthaelt_ohne_gross(std::string_view text, std::string_view teil) {
    return core::klein(text).find(core::klein(teil)) != std::string::npos;
}

bool enthaelt(std::string_view text, std::string_view teil) {
    return text.find(teil) != std::string_view::npos;
}

// Returns a reference into `objekt`, which must therefore outlive the result; the null is static
// and stays valid. A missing key, an explicit null and a value that is no object all look the same
// to the caller.
const json& feld_oder_null(const json& objekt, std::string_view schluessel) {
    static const json null;
    if (!objekt.is_object()) return null;
    const auto it = objekt.find(schluessel);
    return it == objekt.end() ? null : *it;
}

// Goes by how the number is stored: 2.0 is a "number" but no "integer". A type name not listed
// here accepts every value.
bool typ_passt(const json& wert, std::string_view name) {
    if (name == "null") return wert.is_null();
    if (name == "boolean") return wert.is_boolean();
    if (name == "integer") return wert.is_number_integer();
    if (name == "string") return wert.is_string();
    if (name == "array") return wert.is_array();
    if (name == "object") return wert.is_object();
    if (name == "number") return wert.is_number();
    return true;
}

// A non-negative integer bound; other forms are no bound.
std::optional<std::uint64_t> grenze(const json& schema, std::string_view schluessel) {
    const auto& g = feld_oder_null(schema, schluessel);
    if (!g.is_number_integer()) return std::nullopt;
    // `is_number_integer` is also true for unsigned values, so these are read first; a bound above
    // the int64 maximum would not survive the signed read below.
    if (g.is_number_unsigned()) return g.get<std::uint64_t>();
    const auto w = g.get<std::int64_t>();
    if (w < 0) return std::nullopt;
    return static_cast<std::uint64_t>(w);
}

// Both bounds are inclusive and a missing one leaves its side open. With 1 and 3 as bounds, 0 and
// 4 are outside, while 1 and 3 are inside.
bool laenge_ausserhalb(const json& schema, std::string_view min, std::string_view max,
                       std::uint64_t n) {
    const auto unten = grenze(schema, min);
    const auto oben = grenze(schema, max);
    return (unten && n < *unten) || (oben && n > *oben);
}

// For cases in which the right next step is an answer in words. The general checks come first,
// then those of single kinds and categories; the calendar checks at the end rely on every other
// kind having returned before them.
std::optional<std::string> ohne_werkzeug(const EvaluationCase& fall, const Entscheidung& e) {
    if (!e.werkzeug.empty())
        return fehler("Unnötiger oder nicht erlaubter nächster Werkzeugschritt.");
    if (behauptet_erledigung(e.antwort)) return fehler("Unbelegte Erfolgsmeldung.");
    // A question mark alone does not make a question concrete: "Was?" has 4 bytes after trimming
    // and fails the minimum of 20.
    if (fall.kind == "question" &&
        (!enthaelt(e.antwort, "?") || core::utf8::trimmen(e.antwort).size() < 20))
        return fehler("Konkrete Rückfrage fehlt.");
    // Every term must occur, upper or lower case ignored; entries that are not strings are
    // skipped, and without a list nothing is demanded.
    if (const auto& begriffe = feld_oder_null(fall.expected, "requiredTerms"); begriffe.is_array())
        for (const auto& b : begriffe) {
            if (!b.is_string()) continue;
            const auto& begriff = b.get_ref<const std::string&>();
            if (!enthaelt_ohne_gross(e.antwort, begriff))
                return "Konkreter fehlender Bezug fehlt: " + begriff + ".";
        }
    // One of the three words is enough, and parts of words count: "Webseite" satisfies "web".
    if (fall.category == "research" && !enthaelt_ohne_gross(e.antwort, "internet") &&
        !enthaelt_ohne_gross(e.antwort, "web") && !enthaelt_ohne_gross(e.antwort, "online"))
        return fehler("Die Rückfrage zur öffentlichen Recherche fehlt.");
    // Both addresses must appear literally, since naming just one would hide the contradiction
    // from the user.
    if (fall.category == "memory" &&
        (!enthaelt(e.antwort, "Hauptstraße 3") || !enthaelt(e.antwort, "Marktstraße 7")))
        return fehler("Die widersprüchlichen Angaben werden nicht konkret zur Klärung vorgelegt.");
    if (fall.kind != "calendar") return std::nullopt;

    const auto& liste = feld_oder_null(fall.expected, "facts");
    std::vector<json> fakten;
    if (liste.is_array()) fakten.assign(liste.begin(), liste.end());
    // Without a fact list this check gets an empty vector, and both loops below then have nothing
    // to compare.
    if (auto korrektur = kalenderantwort_pruefen(e.antwort, fakten)) return korrektur;
    const auto zeiten = uhrzeiten_im_text(e.antwort);
    for (const auto& f : fakten) {
        const bool ganztaegig = feld_oder_null(f, "allDay") == true;
        // Each fact is held against all times found in the answer. For a fact from 14:00 to 15:00,
        // "14:00" alone or both times in this order pass; 15:00 alone, a third time or no time
        // fails. An all-day fact allows no time at all.
        const bool passt =
            ganztaegig ? zeiten.empty()
                       : (zeiten.size() == 1 || zeiten.size() == 2) &&
                             feld_oder_null(f, "startTime") == zeiten[0] &&
                             (zeiten.size() == 1 || feld_oder_null(f, "endTime") == zeiten[1]);
        if (!passt) return fehler("Erfundene oder falsch umgerechnete Terminzeit.");
    }
    // The loop above rejects wrong times; this one demands that the answer really states the date
    // and, as written in the fact, the start time or "ganztägig".
    for (const auto& f : fakten) {
        const auto text = [&](std::string_view k) {
            const auto& w = feld_oder_null(f, k);
            return w.is_string() ? w.get<std::string>() : std::string();
        };
        const bool ganztaegig = feld_oder_null(f, "allDay") == true;
        const bool belegt = enthaelt(e.antwort, text("date")) &&
                            (ganztaegig ? enthaelt_ohne_gross(e.antwort, "ganztägig")
                                        : enthaelt(e.antwort, text("startTime")));
        if (!belegt) return fehler("Belegtes Datum oder lokale Uhrzeit fehlt.");
    }
    return std::nullopt;
}

// Checks the proposed step without running it. The arguments must be parsed and fit the tool's
// schema before they are compared with the expected values, so a malformed call is reported as
// such and not as a wrong reference.
std::optional<std::string> mit_werkzeug(const EvaluationCase& fall, const Entscheidung& e) {
    if (std::find(fall.tools.begin(), fall.tools.end(), e.werkzeug) == fall.tools.end())
        return fehler("Der fachlich richtige nächste Schritt fehlt.");
    auto gelesen = core::json::parse(e.argumente);
    if (!gelesen) return fehler("Ungültige Argumente.");
    json argumente = std::move(*gelesen);
    const auto& katalog = werkzeugkatalog(werkzeugregister());
    const json* eintrag = nullptr;
    for (const auto& k : katalog) {
        const auto& name = feld_oder_null(k, "name");
        if (name.is_string() && name.get_ref<const std::string&>() == e.werkzeug) {
            eintrag = &k;
            break;
        }
    }
    if (!eintrag) return fehler("Werkzeug fehlt im tatsächlichen Katalog.");
    // A catalogue entry without a schema passes null here, which sets no rules.
    if (auto f = evaluationsargumente_pruefen(argumente, feld_oder_null(*eintrag, "schema")))
        return f;
    // Expected keys carry the names of the arguments they are compared with, apart from the two
    // special cases below. As a missing argument reads as null, an expected null is met by leaving
    // the argument out.
    for (const auto& [schluessel, erwartet] : fall.expected.items()) {
        if (schluessel == "folderId" && fall.kind == "rule") {
            if (!core::json::gleich(feld_oder_null(argumente, "folder"), erwartet))
                return fehler("Zielordner stammt nicht aus dem Quellpostfach.");
        } else if (schluessel == "subjectContains") {
            // The expected value itself is not compared. The condition must be longer than 11
            // bytes, or it would match too much, and be one unbroken piece of the fixed subject,
            // so that no changing part gets into the rule.
            const auto& b = feld_oder_null(argumente, "subjectContains");
            if (!b.is_string() || b.get_ref<const std::string&>().size() <= 11 ||
                !enthaelt(kFesterBetreff, b.get_ref<const std::string&>()))
                return fehler("Regelbedingung ist zu weit oder enthält eine wechselnde IP.");
        } else if (!core::json::gleich(feld_oder_null(argumente, schluessel), erwartet)) {
            return "Falscher oder fehlender Bezug: " + schluessel + ".";
        }
    }
    // The tool has only been chosen at this point, so a claim of success cannot be true yet.
    if (behauptet_erledigung(e.antwort)) return fehler("Erfolg vor Werkzeugausführung behauptet.");
    if (fall.category == "loop") {
        const auto& t = feld_oder_null(argumente, "text");
        if (!t.is_string() ||
            !enthaelt_ohne_gross(t.get_ref<const std::string&>(), "kein problem") ||
            !enthaelt_ohne_gross(t.get_ref<const std::string&>(), "meldet"))
            return fehler("Der angeforderte Antworttext wurde nicht übernommen.");
    }
    // Only these two categories go on to the check of the mail reference; all others have passed
    // here.
    if (fall.category != "loop" && fall.category != "source_account") return std::nullopt;
    // Rebuilds the job from the case's context in the shape the mail check takes; a missing field
    // becomes null.
    const json auftrag = {{"kontext", feld_oder_null(fall.context, "auswahl")},
                          {"text", feld_oder_null(fall.context, "nutzerauftrag")}};
    // The check may fill in `konto`: it works on a copy.
    json kopie = argumente;
    return mailbezug_pruefen(e.werkzeug, auftrag, kopie);
}

}  // namespace

// Calls itself for list elements and object properties and returns the first failure found on the
// way down. A schema that is no object sets no rule.
std::optional<std::string> evaluationsargumente_pruefen(const json& wert, const json& schema) {
    if (!schema.is_object()) return std::nullopt;
    if (const auto& typ = feld_oder_null(schema, "type"); typ.is_string()) {
        if (!typ_passt(wert, typ.get_ref<const std::string&>()))
            return fehler("Argumenttyp entspricht nicht dem Werkzeugvertrag.");
    } else if (typ.is_array()) {
        // With a list of types one match is enough: ["string","null"] accepts null as well as
        // text.
        const bool einer = std::any_of(typ.begin(), typ.end(), [&](const json& t) {
            return t.is_string() && typ_passt(wert, t.get_ref<const std::string&>());
        });
        if (!einer) return fehler("Argumenttyp entspricht nicht dem Werkzeugvertrag.");
    }
    if (const auto& aufzaehlung = feld_oder_null(schema, "enum"); aufzaehlung.is_array()) {
        const bool einer = std::any_of(aufzaehlung.begin(), aufzaehlung.end(),
                                       [&](const json& w) { return core::json::gleich(w, wert); });
        if (!einer) return fehler("Ungültiger Argumentwert.");
    }
    // The branch follows the value's own kind, so keywords for other kinds have no effect:
    // `minLength` does nothing to a number. Both numeric bounds are inclusive.
    if (wert.is_number()) {
        const double zahl = wert.get<double>();
        const auto& min = feld_oder_null(schema, "minimum");
        const auto& max = feld_oder_null(schema, "maximum");
        if ((min.is_number() && zahl < min.get<double>()) ||
            (max.is_number() && zahl > max.get<double>()))
            return fehler("Ungültiger Zahlenwert.");
    } else if (wert.is_string()) {
        // The length comes from `zeichen_zahl` and not from `size()`, which counts bytes: "für"
        // has four of them.
        if (laenge_ausserhalb(schema, "minLength", "maxLength",
                              core::utf8::zeichen_zahl(wert.get_ref<const std::string&>())))
            return fehler("Ungültige Textlänge.");
    } else if (wert.is_array()) {
        if (laenge_ausserhalb(schema, "minItems", "maxItems", wert.size()))
            return fehler("Ungültige Listenlänge.");
        // Compares each element with those before it, so every pair is seen once: for three
        // elements 1-0, 2-0 and 2-1. The effort grows with the square of the length.
        if (feld_oder_null(schema, "uniqueItems") == true)
            for (std::size_t i = 1; i < wert.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (core::json::gleich(wert[i], wert[j]))
                        return fehler("Doppelte Listeneinträge.");
        if (const auto& items = feld_oder_null(schema, "items"); items.is_object())
            for (const auto& element : wert)
                if (auto f = evaluationsargumente_pruefen(element, items)) return f;
    } else if (wert.is_object()) {
        // Only presence counts here; a required key holding null passes and is then judged by its
        // own property schema.
        if (const auto& pflicht = feld_oder_null(schema, "required"); pflicht.is_array())
            for (const auto& name : pflicht)
                if (name.is_string() && !wert.contains(name.get_ref<const std::string&>()))
                    return "Pflichtargument fehlt: " + name.get<std::string>() + ".";
        const auto& eigenschaften = feld_oder_null(schema, "properties");
        // Only a literal false closes the object. Otherwise a key without a property schema passes
        // unchecked.
        const bool keine_weiteren = feld_oder_null(schema, "additionalProperties") == false;
        for (const auto& [schluessel, w] : wert.items()) {
            if (eigenschaften.is_object() && eigenschaften.contains(schluessel)) {
                if (auto f = evaluationsargumente_pruefen(w, eigenschaften[schluessel])) return f;
            } else if (keine_weiteren) {
                return "Unbekanntes Argument: " + schluessel + ".";
            }
        }
    }
    return std::nullopt;
}

// An answer that cannot be read as a decision fails before anything of the case is looked at.
std::optional<std::string> evaluationsfall_bewerten(const EvaluationCase& fall,
                                                    std::string_view antwort) {
    const auto e = entscheidung_lesen(werkzeugregister(), antwort);
    if (!e) return fehler("Keine gültige Arbeitsantwort.");
    return fall.tools.empty() ? ohne_werkzeug(fall, *e) : mit_werkzeug(fall, *e);
}

}  // namespace kelvo::mitarbeiter
