// JSON text from outside (server messages, stored payloads, command
// arguments) through the strict reader, as a generic value and as records.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/model.hpp"

using namespace kelvo::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto wert = json::parse(text)) (void)json::dump(*wert);
    (void)json::from_json<Message>(text);
    (void)json::from_json<Mutation>(text);
    return 0;
}
