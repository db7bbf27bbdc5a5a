// The families the router carries in this build: the core table's rows and the co-worker's cards
// whose carrier is the router (the journal, the skills, the attachments, token usage, the
// PC-control status and the two internet tools).

#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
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
    for (auto& familie : kartenfamilien(Traeger::Verteiler)) {
        familie.verteiler = verteiler();
        f.push_back(std::move(familie));
    }
    return f;
}

nlohmann::json computer_status_definition() { return kartendefinition_json(Weg::Computerstatus); }

}  // namespace kelvo::mitarbeiter
