// The families of this build's registry: the core table's rows, token usage, the own entries the
// router serves (journal, skills, attachments), the PC-control status and the two internet tools.
// Every one of them runs through the router.

#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "mitarbeiter/werkzeuge/tokenbericht.hpp"
#include "mitarbeiter/werkzeuge/verteiler.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

namespace wr = app::werkzeugruf;

Verteilerkoerper verteiler() {
    return [](Verteilerkontext& k, std::string_view name, const nlohmann::json& argumente) {
        return werkzeugruf_verteilen(k, name, argumente);
    };
}

Werkzeugdefinition definition(const nlohmann::json& d) {
    return {d["name"].get<std::string>(), d["beschreibung"].get<std::string>(), d["schema"]};
}

}  // namespace

std::vector<Werkzeugfamilie> verteiler_familien() {
    // The rows the shell serves (planning, the plugin file tools) have nothing to carry them out
    // in this build, so they stay out of the registry.
    std::vector<Kernzeile> zeilen;
    for (const auto& w : wr::KERN_WERKZEUGE)
        if (wr::werkzeug_zustaendigkeit(w.name) != wr::Zustaendigkeit::Huelle)
            zeilen.push_back({std::string(w.name), std::string(w.beschreibung),
                              std::string(w.schema), std::string(wr::recht_name(w.recht)),
                              w.folgenreich});
    std::vector<Werkzeugfamilie> f;
    auto kern = kernfamilie(zeilen, {});
    kern.verteiler = verteiler();
    f.push_back(std::move(kern));

    Werkzeugfamilie eigene{.abschnitt = Werkzeugabschnitt::Eigen, .verteiler = verteiler()};
    for (auto name : {"agent.audit_log", "agent.list_skills", "agent.read_skill",
                      "mail.anhang_lesen", "mail.anhang_speichern"})
        eigene.definitionen.push_back(*eigene_werkzeugdefinition(name));
    f.push_back(std::move(eigene));

    f.push_back({.abschnitt = Werkzeugabschnitt::Tokenverbrauch,
                 .definitionen = {definition(tokenverbrauch_werkzeugdefinition())},
                 .verteiler = verteiler()});
    f.push_back({.abschnitt = Werkzeugabschnitt::Computer,
                 .definitionen = {definition(computer_status_definition())},
                 .verteiler = verteiler()});
    f.push_back({.abschnitt = Werkzeugabschnitt::Internet,
                 .definitionen = {definition(internet_lesen_definition()),
                                  definition(internet_suchen_definition())},
                 .verteiler = verteiler()});
    return f;
}

nlohmann::json computer_status_definition() {
    return {{"name", "computer.status"},
            {"beschreibung",
             "Zeigt die vom Nutzer gestartete sichtbare PC-Sitzung. Der Agent kann keine Sitzung "
             "starten oder erweitern."},
            {"schema",
             {{"type", "object"},
              {"properties", nlohmann::json::object()},
              {"additionalProperties", false}}}};
}

}  // namespace kelvo::mitarbeiter
