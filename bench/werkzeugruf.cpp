// The argument check of a tool call, `werkzeugargumente_pruefen`, with `mail.senden`'s schema on
// arguments of about 1 KB and of 250,000 bytes, beside their compact serialisation (the size
// test every check makes first: the floor); and compiling all 103 schemas of the core tool
// table beside parsing their texts. The check compiles its schema anew on every call, as it
// must for schemas from outside. Best of several rounds; the ratio is ours over the floor.
//
// KELVO_BENCH_RUNDEN picks the number of rounds (20).

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "bestzeit.hpp"
#include "core/json.hpp"
#include "core/json_schema.hpp"

using namespace kelvo;
using nlohmann::json;

namespace {

// A mail with recipients, copies, a subject, an HTML body and attachment references, grown by
// its text to about `bytes` bytes of compact JSON.
json senden_argumente(std::size_t bytes) {
    json a{{"konto", "anna@beispiel.de"},
           {"an", {"bernd@beispiel.de", "carla@beispiel.de"}},
           {"kopie", {"dora@beispiel.de"}},
           {"betreff", "Angebot für die Fensterrahmen"},
           {"signature", "auto"},
           {"antwortAuf", "m-4711"},
           {"anhaenge", json::array({json{{"kennung", "m-4711"}, {"anhang", "2"}}})}};
    const std::string satz = "Die Maße der Rahmen stimmen, die Lieferung kommt am Dienstag. ";
    std::string text;
    while (core::json::dump(a).size() + 2 * text.size() + 40 < bytes) text += satz;
    a["text"] = text;
    a["html"] = "<p>" + text + "</p>";
    return a;
}

void argumente_messen(const json& schema, const json& argumente, int runden) {
    const std::size_t groesse = core::json::dump(argumente).size();
    // Enough calls per round for the small case to be measurable.
    const int wiederholungen = groesse < 10'000 ? 1000 : 10;
    bool ok = true;
    const double wir = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < wiederholungen; ++i)
            ok = ok && app::werkzeugruf::werkzeugargumente_pruefen(schema, argumente).has_value();
    });
    std::size_t summe = 0;
    const double boden = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < wiederholungen; ++i) summe += core::json::dump(argumente).size();
    });
    std::printf(
        "werkzeugargumente_pruefen mail.senden, %zu Bytes: %.4f ms je Aufruf, "
        "kompakt schreiben %.4f ms, Verhältnis %.2f%s\n",
        groesse, wir / wiederholungen, boden / wiederholungen, wir / boden,
        ok && summe > 0 ? "" : " (Prüfung schlug fehl!)");
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(20);
    const json schema =
        json::parse(app::werkzeugruf::kern_werkzeugdefinition_finden("mail.senden")->schema);
    argumente_messen(schema, senden_argumente(1024), runden);
    argumente_messen(schema, senden_argumente(250'000), runden);

    std::vector<json> schemas;
    for (const auto& w : app::werkzeugruf::KERN_WERKZEUGE) schemas.push_back(json::parse(w.schema));
    std::size_t gueltig = 0;
    const double kompilieren = bench::bestzeit_ms(runden, [&] {
        gueltig = 0;
        for (const auto& s : schemas)
            gueltig += core::json_schema::Validator::kompilieren(s).has_value();
    });
    std::size_t knoten = 0;
    const double parsen = bench::bestzeit_ms(runden, [&] {
        for (const auto& w : app::werkzeugruf::KERN_WERKZEUGE)
            knoten += json::parse(w.schema).size();
    });
    std::printf(
        "103 Schemas kompilieren: %.3f ms (%zu gültig), ihre Texte parsen %.3f ms, "
        "Verhältnis %.2f\n",
        kompilieren, gueltig, parsen, kompilieren / parsen);
    return knoten > 0 ? 0 : 1;
}
