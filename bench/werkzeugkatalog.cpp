// The size of what every model step of a chat carries before any history: the tool catalogue
// a chat is offered as the instructions write it (entries, bytes, estimated tokens), the whole
// instructions with Kel's working rules, and the smallest context window the settings accept;
// and the time to write the instructions, best of `KELVO_BENCH_RUNDEN=20`.

#include <cstdio>

#include "bench/bestzeit.hpp"
#include "mitarbeiter/anfrage/anweisungen.hpp"
#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

using namespace kelvo;

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(20);
    const auto& r = mitarbeiter::werkzeugregister();
    const auto katalog =
        mitarbeiter::werkzeugangebot(r, {.chat = true, .titelplaene = true, .proaktiv = true});
    const auto text = mitarbeiter::json_kompakt(katalog);
    const std::string persona(mitarbeiter::kStandardPersoenlichkeit);
    std::size_t anweisung = 0;
    const double ms = bench::bestzeit_ms(
        runden, [&] { anweisung = mitarbeiter::persona_prompt_bauen(persona, katalog).size(); });
    std::printf("Katalog im Chat: %zu Einträge, %zu Bytes, etwa %llu Token\n", katalog.size(),
                text.size(), static_cast<unsigned long long>(mitarbeiter::token_schaetzen(text)));
    std::printf("Anweisungen mit Arbeitsregeln und Katalog: %zu Bytes, etwa %llu Token\n",
                anweisung, static_cast<unsigned long long>((anweisung + 2) / 3));
    std::printf("Kleinstes Kontextfenster (Standardpersönlichkeit): %u Token\n",
                mitarbeiter::kel_mindestfenster(persona));
    std::printf("Anweisungen schreiben: %.3f ms\n", ms);
    return 0;
}
