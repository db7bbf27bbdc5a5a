// What a model server answers besides the stream: the answer text read into
// the records the assistants expect, an embedding answer, an error body.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>
#include "agent/antworten.hpp"
#include "agent/einbettung.hpp"
#include "agent/modellfehler.hpp"

#include "core/json.hpp"

using namespace kelvo::agent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)antwort_lesen<DraftsAnswer>(text);
    (void)antwort_lesen<TasksAnswer>(text);
    (void)antwort_lesen<MeetingAnswer>(text);
    (void)antwort_lesen<ContextAnswer>(text);
    (void)antwort_lesen<ReplyAnswer>(text);
    (void)http_fehler_deuten(502, text);
    (void)antwortauszug_kuerzen(text);
    if (auto wert = kelvo::core::json::parse(text)) {
        (void)lesefehler_mit_verbrauch(einbettung_antwort_lesen(*wert, 2), *wert);
    }
    return 0;
}
