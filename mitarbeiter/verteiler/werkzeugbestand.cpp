#include "mitarbeiter/verteiler/werkzeugbestand.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"
#include "mitarbeiter/verteiler/verteiler.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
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

const Werkzeugregister& gebautes_werkzeugregister() {
    static const Werkzeugregister r = [] {
        auto familien = verteiler_familien();
        for (auto& f : gebaute_familien()) familien.push_back(std::move(f));
        auto aufgebaut = Werkzeugregister::aufbauen(std::move(familien));
        if (aufgebaut) return std::move(*aufgebaut);
        // The families are fixed at build time; a refusal is a fault of their files.
        std::fprintf(stderr, "Werkzeugregister: %s\n", aufgebaut.error().text.c_str());
        return std::move(*Werkzeugregister::aufbauen({}));
    }();
    return r;
}

}  // namespace kelvo::mitarbeiter
