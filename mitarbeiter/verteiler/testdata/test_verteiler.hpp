#pragma once

// For the router's tests: the data folder of the store room's tests (accounts "a" and "b", "a"
// the main mailbox, mitarbeiter.db beside it) with the router's calls on it.

#include <string>

#include "core/json.hpp"
#include "mitarbeiter/speicher/testdata/test_datenordner.hpp"
#include "mitarbeiter/verteiler/verteiler.hpp"

namespace kelvo::mitarbeiter::test {

struct Verteilertest : Datenordnertest {
    Werkzeugdelegaten delegaten;
    Schalendienste schale;

    Werkzeugausgang ruf(std::string_view name, std::string_view argumente) {
        Verteilerkontext k{*db, b, delegaten, schale, nullptr};
        return werkzeugruf_verteilen(k, name, nlohmann::json::parse(argumente));
    }
    // "Fehler: …", "besetzt", or the value's compact text.
    std::string text(std::string_view name, std::string_view argumente) {
        auto r = ruf(name, argumente);
        if (const auto* f = r.als_fehler()) return "Fehler: " + f->text;
        if (r.ist_kern_besetzt()) return "besetzt";
        return core::json::dump(*r.als_wert());
    }
};

}  // namespace kelvo::mitarbeiter::test
