/*
 * Binds each figure to the JSON key of the same name, so that the generic JSON reader can fill the
 * struct without code of its own.
 */
#pragma once

// The model's configuration (config.json): the figures the network is built
// from and the tokens the decoder never picks. Other keys are skipped.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace kelvo::hoeren {

// The zeros stand only until parsing: a missing key, suppress_tokens for instance, makes the parse
// fail instead of leaving its default.
struct Aufbau {
    std::uint32_t num_mel_bins = 0;
    std::uint32_t max_source_positions = 0;
    std::uint32_t d_model = 0;
    std::uint32_t encoder_attention_heads = 0;
    std::uint32_t encoder_layers = 0;
    std::uint32_t vocab_size = 0;
    std::uint32_t max_target_positions = 0;
    std::uint32_t decoder_attention_heads = 0;
    std::uint32_t decoder_layers = 0;
    // Token ids; an id at or above vocab_size does no harm, because the decoder skips it.
    std::vector<std::uint32_t> suppress_tokens;

    // A new member must also be listed here, otherwise it keeps its default without an error. The
    // strings are the keys of config.json and must match them exactly.
    static constexpr auto json_fields() {
        using T = Aufbau;
        namespace json = core::json;
        return json::record("Aufbau", json::field("num_mel_bins", &T::num_mel_bins),
                            json::field("max_source_positions", &T::max_source_positions),
                            json::field("d_model", &T::d_model),
                            json::field("encoder_attention_heads", &T::encoder_attention_heads),
                            json::field("encoder_layers", &T::encoder_layers),
                            json::field("vocab_size", &T::vocab_size),
                            json::field("max_target_positions", &T::max_target_positions),
                            json::field("decoder_attention_heads", &T::decoder_attention_heads),
                            json::field("decoder_layers", &T::decoder_layers),
                            json::field("suppress_tokens", &T::suppress_tokens));
    }
};

// The parse error's text on failure.
[[nodiscard]] std::expected<Aufbau, std::string> aufbau_lesen(std::string_view text);

}  // namespace kelvo::hoeren
