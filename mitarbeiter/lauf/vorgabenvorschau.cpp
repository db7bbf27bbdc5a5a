/*
 * Builds the preview card for calls that change Kel's own settings, rules, memory or plans: a
 * summary sentence plus label and value rows, stored inside the call's own arguments.
 * vorgabenvorschau_vorbereiten chooses the wording by the tool's Weg, lets the helpers append rows
 * to one shared Vorgangsvorschau and writes source and card into the arguments at the end.
 * einstellungsvorschau_mit_quelle works on arguments that may already hold a card and appends the
 * source to it. Both change the arguments in place, so whatever stores or compares them afterwards
 * sees the card as well. The database is read only for Kel's settings and for stored memory
 * entries.
 */
#include "mitarbeiter/lauf/vorgabenvorschau.hpp"

#include <initializer_list>

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/vorschau/ortszeit.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

constexpr std::string_view kEintragFehlt =
    "Eintrag liegt außerhalb des aktuellen Gedächtnisbereichs.";

namespace j = core::json;

// The entry and text a memory call names; a value of another kind reads as missing.
struct Vorgabenwahl {
    // Stays empty when the call gives no usable id; eintrag then matches nothing and the call is
    // refused.
    std::optional<std::int64_t> id;
    // Without a usable text this is an empty string, so the card shows an empty row instead of
    // leaving the row out.
    std::string text;
    static constexpr auto json_fields() {
        return j::record("Vorgabenwahl", j::field("id", &Vorgabenwahl::id),
                         j::field("text", &Vorgabenwahl::text))
            .lenient();
    }
};

// A setting's label and how its value reads on the card.
struct Einstellungsfeld {
    // Looked up both in the call's arguments and in the stored settings as JSON, so one spelling
    // has to fit both.
    std::string_view schluessel;
    std::string_view label;
};
// What a plan step's card shows of the call.
constexpr std::pair<std::string_view, std::string_view> kSchrittfelder[] = {
    {"id", "Arbeitsplan"}, {"schritt", "Schritt"}, {"aktion", "Vorgang"}, {"ergebnis", "Ergebnis"}};
// The order here is the order of the rows on the card; an argument that is not in this table gets
// no row.
constexpr Einstellungsfeld kFelder[] = {{"persoenlichkeit", "Stil"},
                                        {"aktiv", "Hintergrundarbeit"},
                                        {"proaktiv", "Vorschläge"},
                                        {"tageslimit", "Tageslimit"}};

// Only booleans are reworded: true reads "aktiv" for the key aktiv and "eingeschaltet" for any
// other key. Numbers and texts keep their JSON type, so a limit of 20 stays the number 20.
json anzeigewert(std::string_view schluessel, const json& wert) {
    if (!wert.is_boolean()) return wert;
    if (schluessel == "aktiv") return wert.get<bool>() ? "aktiv" : "pausiert";
    return wert.get<bool>() ? "eingeschaltet" : "ausgeschaltet";
}

// Puts the stored and the requested value of each named setting under each other. With a stored
// tageslimit of 20 and a call asking for 30, the rows are "Tageslimit bisher" 20 and "Tageslimit
// neu" 30. If the settings cannot be loaded, the error text comes back and v is still untouched.
std::expected<void, std::string> einstellungen(MitarbeiterDb& db, const json& argumente,
                                               Vorgangsvorschau& v) {
    auto e = mitarbeiter_einstellungen_laden(db);
    if (!e) return std::unexpected(e.error().text);
    const json bisher = core::json::to_value(*e);
    v.summary = "Kel ändert seine eigenen Einstellungen.";
    for (const auto& f : kFelder) {
        const auto* neu = core::json::feld(argumente, f.schluessel);
        if (!neu) continue;
        const auto* alt = core::json::feld(bisher, f.schluessel);
        // A setting not found in the stored values still gets its old row, with null, so the new
        // value has a counterpart above it.
        v.rows.push_back({std::string(f.label) + " bisher",
                          alt ? anzeigewert(f.schluessel, *alt) : json(nullptr)});
        v.rows.push_back({std::string(f.label) + " neu", anzeigewert(f.schluessel, *neu)});
    }
    return {};
}

// A follow-up or commitment as the card shows it: title, due time, what it refers to.
void wiedervorlage(const json& argumente, Vorgangsvorschau& v) {
    // Only the exact text "zusage" makes this a commitment; a missing or different art is worded
    // as a Wiedervorlage.
    const bool zusage = core::json::textfeld(argumente, "art") &&
                        *core::json::textfeld(argumente, "art") == "zusage";
    // Finding an id turns the call into a change of an existing entry. The direct access to
    // argumente["id"] further down relies on this lookup having succeeded.
    const bool neu = !core::json::feld(argumente, "id");
    v.summary = neu ? (zusage ? "Kel hält diese Zusage fest." : "Kel legt diese Wiedervorlage an.")
                    : (zusage ? "Kel ändert diese Zusage." : "Kel ändert diese Wiedervorlage.");
    if (!neu) v.rows.push_back({"Eintrag", argumente["id"]});
    if (const auto* t = core::json::textfeld(argumente, "titel")) v.rows.push_back({"Titel", *t});
    // If no local time can be formed from the milliseconds, the bare number is shown, so the due
    // time does not vanish from the card.
    if (const auto ms = json_ganzzahl(argumente, "faelligMs"))
        v.rows.push_back({"Fällig", ortszeit_text(*ms).value_or(std::to_string(*ms))});
    // Both parts are optional: art "mail" with konto "buero" reads "mail in buero", and an object
    // with neither reads "Eintrag".
    if (const auto* q = core::json::feld(argumente, "quelle"); q && q->is_object()) {
        const auto* art = core::json::textfeld(*q, "art");
        const auto* konto = core::json::textfeld(*q, "konto");
        v.rows.push_back({"Bezug", std::string(art ? *art : "Eintrag") +
                                       (konto ? " in " + *konto : std::string())});
    }
    // Any condition object produces the row, even without an expected sender; the sender only
    // lengthens the sentence.
    if (const auto* b = core::json::feld(argumente, "condition"); b && b->is_object()) {
        const auto* wer = core::json::textfeld(*b, "expectedSender");
        v.rows.push_back({"Bedingung", "Nur erinnern, wenn keine Antwort eingeht" +
                                           (wer ? " von " + *wer : std::string())});
    }
    if (const auto* st = core::json::textfeld(argumente, "status"))
        v.rows.push_back({"Status", *st});
}

// The stored entry the call names, within the conversation's reach.
std::expected<json, std::string> eintrag(MitarbeiterDb& db, std::optional<std::int64_t> id) {
    // The search covers just what this load returns for the given database handle, so an id beyond
    // that reach is refused with the same text as one that does not exist.
    auto wissen = regeln_und_erinnerungen_laden(db);
    if (!wissen) return std::unexpected(wissen.error().text);
    // The id is tested first because two empty optionals compare equal: without the test, a call
    // with no id would match an entry whose own id cannot be read.
    for (const auto& w : *wissen)
        if (id && json_ganzzahl(w, "id") == id) return w;
    return std::unexpected(std::string(kEintragFehlt));
}

}  // namespace

namespace {

// A value of the window's look as the settings page names it.
std::string darstellungswert(std::string_view feld, std::string_view wert) {
    // Keys join field and value with a colon; a key ending in the colon names the field's empty
    // value, such as "Normal" for density.
    constexpr std::pair<std::string_view, std::string_view> kNamen[] = {
        {"theme:dark", "Dunkel"},       {"theme:light", "Hell"},  {"density:", "Normal"},
        {"density:kompakt", "Kompakt"}, {"density:weit", "Weit"}, {"accent:", "Violett"},
        {"accent:teal", "Teal"},        {"accent:moos", "Moos"},  {"accent:bernstein", "Bernstein"},
        {"accent:rose", "Rosé"},        {"accent:stahl", "Stahl"}};
    // For example, field "accent" and value "teal" give "accent:teal", which is found as "Teal".
    const std::string schluessel = std::string(feld) + ":" + std::string(wert);
    for (const auto& [k, name] : kNamen)
        if (k == schluessel) return std::string(name);
    // A value the table does not know is shown as sent, so the user still sees what would be set.
    return std::string(wert);
}

// A value as the card names it; a value without a name stands as it is.
json benannt(const json& wert,
             std::initializer_list<std::pair<std::string_view, std::string_view>> namen) {
    // get_ref throws on a value that is not a string, so the type is tested before the names are
    // compared.
    if (wert.is_string())
        for (const auto& [k, name] : namen)
            if (k == wert.get_ref<const std::string&>()) return std::string(name);
    return wert;
}

// Each row hangs on its own argument, so the card lists only what the call sets. The two switches
// need real booleans to be worded; time and time zone are shown as sent.
void briefing(const json& a, Vorgangsvorschau& v) {
    v.summary = "Kel stellt das tägliche Briefing ein.";
    if (const auto* w = core::json::feld(a, "aktiv"); w && w->is_boolean())
        v.rows.push_back({"Briefing", w->get<bool>() ? "Eingeschaltet" : "Ausgeschaltet"});
    if (const auto* w = core::json::feld(a, "uhrzeit")) v.rows.push_back({"Uhrzeit", *w});
    if (const auto* w = core::json::feld(a, "zeitzone")) v.rows.push_back({"Zeitzone", *w});
    if (const auto* w = core::json::feld(a, "werktags"); w && w->is_boolean())
        v.rows.push_back({"Tage", w->get<bool>() ? "Montag bis Freitag" : "Jeden Tag"});
}

// Area and mode are translated where a name is known, so "spaeter" reads "Später wieder"; unknown
// values and the number of days go onto the card unchanged.
void rueckfragen(const json& a, Vorgangsvorschau& v) {
    v.summary = "Kel ändert, wann es dazu nachfragt.";
    if (const auto* w = core::json::feld(a, "bereich"))
        v.rows.push_back({"Bereich", benannt(*w, {{"briefing", "Tägliches Briefing"},
                                                  {"wiedervorlagen", "Wiedervorlagen"},
                                                  {"gedaechtnis", "Gedächtnis"},
                                                  {"arbeitsweise", "Arbeitsweise"}})});
    if (const auto* w = core::json::feld(a, "modus"))
        v.rows.push_back({"Nachfragen", benannt(*w, {{"gelegentlich", "Gelegentlich"},
                                                     {"spaeter", "Später wieder"},
                                                     {"nie", "Nie"}})});
    if (const auto* w = core::json::feld(a, "tage")) v.rows.push_back({"Nach Tagen", *w});
}

}  // namespace

// Has to run after the ordinary preview, if there is one: a card already present is kept and
// extended, and one is built here only when none is found.
void einstellungsvorschau_mit_quelle(std::string_view werkzeug, json& argumente,
                                     const std::string& quelle) {
    // The index operator creates the key with null when no card exists. The reference stays tied
    // to that slot, so assigning to vorschau below puts the card into the arguments.
    auto& vorschau = argumente[std::string(kVorgangsschluessel)];
    if (!vorschau.is_object()) {
        Vorgangsvorschau v;
        if (werkzeug == "desktop.set_preferences") {
            v.summary = "Kel ändert die Darstellung des Hauptfensters.";
            for (const auto& [feld, label] :
                 {std::pair{"theme", "Erscheinung"}, std::pair{"density", "Dichte der Listen"},
                  std::pair{"accent", "Akzentfarbe"}})
                if (const auto* w = core::json::textfeld(argumente, feld))
                    v.rows.push_back({label, darstellungswert(feld, *w)});
        } else {
            v.summary = "Kel ändert diese Einstellungen.";
        }
        vorschau = v.als_json();
    }
    auto& zeilen = vorschau["rows"];
    // Appending needs an array; rows of another kind are replaced by an empty one, since push_back
    // would throw on a text or a number.
    if (!zeilen.is_array()) zeilen = json::array();
    zeilen.push_back({{"label", "Quelle"}, {"value", quelle}});
    // The source is kept under its own key besides the visible row, so it can be read without
    // searching the card.
    argumente[kVorgabequelleschluessel] = quelle;
}

// Collects everything in v and writes it into the arguments last; both refusals return before
// that, so a refused call gets neither card nor source.
std::expected<void, std::string> vorgabenvorschau_vorbereiten(MitarbeiterDb& db,
                                                              std::string_view werkzeug,
                                                              json& argumente,
                                                              const std::string& quelle) {
    Vorgangsvorschau v;
    const auto wahl = angaben_lesen<Vorgabenwahl>(argumente);
    const auto* karte = mitarbeiterkarte_finden(werkzeug);
    // A tool without a card entry counts as Weg::Keiner, which has no case of its own and so lands
    // in default.
    switch (karte ? karte->weg : Weg::Keiner) {
        case Weg::Einstellen:
            if (auto r = einstellungen(db, argumente, v); !r) return r;
            break;
        case Weg::RegelMerken:
            v.summary = "Kel merkt sich dauerhaft diese Arbeitsregel.";
            v.rows.push_back({"Regel", wahl.text});
            break;
        case Weg::Merken:
            v.summary = "Kel merkt sich diese Erinnerung.";
            v.rows.push_back({"Erinnerung", wahl.text});
            break;
        case Weg::BriefingEinstellen:
            briefing(argumente, v);
            break;
        case Weg::RueckfragenEinstellen:
            rueckfragen(argumente, v);
            break;
        case Weg::WiedervorlagenSpeichern:
            wiedervorlage(argumente, v);
            break;
        case Weg::Thema:
            v.summary = "Kel legt dieses Thema an.";
            if (const auto* t = core::json::textfeld(argumente, "title"))
                v.rows.push_back({"Titel", *t});
            // The sentence mentions a summary only if one with content is there; a blank one
            // changes neither the sentence nor the rows.
            if (const auto* z = core::json::textfeld(argumente, "summary");
                z && !core::utf8::ist_leer(*z)) {
                v.summary = "Kel legt dieses Thema mit seiner Zusammenfassung an.";
                v.rows.push_back({"Zusammenfassung", *z});
            }
            // Only the account of the source is shown; a source without one adds no row.
            if (const auto* q = core::json::feld(argumente, "source"))
                if (const auto* konto = core::json::textfeld(*q, "account"))
                    v.rows.push_back({"Mail aus", *konto});
            break;
        case Weg::Ablaufplan: {
            // A plan steers every later request of the conversation: the card shows all of it.
            v.summary = "Kel hält diesen Arbeitsplan für das Gespräch fest.";
            if (const auto* t = core::json::textfeld(argumente, "titel"))
                v.rows.push_back({"Titel", *t});
            if (const auto* z = core::json::textfeld(argumente, "ziel"))
                v.rows.push_back({"Ziel", *z});
            // Numbering starts at 1, so the element at index 0 becomes "Schritt 1". Each element
            // is shown whole, whatever its JSON kind.
            if (const auto* liste = core::json::feld(argumente, "schritte");
                liste && liste->is_array())
                for (std::size_t i = 0; i < liste->size(); ++i)
                    v.rows.push_back({"Schritt " + std::to_string(i + 1), (*liste)[i]});
            break;
        }
        case Weg::Ablaufschritt:
            v.summary = "Kel schreibt diesen Arbeitsplan fort.";
            // Rows follow the order of kSchrittfelder, not the order in the call, and absent
            // fields are skipped.
            for (const auto& [feld, label] : kSchrittfelder)
                if (const auto* w = core::json::feld(argumente, feld))
                    v.rows.push_back({std::string(label), *w});
            break;
        case Weg::Aendern:
        case Weg::Vergessen: {
            // The stored entry is needed for both cases, because the card shows the text that will
            // be lost or replaced.
            auto e = eintrag(db, wahl.id);
            if (!e) return std::unexpected(e.error());
            // karte cannot be null here: without a card the switch would have seen Weg::Keiner.
            const bool vergessen = karte->weg == Weg::Vergessen;
            v.summary = vergessen ? "Kel vergisst diesen gespeicherten Eintrag."
                                  : "Kel ersetzt den Text dieses gespeicherten Eintrags.";
            v.rows.push_back({"Eintrag", (*e)["id"]});
            v.rows.push_back({vergessen ? "Text" : "Bisheriger Text", (*e)["text"]});
            if (!vergessen) v.rows.push_back({"Neuer Text", wahl.text});
            break;
        }
        default:
            v.summary = "Kel ändert seine eigenen Vorgaben.";
            // With no wording for the tool, every argument is shown under its raw key, so nothing
            // the model sent is hidden. Keys beginning with "_kelvo" are left off the card.
            for (auto it = argumente.begin(); it != argumente.end(); ++it)
                if (!it.key().starts_with("_kelvo")) v.rows.push_back({it.key(), it.value()});
    }
    // Added after the switch, so the source closes the card whichever case filled it.
    v.rows.push_back({"Quelle", quelle});
    argumente[kVorgabequelleschluessel] = quelle;
    argumente[kVorgangsschluessel] = v.als_json();
    return {};
}

}  // namespace kelvo::mitarbeiter
