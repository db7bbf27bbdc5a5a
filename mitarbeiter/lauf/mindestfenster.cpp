#include "mitarbeiter/lauf/mindestfenster.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "mitarbeiter/lauf/anweisungen.hpp"
#include "mitarbeiter/lauf/modellanfrage.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

// What every chat turn carries whatever the persona: fixed for the build, so counted once.
std::uint64_t fester_anteil() {
    static const std::uint64_t anteil = [] {
        // The most a chat is offered: a titled workflow plan lets the step tool in.
        const auto katalog = werkzeugangebot(
            werkzeugregister(), Angebotslage{.chat = true, .titelplaene = true, .proaktiv = true});
        Modellanfrage a{persona_prompt_bauen("", katalog), "{}",
                        antwortschema_mit_followups(true), kKleinsteAntwortreserve};
        std::uint64_t summe = modellanfrage_schaetzen(a);
        // The guide for personal communication always comes, then at most three others.
        std::vector<std::uint64_t> andere;
        for (const auto& s : skillkatalog()) {
            const auto t = token_schaetzen(json_text(skill_datensatz(s, katalog)));
            if (s.id == "personal_communication")
                summe += t;
            else
                andere.push_back(t);
        }
        std::ranges::sort(andere, std::greater<>());
        for (std::size_t i = 0; i < std::min<std::size_t>(3, andere.size()); ++i) summe += andere[i];
        return summe + kZugkontextToken;
    }();
    return anteil;
}

std::string mit_punkten(std::uint64_t zahl) {
    std::string ziffern = std::to_string(zahl);
    std::string aus;
    for (std::size_t i = 0; i < ziffern.size(); ++i) {
        if (i > 0 && (ziffern.size() - i) % 3 == 0) aus += '.';
        aus += ziffern[i];
    }
    return aus;
}

}  // namespace

std::uint32_t kel_mindestfenster(std::string_view persoenlichkeit) {
    const std::uint64_t pflicht = fester_anteil() + 2 * token_schaetzen(persoenlichkeit);
    // The request fills at most 85 % of the window, the answer reserve included.
    const std::uint64_t fenster = ((pflicht + kKleinsteAntwortreserve) * 100 + 84) / 85;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(fenster, 16'384));
}

std::string mindestfenster_text(std::uint32_t token) {
    return "Kel braucht mindestens " + mit_punkten(token) + " Token Kontextfenster.";
}

}  // namespace kelvo::mitarbeiter
