#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

// The model's final answer and call arguments: up to the first line feed the arguments (JSON),
// the rest the answer. The answer keeps the line of what did not run at its end, and the guard
// reads any arguments against any request.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view eingabe(reinterpret_cast<const char*>(data), size);
    const auto umbruch = eingabe.find('\n');
    const auto kopf = eingabe.substr(0, umbruch);
    const auto antwort =
        umbruch == std::string_view::npos ? std::string_view() : eingabe.substr(umbruch + 1);
    auto wert = kelvo::core::json::parse(kopf);
    const nlohmann::json argumente = wert ? *wert : nlohmann::json(std::string(kopf));
    using namespace kelvo::mitarbeiter;
    Unerledigt f{nicht_ausgefuehrt_satz("mail.senden", argumente, "abgelehnt."), {}, "mail.senden"};
    f.bezuege.emplace_back(kopf.substr(0, 40));
    const auto text = antwort_mit_fehlschlaegen(antwort, {f});
    // The line of what did not run is never lost, wherever the claim it replaces stood.
    if (text.find(f.zeile) == std::string::npos) __builtin_trap();
    const nlohmann::json inhalt = {{"text", std::string(antwort)}, {"fremdquellen", {"x"}}};
    (void)vorgabe_braucht_freigabe("auftrag.merken", argumente, "chat", inhalt);
    (void)vorgabe_quelle("chat", 1, inhalt);
    return 0;
}
