/*
 * Builds the contract report as one JSON string and turns it into an exit status. The names come
 * from the KERN_WERKZEUGE cards and are checked against a catalogue passed in as a function, so a
 * caller can substitute its own. planungsvertrag_pruefen builds the report first and then writes
 * it, and a failed write outranks the validity result.
 */
#include "shell/planungsvertrag.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "core/json.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::shell {

std::vector<std::string_view> planungsvertrag_werkzeuge() {
    std::vector<const app::werkzeugruf::KernWerkzeug*> karten;
    // Zero or less in planungsvertrag keeps a card out of the contract; a positive value is its
    // sort key.
    for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
        if (k.planungsvertrag > 0) karten.push_back(&k);
    std::ranges::sort(karten, {}, &app::werkzeugruf::KernWerkzeug::planungsvertrag);
    std::vector<std::string_view> namen;
    namen.reserve(karten.size());
    for (const auto* k : karten) namen.push_back(k->name);
    return namen;
}

Werkzeugkatalog werkzeugkatalog() {
    return [](std::string_view name) {
        return mitarbeiter::ist_bekanntes_werkzeug(mitarbeiter::werkzeugregister(), name);
    };
}

std::string planungsvertrag_bericht(const Werkzeugkatalog& katalog, bool& gueltig) {
    // Built on the first call and kept for the life of the process.
    static const auto werkzeuge = planungsvertrag_werkzeuge();
    gueltig = true;
    for (const auto name : werkzeuge) {
        if (!name.starts_with("planning.") || !katalog(name)) {
            gueltig = false;
            break;
        }
    }
    std::string text = "{\"contract\":" + core::json::quote(kVertragName) + ",\"tools\":[";
    for (std::size_t i = 0; i < werkzeuge.size(); ++i) {
        if (i > 0) text += ',';
        text += core::json::quote(werkzeuge[i]);
    }
    text += "],\"valid\":";
    text += gueltig ? "true" : "false";
    text += '}';
    return text;
}

int planungsvertrag_pruefen(const std::filesystem::path& pfad, const Werkzeugkatalog& katalog) {
    bool gueltig = false;
    const auto bericht = planungsvertrag_bericht(katalog, gueltig);
    // A stream failure need not set errno, so a stale value could otherwise be reported as the
    // cause.
    errno = 0;
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    if (aus) aus << bericht;
    // Closing flushes the buffer, so a late write error still reaches the check below.
    if (aus) aus.close();
    if (!aus) {
        const int fehler = errno;
        std::fprintf(stderr, "contract report: %s\n",
                     fehler ? platform::systemfehler_text(fehler).c_str() : "Schreibfehler");
        return 101;
    }
    return gueltig ? 0 : 1;
}

}  // namespace kelvo::shell
