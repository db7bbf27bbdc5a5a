// What Microsoft 365 sends about one message, folder, attachment, event,
// task, contact, note or rule, read as the provider reads it and, where the
// provider writes the record back, written again; the raw bytes also as a
// file attachment's content. The values counted before parsing are those the
// parser builds (a repeated key counted twice).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base64url.hpp"
#include "core/json.hpp"
#include "graph/modell.hpp"
#include "graph/transport.hpp"

using namespace kelvo;

namespace {

std::size_t werte(const nlohmann::json& j) {
    std::size_t n = 1;
    if (j.is_structured())
        for (const auto& k : j) n += werte(k);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)core::base64_streng_dekodieren(text);
    const std::size_t gezaehlt = graph::graph_json_werte(text);
    const auto wert = core::json::parse(text);
    if (!wert) return 0;
    // A key given twice keeps one value but was counted twice.
    const bool einmal = core::json::parse_ohne_doppelte(text).has_value();
    if (einmal ? gezaehlt != werte(*wert) : gezaehlt < werte(*wert)) __builtin_trap();
    (void)graph::graph_message_model(*wert, "k");
    (void)graph::graph_message_complete(*wert);
    (void)graph::graph_missing_fields(*wert);
    (void)graph::graph_folder_model(*wert, "k");
    (void)graph::graph_attachment_model(*wert);
    (void)graph::graph_datetime_read(*wert);
    if (auto t = graph::graph_event_read(*wert, "k", "K")) (void)graph::graph_event_write(*t);
    if (auto w = graph::graph_recurrence_read(*wert)) (void)graph::graph_recurrence_write(*w, 0);
    if (auto a = graph::graph_task_read(*wert, "k", "L")) (void)graph::graph_task_write(*a);
    if (auto c = graph::graph_contact_model(*wert, "k", "B")) (void)graph::graph_contact_write(*c);
    (void)graph::graph_note_read(*wert, "k");
    (void)graph::graph_message_rule_model(*wert);
    return 0;
}
