#pragma once

// A registry with every family of the full catalogue, registered under the
// names their owners use, with bodies that do nothing; for the catalogue's
// and the classes' tests before those families have their real bodies.

#include <string>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter::test {

// The catalogue's core rows in table order: every card but quarantine sign-in and the file tools.
inline const std::vector<std::string>& kernnamen() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> namen;
        for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
            if (k.name != "quarantaene.verbinden" &&
                k.recht != app::werkzeugruf::Werkzeugrecht::DateienLesen)
                namen.emplace_back(k.name);
        return namen;
    }();
    return n;
}

// A family of the catalogue: section and names, in their own order.
struct Testfamilie {
    Werkzeugabschnitt abschnitt;
    std::vector<std::string> namen;
};

// The cards of every section but the own entries, in their families' order.
inline const std::vector<Testfamilie>& testfamilien() {
    static const std::vector<Testfamilie> f = [] {
        std::vector<Testfamilie> familien;
        for (const auto& k : mitarbeiterkarten()) {
            if (k.abschnitt == Werkzeugabschnitt::Eigen || !k.im_katalog) continue;
            if (familien.empty() || familien.back().abschnitt != k.abschnitt)
                familien.push_back({k.abschnitt, {}});
            familien.back().namen.emplace_back(k.name);
        }
        return familien;
    }();
    return f;
}

inline Werkzeugkoerper leerer_koerper() {
    return
        [](Werkzeugkontext&, std::string_view, const nlohmann::json&) -> Ergebnis<nlohmann::json> {
            return nlohmann::json::object();
        };
}

// The 100 catalogue rows of the core table and the three it leaves out.
inline std::vector<Kernzeile> kernzeilen() {
    std::vector<Kernzeile> z;
    for (const auto& n : kernnamen()) {
        const bool schreibend =
            !(n.ends_with(".lesen") || n.ends_with(".liste") || n.ends_with(".suchen") ||
              n.ends_with(".termine") || n.starts_with("planning.read") || n.ends_with(".ordner"));
        const std::string recht = schreibend ? "mail-schreiben" : "mail-lesen";
        z.push_back({n, "Beschreibung " + n, "{\"type\":\"object\",\"properties\":{}}", recht,
                     n == "mail.senden" || n == "kalender.absagen"});
    }
    z.push_back({"quarantaene.verbinden", "Verbinden", "{\"type\":\"object\"}",
                 "quarantaene-schreiben", false});
    z.push_back({"dateien.ordner", "Ordner", "{\"type\":\"object\"}", "dateien-lesen", false});
    z.push_back({"dateien.lesen", "Lesen", "kein json", "dateien-lesen", false});
    return z;
}

inline Werkzeugfamilie testfamilie(const Testfamilie& t) {
    Werkzeugfamilie f{.abschnitt = t.abschnitt, .koerper = leerer_koerper()};
    for (const auto& n : t.namen)
        f.definitionen.push_back({n,
                                  "Beschreibung " + n,
                                  {{"type", "object"}, {"properties", nlohmann::json::object()}}});
    return f;
}

// Every family, the own entries in one family in reverse order and the
// others from the last section to the first: the catalogue must put them
// right itself.
inline Werkzeugregister vollregister() {
    std::vector<Werkzeugfamilie> familien;
    const auto& andere = testfamilien();
    for (auto it = andere.rbegin(); it != andere.rend(); ++it) {
        if (it->abschnitt == Werkzeugabschnitt::Ablauf) {
            familien.push_back({.abschnitt = Werkzeugabschnitt::Ablauf,
                                .definitionen = ablauf_werkzeugdefinitionen(),
                                .koerper = leerer_koerper()});
            continue;
        }
        familien.push_back(testfamilie(*it));
    }
    Werkzeugfamilie eigen{.abschnitt = Werkzeugabschnitt::Eigen, .koerper = leerer_koerper()};
    const auto eigene = eigene_werkzeugnamen();
    for (auto it = eigene.rbegin(); it != eigene.rend(); ++it)
        eigen.definitionen.push_back(*eigene_werkzeugdefinition(*it));
    familien.push_back(std::move(eigen));
    const auto zeilen = kernzeilen();
    familien.push_back(kernfamilie(zeilen, leerer_koerper()));
    return std::move(*Werkzeugregister::aufbauen(std::move(familien)));
}

// A registry without any tool, for the callers that name none.
inline const Werkzeugregister& leeres_register() {
    static const Werkzeugregister r = std::move(*Werkzeugregister::aufbauen({}));
    return r;
}

}  // namespace kelvo::mitarbeiter::test
