#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"

// The model's routing answer and a stored question's choices, both outside text: the first line
// is the decision, the rest the choices. Accepting never throws, an accepted "existing" or
// "mail" names an offered choice, and matching an answer picks at most one choice.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelvo::mitarbeiter;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto zeile = text.find('\n');
    const std::string kopf = text.substr(0, zeile);
    const std::string rest = zeile == std::string::npos ? std::string() : text.substr(zeile + 1);
    std::vector<nlohmann::json> wahlen;
    if (auto w = kelvo::core::json::parse(rest); w && w->is_array())
        wahlen.assign(w->begin(), w->end());
    if (auto e = kelvo::core::json::parse(kopf)) {
        if (entscheidung_annehmbar(*e, wahlen)) {
            const auto& modus = (*e)["mode"];
            if (modus == "existing" || modus == "mail") {
                bool da = false;
                for (const auto& w : wahlen)
                    da = da || (w.is_object() && w.contains("id") && w["id"] == (*e)["cardId"]);
                if (!da) __builtin_trap();
            }
        }
    }
    if (auto d = antwort_zuordnen(kopf, wahlen)) {
        if (!d->is_object() || !entscheidung_annehmbar(*d, wahlen)) __builtin_trap();
    }
    (void)ist_kurzantwort(kopf);
    (void)ist_arbeitsplan_anfrage(kopf);
    return 0;
}
