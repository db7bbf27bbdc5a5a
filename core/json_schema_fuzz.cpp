// JSON schemas from outside (the tools of external connections): a text holding a schema and a
// value, [schema, value], compiled and checked; also the schema checked against itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/json_schema.hpp"

using namespace kelvo::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto wert = json::parse(text);
    if (!wert) return 0;
    const bool paar = wert->is_array() && wert->size() == 2;
    const nlohmann::json& schema = paar ? (*wert)[0] : *wert;
    auto v = json_schema::Validator::kompilieren(schema);
    if (!v) return 0;
    (void)v->pruefen(paar ? (*wert)[1] : schema);
    return 0;
}
