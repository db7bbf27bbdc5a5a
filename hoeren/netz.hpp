#pragma once

// The Whisper network's weights, named as published checkpoints name them
// (`model.encoder.conv1.weight`, …, `proj_out.weight` or the tied
// `model.decoder.embed_tokens.weight`), each checked against the
// configuration before anything is computed.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "hoeren/aufbau.hpp"
#include "hoeren/safetensors.hpp"

namespace kelvo::hoeren {

struct Aufmerksamkeit {
    const Tensor *q_w, *q_b, *k_w, *v_w, *v_b, *o_w, *o_b;
};
struct Schicht {
    Aufmerksamkeit selbst;
    const Tensor *selbst_norm_w, *selbst_norm_b;
    Aufmerksamkeit kreuz;  // decoder only
    const Tensor *kreuz_norm_w = nullptr, *kreuz_norm_b = nullptr;
    const Tensor *fc1_w, *fc1_b, *fc2_w, *fc2_b, *norm_w, *norm_b;
};

// The encoder's or the decoder's positions, layers and final norm.
struct Stapel {
    std::uint32_t ffn = 0;  // width of the feed-forward layers
    const Tensor* positionen;
    std::vector<Schicht> schichten;
    const Tensor *norm_w, *norm_b;
};

struct Netzgewichte {
    const Tensor *conv1_w, *conv1_b, *conv2_w, *conv2_b;
    Stapel kodierer;
    const Tensor* einbettung;
    Stapel dekodierer;
    const Tensor* projektion;  // proj_out.weight, or the embedding when the file has none
};

// Every tensor the network needs, with its shape; the first one that is
// missing or has another shape is the error text.
[[nodiscard]] std::expected<Netzgewichte, std::string> netzgewichte_pruefen(
    const std::map<std::string, Tensor, std::less<>>& tensoren, const Aufbau& a);

}  // namespace kelvo::hoeren
