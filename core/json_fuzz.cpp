// JSON text from outside (server messages, stored payloads, command
// arguments) through the strict reader, as a generic value and as records.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/model.hpp"

using namespace kelvo::core;

namespace {

// Tool arguments: every option of a lenient record.
struct Argumente {
    std::string text;
    std::optional<std::string> konto;
    std::vector<std::string> liste;
    std::uint32_t grenze = 25;
    std::int64_t zahl = 0;
    std::uint8_t stufe = 3;
    std::optional<std::vector<std::string>> ids;
    std::int32_t nummer = 0;
    std::optional<nlohmann::json> gegeben;
    static constexpr auto json_fields() {
        using A = Argumente;
        return json::record(
                   "Argumente", json::field("text", &A::text, json::trimmed, json::required("{}")),
                   json::field("konto", &A::konto, json::trimmed, json::empty_is_none),
                   json::field("liste", &A::liste, json::trimmed, json::comma_list),
                   json::field("grenze", &A::grenze, json::clamped(1, 100)),
                   json::field("zahl", &A::zahl, json::defaulted, json::wrong_kind("{}"),
                               json::within(-5, 5, "{}{}{}")),
                   json::field("stufe", &A::stufe, json::within(1, 9, "{} {}")),
                   json::field("ids", &A::ids, json::wrong_kind("{}"),
                               json::within(1, 3, "{}{}{}{}")),
                   json::field("nummer", &A::nummer, json::decimal_text, json::required("{}")),
                   json::field("gegeben", &A::gegeben, json::null_is_given))
            .lenient();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto wert = json::parse(text)) {
        (void)json::dump(*wert);
        // The value form built from the coders' calls is what its text reads back as, also
        // one level deeper, where the reader's depth limit may fall.
        const std::vector<nlohmann::json> gehuellt{*wert};
        auto gelesen = json::parse(json::to_json(gehuellt));
        if (json::to_value(*wert) != *wert ||
            json::to_value(gehuellt) != (gelesen ? *gelesen : nlohmann::json()))
            __builtin_trap();
    }
    (void)json::from_json<Message>(text);
    (void)json::from_json<Mutation>(text);
    if (auto wert = json::parse(text)) (void)json::from_value<Argumente>(*wert);
    (void)json::from_json<Argumente>(text);
    return 0;
}
