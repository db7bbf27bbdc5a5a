/*
 * Guards the way of a model step in both directions. `entscheidung_lesen` turns the text into a
 * decision and settles only that the tool name is known and the arguments are an object.
 * `werkzeugargumente_nach_definition_pruefen` then picks the one check that serves the name and
 * may rewrite the arguments in place, so the tool has to run with the object that went through it.
 * `werkzeugergebnis_als_text` brings the result back as compact JSON, cut only for tools that have
 * no claim to the whole.
 */
#include "mitarbeiter/lauf/schrittpruefung.hpp"

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/arbeitsplan/arbeitsplanwerkzeuge.hpp"
#include "mitarbeiter/rueckfragen/rueckfragen.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

// Whether the name has a card of one of the sections.
bool karte_in(std::string_view name, std::initializer_list<Werkzeugabschnitt> abschnitte) {
    const auto* karte = mitarbeiterkarte_finden(name);
    if (!karte) return false;
    for (auto a : abschnitte)
        if (karte->abschnitt == a) return true;
    return false;
}

bool ist_arbeitsplan(std::string_view name) {
    return karte_in(name, {Werkzeugabschnitt::Arbeitsplan});
}

// Turns the meaning round: a value is the complaint for the model, no value means the arguments
// fit.
std::optional<std::string> schema_pruefen(const json& schema, const json& argumente) {
    auto r = app::werkzeugruf::werkzeugargumente_pruefen(schema, argumente);
    if (!r) return r.error();
    return std::nullopt;
}

// The registered definition of a name in one section, none without it.
const Werkzeugdefinition* im_abschnitt(const Werkzeugregister& r, std::string_view name,
                                       std::initializer_list<Werkzeugabschnitt> abschnitte) {
    const auto* e = r.finden(name);
    if (!e) return nullptr;
    for (auto a : abschnitte)
        if (e->abschnitt == a) return e->definition;
    return nullptr;
}

}  // namespace

std::optional<Entscheidung> entscheidung_lesen(const Werkzeugregister& r, std::string_view text) {
    auto e = entscheidung_aus_text(text);
    if (!e) return std::nullopt;
    // A final answer leaves before its argument text is parsed, so text that isn't JSON does no
    // harm there.
    if (e->werkzeug.empty()) return std::move(*e);
    auto argumente = core::json::parse(e->argumente);
    // The parsed object serves only as a probe; the decision keeps the arguments as text. `[]` and
    // a quoted `"{}"` are valid JSON but no objects, so both are turned back.
    if (!argumente || !argumente->is_object()) return std::nullopt;
    // A connector name passes by its form alone. Whether that connection is set up comes out in
    // the argument check.
    if (!ist_bekanntes_werkzeug(r, e->werkzeug) && !ist_anbindung_werkzeugname(e->werkzeug))
        return std::nullopt;
    return std::move(*e);
}

std::optional<std::string> werkzeugargumente_nach_definition_pruefen(
    const Werkzeugregister& r, std::string_view name, json& argumente,
    const std::filesystem::path& datenordner, const Modellgeber& modell) {
    using A = Werkzeugabschnitt;
    if (const auto* d = arbeitsplatz_werkzeugdefinition_finden(r, name))
        return schema_pruefen(d->schema, argumente);
    // The card says where a name belongs, the registry whether the tool is there. A card without
    // an entry has to answer `kWerkzeugFehlt` here; otherwise the name would run on through the
    // branches below and could end as a pass.
    if (karte_in(name, {A::Thema})) {
        const auto* d = im_abschnitt(r, name, {A::Thema});
        return d ? schema_pruefen(d->schema, argumente)
                 : std::optional<std::string>(kWerkzeugFehlt);
    }
    if (karte_in(name, {A::Desktop})) {
        const auto* d = im_abschnitt(r, name, {A::Desktop});
        return d ? schema_pruefen(d->schema, argumente)
                 : std::optional<std::string>(kWerkzeugFehlt);
    }
    if (karte_in(name, {A::Dokumente, A::Ablauf})) {
        const auto* d = im_abschnitt(r, name, {A::Dokumente, A::Ablauf});
        return d ? schema_pruefen(d->schema, argumente)
                 : std::optional<std::string>(kWerkzeugFehlt);
    }
    // The connection's own schema decides, and its prepared, stamped arguments replace the
    // model's: the call later refuses arguments without the stamp of the connection's state.
    if (ist_anbindung_werkzeugname(name)) {
        auto vorbereitet = anbindung_argumente_pruefen(datenordner, name, argumente);
        if (!vorbereitet) return std::move(vorbereitet.error().text);
        // Replaced only after the check has succeeded.
        argumente = std::move(*vorbereitet);
        return std::nullopt;
    }
    if (hat_weg(name, Weg::Webseite)) return internet_argumente_pruefen(name, argumente);
    if (hat_weg(name, Weg::Internetsuche)) return internet_suche_vorbereiten(modell, argumente);
    if (karte_in(name, {A::Arbeitsplan})) {
        auto r = arbeitsplan_argumente_pruefen(name, argumente);
        if (!r) return std::move(r.error().text);
        return std::nullopt;
    }
    if (karte_in(name, {A::Rueckfragen})) {
        auto r = rueckfragen_argumente_pruefen(name, argumente);
        if (!r) return std::move(r.error().text);
        return std::nullopt;
    }
    if (const auto* zeile = app::werkzeugruf::kern_werkzeugdefinition_finden(name)) {
        // The alias `ordner` of mail.list_page becomes `folder` before the closed schema sees it.
        if (auto r = app::werkzeugruf::list_page_ordner_normalisieren(name, argumente); !r)
            return app::werkzeugruf::werkzeugfehler_text(r.error());
        // The schema is kept as text and parsed anew for each check. The extension below therefore
        // changes this copy and not the table.
        auto schema = core::json::parse(zeile->schema);
        if (!schema) return std::string(kSchemaUngueltig);
        // Tools that write mail also take `dokumentAnhaenge`, which their stored schema needn't
        // name. Up to 12 whole numbers from 1 upwards fit: `[3]` passes, `[0]` and a list of 13
        // don't.
        if (zeile->mailschreiben != app::werkzeugruf::Mailschreiben::Keine && schema->is_object()) {
            auto& eigenschaften = (*schema)["properties"];
            // `[]` on a missing key creates a null, which has to become an object before a
            // property can be set. Any other type stays untouched.
            if (eigenschaften.is_null()) eigenschaften = json::object();
            if (eigenschaften.is_object())
                eigenschaften["dokumentAnhaenge"] = {
                    {"type", "array"},
                    {"maxItems", 12},
                    {"items", {{"type", "integer"}, {"minimum", 1}}}};
        }
        return schema_pruefen(*schema, argumente);
    }
    // The own entries are shown with their schemas, closed ones too: a key
    // the schema does not know is turned back before any body runs.
    if (const auto* e = r.finden(name); e && e->abschnitt == A::Eigen)
        return schema_pruefen(e->definition->schema, argumente);
    return std::nullopt;
}

// The order of the cases matters: calendar results go out whole first, then the tools shown
// without HTML, and only what is left can reach the cut.
std::string werkzeugergebnis_als_text(const Werkzeugregister& r, std::string_view name,
                                      bool volltext, const json& ergebnis) {
    if (name.starts_with("kalender.")) return json_kompakt(ergebnis);
    if (const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
        karte && karte->mitarbeiter_ohne_html) {
        if (!ergebnis.is_object() || !ergebnis.contains("html")) return json_kompakt(ergebnis);
        // The result is const, so the HTML is taken out of a copy. `htmlOmitted` tells the model
        // that there was some. This holds with `volltext` too, as that flag is looked at only
        // later.
        json kopie = ergebnis;
        kopie.erase("html");
        kopie["htmlOmitted"] = true;
        return json_kompakt(kopie);
    }
    if (volltext || ist_anbindung_werkzeugname(name) || ist_arbeitsplan(name) ||
        karte_in(name, {Werkzeugabschnitt::Dokumente, Werkzeugabschnitt::Ablauf}) ||
        arbeitsplatz_werkzeugdefinition_finden(r, name))
        return json_kompakt(ergebnis);
    auto text = json_kompakt(ergebnis);
    // Counts characters of the compact JSON, quotes and braces included, and not bytes. A cut text
    // may end in the middle of a value and then no longer parses as JSON.
    const auto anfang = core::utf8::zeichen_anfang(text, kErgebnisZeichen);
    if (anfang.size() == text.size()) return text;
    return std::string(anfang);
}

}  // namespace kelvo::mitarbeiter
