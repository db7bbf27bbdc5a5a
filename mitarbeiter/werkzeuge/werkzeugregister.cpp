/*
 * Turns the core table's rows and the co-worker's cards into tool definitions and families, and
 * builds the registry that the lookups use. `Werkzeugregister::aufbauen` takes over the families,
 * checks them, indexes their tools by name and derives the sorted catalogue and the workplace
 * list. The free functions then answer through `finden` or read those finished lists.
 * `werkzeugangebot` copies the catalogue and trims it to the situation of one job.
 */
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/werkzeuge/ablauf_karten.hpp"
#include "mitarbeiter/werkzeuge/eigene_karten.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugarten.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// The position in `EIGENE_KARTEN` is the rank. A name that is not there gets the table's size,
// which `aufbauen` uses to refuse it.
std::size_t eigener_rang(std::string_view name) {
    const auto it = std::find_if(EIGENE_KARTEN.begin(), EIGENE_KARTEN.end(),
                                 [&](const auto& k) { return k.name == name; });
    return static_cast<std::size_t>(it - EIGENE_KARTEN.begin());
}

// Relies on the order of the enumerators: a section placed between these two becomes part of the
// workplace, and moving either bound changes the result.
bool ist_arbeitsplatz(Werkzeugabschnitt a) {
    return a >= Werkzeugabschnitt::Office && a <= Werkzeugabschnitt::Tokenverbrauch;
}

std::vector<Werkzeugdefinition> definitionen(std::span<const Mitarbeiterkarte> karten) {
    std::vector<Werkzeugdefinition> d;
    for (const auto& k : karten) d.push_back(kartendefinition(k));
    return d;
}

}  // namespace

json katalogeintrag(const Werkzeugdefinition& d) {
    return {{"beschreibung", d.beschreibung}, {"name", d.name}, {"schema", d.schema}};
}

// The schema is built up in layers: the row's own text, then `konto`, then the card's addition,
// then the attachments. A later layer can override an earlier one.
Werkzeugdefinition kernwerkzeug_als_katalogeintrag(const Kernzeile& zeile) {
    auto gelesen = core::json::parse(zeile.schema);
    // Text that does not parse to an object is replaced by an empty object, so the access by key
    // further down stays valid.
    json schema = gelesen && gelesen->is_object() ? std::move(*gelesen) : json::object();
    const auto text = [](std::string_view beschreibung) {
        return json{{"type", "string"}, {"description", beschreibung}};
    };
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(zeile.name);
    if (auto p = schema.find("properties"); p != schema.end() && p->is_object())
        (*p)["konto"] = text("Postfachadresse; bei Ereignissen immer deren Konto verwenden");
    // A merge patch replaces the keys it names and deletes those it sets to null, so running it
    // after `konto` was added lets a card reword or remove that field.
    if (karte && !karte->mitarbeiter_schema.empty())
        if (auto zusatz = core::json::parse(karte->mitarbeiter_schema)) schema.merge_patch(*zusatz);
    if (app::werkzeugruf::mailschreibart(zeile.name) != app::werkzeugruf::Mailschreiben::Keine) {
        // The access creates a null value when `properties` is missing, hence the test that
        // follows. A mail-writing tool gets the attachment field even if its row had no
        // properties.
        auto& p = schema["properties"];
        if (!p.is_object()) p = json::object();
        p["dokumentAnhaenge"] = {
            {"type", "array"},
            {"maxItems", 12},
            {"items", {{"type", "integer"}, {"minimum", 1}}},
            {"description",
             "IDs lokaler Unterlagen aus dokumente.liste/erstellen, die angehängt werden sollen"}};
    }
    return {zeile.name, zeile.beschreibung, std::move(schema)};
}

// The filter is asked before the conversion, so the schema of a row that is not offered is not
// parsed. The order of the rows is kept.
std::vector<Werkzeugdefinition> kernwerkzeug_eintraege(
    std::span<const Kernzeile> zeilen, const std::function<bool(std::string_view)>& angeboten) {
    std::vector<Werkzeugdefinition> eintraege;
    for (const auto& z : zeilen)
        if (angeboten(z.name)) eintraege.push_back(kernwerkzeug_als_katalogeintrag(z));
    return eintraege;
}

Werkzeugfamilie kernfamilie(std::span<const Kernzeile> zeilen, Werkzeugkoerper koerper) {
    Werkzeugfamilie f{.abschnitt = Werkzeugabschnitt::Kern, .koerper = std::move(koerper)};
    // Both lists grow together, so entry i of `kern` belongs to definition i. `aufbauen` depends
    // on this pairing. An empty `koerper` is fine here as long as the caller sets a `verteiler`
    // before registering the family.
    for (const auto& z : zeilen) {
        f.definitionen.push_back(kernwerkzeug_als_katalogeintrag(z));
        f.kern.push_back({z.recht, z.folgenreich});
    }
    return f;
}

std::span<const std::string_view> eigene_werkzeugnamen() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const auto namen = [] {
        std::array<std::string_view, EIGENE_KARTEN.size()> n{};
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = EIGENE_KARTEN[i].name;
        return n;
    }();
    return namen;
}

std::optional<Werkzeugdefinition> eigene_werkzeugdefinition(std::string_view name) {
    const auto* karte = mitarbeiterkarte_finden(name);
    if (!karte || karte->abschnitt != Werkzeugabschnitt::Eigen) return std::nullopt;
    return kartendefinition(*karte);
}

std::vector<Werkzeugdefinition> ablauf_werkzeugdefinitionen() {
    return definitionen(ABLAUF_KARTEN);
}

// Only neighbouring cards of one section share a family: the sections X, X, Y, X give three. The
// families come without anything to run them, and the caller has to set that before `aufbauen`
// accepts them.
std::vector<Werkzeugfamilie> kartenfamilien(Traeger traeger) {
    std::vector<Werkzeugfamilie> familien;
    for (const auto& k : mitarbeiterkarten()) {
        if (k.traeger != traeger) continue;
        if (familien.empty() || familien.back().abschnitt != k.abschnitt)
            familien.push_back({.abschnitt = k.abschnitt});
        familien.back().definitionen.push_back(kartendefinition(k));
    }
    return familien;
}

Ergebnis<Werkzeugregister> Werkzeugregister::aufbauen(std::vector<Werkzeugfamilie> familien) {
    Werkzeugregister r;
    // The families move to their final place before any address is taken. The entries point into
    // their definitions and core data, so these lists must not grow or be replaced afterwards.
    r.familien_ = std::move(familien);
    for (auto& f : r.familien_) {
        if (!f.koerper && !f.verteiler)
            return kontext::ohne_art("Werkzeugfamilie ohne Ausführung.");
        if (f.definitionen.empty()) return kontext::ohne_art("Werkzeugfamilie ohne Werkzeuge.");
        const bool kern = f.abschnitt == Werkzeugabschnitt::Kern;
        // A core family needs exactly one `kern` entry for each definition, because the entry
        // below is picked by the same index. Any other family must have none.
        if (kern ? f.kern.size() != f.definitionen.size() : !f.kern.empty())
            return kontext::ohne_art("Kernangaben passen nicht zu den Werkzeugen.");
        for (std::size_t i = 0; i < f.definitionen.size(); ++i) {
            const auto& d = f.definitionen[i];
            if (d.name.empty()) return kontext::ohne_art("Werkzeug ohne Namen.");
            if (f.abschnitt == Werkzeugabschnitt::Eigen &&
                eigener_rang(d.name) == EIGENE_KARTEN.size())
                return kontext::ohne_art("Kein eigenes Werkzeug: " + d.name);
            Registereintrag e{f.abschnitt, &d, kern ? &f.kern[i] : nullptr, &f.koerper,
                              &f.verteiler};
            // The index spans all families, so a name used in two of them stops the build just
            // like one repeated within a family.
            if (!r.namen_.emplace(d.name, e).second)
                return kontext::ohne_art("Werkzeug doppelt eingetragen: " + d.name);
        }
    }
    // Catalogue order: by section, within one by registration; the own
    // entries by their fixed order.
    std::vector<const Registereintrag*> folge;
    // Starts from the order of registration, which the stable sort keeps wherever its comparison
    // sees two entries as equal. The index is complete here, so each name is found.
    for (const auto& f : r.familien_)
        for (const auto& d : f.definitionen) folge.push_back(&r.namen_.at(d.name));
    std::stable_sort(folge.begin(), folge.end(), [](const auto* a, const auto* b) {
        if (a->abschnitt != b->abschnitt) return a->abschnitt < b->abschnitt;
        if (a->abschnitt != Werkzeugabschnitt::Eigen) return false;
        return eigener_rang(a->definition->name) < eigener_rang(b->definition->name);
    });
    // Both lists are filled from the sorted sequence. A core tool that is hidden stays findable by
    // name but gets no catalogue entry.
    for (const auto* e : folge) {
        if (ist_arbeitsplatz(e->abschnitt)) r.arbeitsplatz_.push_back(e->definition);
        if (ist_bekanntes_werkzeug(r, e->definition->name))
            r.katalog_.push_back(katalogeintrag(*e->definition));
    }
    return r;
}

const Registereintrag* Werkzeugregister::finden(std::string_view name) const {
    auto it = namen_.find(std::string(name));
    return it == namen_.end() ? nullptr : &it->second;
}

const json& werkzeugkatalog(const Werkzeugregister& r) { return r.katalog(); }

// Known means registered and open to the co-worker. Tools outside the core pass on registration
// alone; a core tool drops out if its card hides it or its right is "dateien-lesen".
bool ist_bekanntes_werkzeug(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    if (!e) return false;
    if (e->abschnitt != Werkzeugabschnitt::Kern) return true;
    const auto* karte = app::werkzeugruf::kern_werkzeugdefinition_finden(name);
    return !(karte && karte->mitarbeiter_verborgen) && e->kern->recht != "dateien-lesen";
}

std::span<const Werkzeugdefinition* const> arbeitsplatz_werkzeugdefinitionen(
    const Werkzeugregister& r) {
    return r.arbeitsplatz();
}

const Werkzeugdefinition* arbeitsplatz_werkzeugdefinition_finden(const Werkzeugregister& r,
                                                                 std::string_view name) {
    const auto* e = r.finden(name);
    return e && ist_arbeitsplatz(e->abschnitt) ? e->definition : nullptr;
}

bool ist_dokumente_werkzeug(const Werkzeugregister& r, std::string_view name) {
    const auto* e = r.finden(name);
    return e && e->abschnitt == Werkzeugabschnitt::Dokumente;
}

// Null stands for two cases, an unregistered name and a tool outside the core, as only core
// entries carry this data.
const Kernangaben* kern_werkzeugdefinition_finden(const Werkzeugregister& r,
                                                  std::string_view name) {
    const auto* e = r.finden(name);
    return e ? e->kern : nullptr;
}

json werkzeugangebot(const Werkzeugregister& r, const Angebotslage& lage) {
    json angebot = json::array();
    for (const auto& eintrag : r.katalog()) {
        const auto& name = eintrag["name"].get_ref<const std::string&>();
        // The result needs no null test, since the catalogue was built from this registry's own
        // entries.
        const auto* e = r.finden(name);
        // Computer control reaches a job only as context, never as a tool.
        if (e->abschnitt == Werkzeugabschnitt::Computer) continue;
        angebot.push_back(eintrag);
    }
    // The two removals have different conditions. A job that is only `proaktiv` loses the entries
    // of the first but not those of the second; a chat without `titelplaene` fares the same.
    if (!(lage.chat && lage.titelplaene)) ablaufschritt_entfernen(angebot);
    if (!(lage.chat || lage.proaktiv)) themenanlage_entfernen(angebot);
    // Connection tools come after the catalogue's own.
    for (const auto& d : lage.anbindungen) angebot.push_back(katalogeintrag(d));
    return angebot;
}

}  // namespace kelvo::mitarbeiter
