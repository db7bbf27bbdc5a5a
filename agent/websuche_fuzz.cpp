// The answer of the model's own web search (one JSON document or an event stream) and one item
// of a search tool's results.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "agent/websuche.hpp"

using namespace kelvo::agent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)websuche_antwort_auswerten(text);
    const auto item = nlohmann::json::parse(text, nullptr, false);
    if (!item.is_discarded()) (void)suchergebnis_als_treffer(item);
    return 0;
}
