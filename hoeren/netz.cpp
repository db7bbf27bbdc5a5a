/*
 * Matches a map of named tensors against a configuration and returns pointers to them, grouped by
 * layer. netzgewichte_pruefen first refuses configuration numbers that do not fit together, then
 * one Pruefer looks up tensor after tensor. It keeps the first error, after which its lookups give
 * null or zero, so the code runs straight through and asks for the error once at the end. The
 * result points into the caller's map, so the map must outlive it.
 */
#include "hoeren/netz.hpp"

#include <fmt/format.h>

namespace kelvo::hoeren {

namespace {

using Tensoren = std::map<std::string, Tensor, std::less<>>;

std::string form_text(const std::vector<std::uint64_t>& f) {
    std::string t = "[";
    for (std::size_t i = 0; i < f.size(); ++i) t += (i ? ", " : "") + std::to_string(f[i]);
    return t + "]";
}

class Pruefer {
  public:
    Pruefer(const Tensoren& t) : t_(t) {}

    // Shapes are compared whole, so both the number of dimensions and their order must match: [8,
    // 32] does not pass for [32, 8].
    const Tensor* holen(const std::string& name, std::vector<std::uint64_t> form) {
        // After a first error nothing is looked up, so a later miss cannot replace the text.
        if (!fehler.empty()) return nullptr;
        const auto e = t_.find(name);
        if (e == t_.end()) {
            fehler = fmt::format("Es fehlt {}.", name);
            return nullptr;
        }
        if (e->second.form != form) {
            fehler = fmt::format("{} hat die Form {} statt {}.", name, form_text(e->second.form),
                                 form_text(form));
            return nullptr;
        }
        return &e->second;
    }

    // The width of the feed-forward layer, read from fc1 and checked in fc2.
    std::uint32_t ffn(const std::string& vor, std::uint64_t d) {
        if (!fehler.empty()) return 0;
        const auto e = t_.find(vor + "fc1.weight");
        // No field of the configuration is consulted for this width, so the first dimension of
        // fc1.weight sets it: with d = 8, a shape of [32, 8] gives 32. The upper limit keeps the
        // cast below from losing bits.
        if (e == t_.end() || e->second.form.size() != 2 || e->second.form[1] != d ||
            e->second.form[0] == 0 || e->second.form[0] > UINT32_MAX) {
            fehler = e == t_.end() ? fmt::format("Es fehlt {}fc1.weight.", vor)
                                   : fmt::format("{}fc1.weight hat die Form {}.", vor,
                                                 form_text(e->second.form));
            return 0;
        }
        return std::uint32_t(e->second.form[0]);
    }

    // Braced initialisers run from left to right, so the order here must follow the fields of
    // Aufmerksamkeit and also decides which missing tensor is reported. The k projection has no
    // bias.
    Aufmerksamkeit aufmerksamkeit(const std::string& vor, std::uint64_t d) {
        return {holen(vor + "q_proj.weight", {d, d}), holen(vor + "q_proj.bias", {d}),
                holen(vor + "k_proj.weight", {d, d}), holen(vor + "v_proj.weight", {d, d}),
                holen(vor + "v_proj.bias", {d}),      holen(vor + "out_proj.weight", {d, d}),
                holen(vor + "out_proj.bias", {d})};
    }

    Schicht schicht(const std::string& vor, std::uint64_t d, std::uint64_t ffn, bool kreuz) {
        // The empty braces set every pointer to null, which is how the cross-attention fields stay
        // when kreuz is false.
        Schicht s{};
        s.selbst = aufmerksamkeit(vor + "self_attn.", d);
        s.selbst_norm_w = holen(vor + "self_attn_layer_norm.weight", {d});
        s.selbst_norm_b = holen(vor + "self_attn_layer_norm.bias", {d});
        if (kreuz) {
            s.kreuz = aufmerksamkeit(vor + "encoder_attn.", d);
            s.kreuz_norm_w = holen(vor + "encoder_attn_layer_norm.weight", {d});
            s.kreuz_norm_b = holen(vor + "encoder_attn_layer_norm.bias", {d});
        }
        s.fc1_w = holen(vor + "fc1.weight", {ffn, d});
        s.fc1_b = holen(vor + "fc1.bias", {ffn});
        s.fc2_w = holen(vor + "fc2.weight", {d, ffn});
        s.fc2_b = holen(vor + "fc2.bias", {d});
        s.norm_w = holen(vor + "final_layer_norm.weight", {d});
        s.norm_b = holen(vor + "final_layer_norm.bias", {d});
        return s;
    }

    Stapel stapel(const std::string& vor, std::uint64_t positionen, std::uint32_t schichten,
                  std::uint64_t d, bool kreuz) {
        Stapel s{};
        s.positionen = holen(vor + "embed_positions.weight", {positionen, d});
        // Layer 0 sets the width for the whole stack; a later layer with another width fails the
        // shape check in schicht. Without layers there is nothing to read and the width stays 0.
        s.ffn = schichten ? ffn(vor + "layers.0.", d) : 0;
        for (std::uint32_t i = 0; i < schichten; ++i)
            s.schichten.push_back(schicht(fmt::format("{}layers.{}.", vor, i), d, s.ffn, kreuz));
        s.norm_w = holen(vor + "layer_norm.weight", {d});
        s.norm_b = holen(vor + "layer_norm.bias", {d});
        return s;
    }

    const Tensoren& t_;
    std::string fehler;
};

}  // namespace

std::expected<Netzgewichte, std::string> netzgewichte_pruefen(const Tensoren& tensoren,
                                                              const Aufbau& a) {
    const std::uint64_t d = a.d_model;
    // Zero is ruled out before each remainder is taken, since dividing by zero is undefined. A
    // d_model of 8 with 2 heads passes and leaves 4 values per head.
    if (d == 0 || a.encoder_attention_heads == 0 || d % a.encoder_attention_heads != 0 ||
        a.decoder_attention_heads == 0 || d % a.decoder_attention_heads != 0)
        return std::unexpected(
            fmt::format("d_model {} lässt sich nicht auf {} und {} Köpfe teilen.", d,
                        a.encoder_attention_heads, a.decoder_attention_heads));
    // A 30 s segment is 3,000 frames; the two convolutions halve them to 1,500 positions.
    if (a.max_source_positions != 1500)
        return std::unexpected(
            fmt::format("max_source_positions ist {} statt 1500.", a.max_source_positions));
    if (a.max_target_positions < 8)
        return std::unexpected(
            fmt::format("max_target_positions ist mit {} zu klein.", a.max_target_positions));

    Pruefer p(tensoren);
    Netzgewichte n{};
    n.conv1_w = p.holen("model.encoder.conv1.weight", {d, a.num_mel_bins, 3});
    n.conv1_b = p.holen("model.encoder.conv1.bias", {d});
    n.conv2_w = p.holen("model.encoder.conv2.weight", {d, d, 3});
    n.conv2_b = p.holen("model.encoder.conv2.bias", {d});
    n.kodierer = p.stapel("model.encoder.", a.max_source_positions, a.encoder_layers, d, false);
    n.einbettung = p.holen("model.decoder.embed_tokens.weight", {a.vocab_size, d});
    n.dekodierer = p.stapel("model.decoder.", a.max_target_positions, a.decoder_layers, d, true);
    // The name is tested first because holen would record its absence as an error. The fallback is
    // the embedding pointer, already checked against the same shape.
    n.projektion = tensoren.contains("proj_out.weight")
                       ? p.holen("proj_out.weight", {a.vocab_size, d})
                       : n.einbettung;
    // After an error n holds null pointers, so it must not leave this function.
    if (!p.fehler.empty()) return std::unexpected(std::move(p.fehler));
    return n;
}

}  // namespace kelvo::hoeren
