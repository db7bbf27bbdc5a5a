// What Microsoft 365 sends about one message, folder or attachment, read as
// the provider reads it; the raw bytes also as a file attachment's content.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base64url.hpp"
#include "core/json.hpp"
#include "graph/modell.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)core::base64_streng_dekodieren(text);
    const auto wert = core::json::parse(text);
    if (!wert) return 0;
    (void)graph::graph_message_model(*wert, "k");
    (void)graph::graph_message_complete(*wert);
    (void)graph::graph_missing_fields(*wert);
    (void)graph::graph_folder_model(*wert, "k");
    (void)graph::graph_attachment_model(*wert);
    (void)graph::graph_datetime_read(*wert);
    return 0;
}
