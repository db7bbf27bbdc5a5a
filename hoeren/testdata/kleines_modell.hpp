/*
 * Derives a matching set of model files from a few public fields. formen works out the tensor
 * shapes from aufbau and the switches, safetensors fills such shapes with values, tokenizer
 * numbers the token list, and schreiben puts the results on disk. A change to aufbau reaches both
 * the configuration and the shapes, whereas the separate switches alter the weights alone, which
 * is how the two can be made to disagree. The token list and vocab_size are not linked and must be
 * kept in step by hand.
 */
#pragma once

// Writes the three files of a small Whisper-shaped model into a folder: a
// configuration, a byte-level vocabulary with the special tokens, and F32
// weights of the right shapes (values from a fixed seed). Each piece can be
// changed before writing to show one fault.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::hoeren::test {

struct KleinesModell {
    // These numbers satisfy netzgewichte_pruefen: 8 divides by 2 heads, the source positions are
    // 1500 and the target positions at least 8. The vocab_size of 12 equals the entries in token.
    nlohmann::ordered_json aufbau = {
        {"num_mel_bins", 80},           {"max_source_positions", 1500}, {"d_model", 8},
        {"encoder_attention_heads", 2}, {"encoder_layers", 1},          {"vocab_size", 12},
        {"max_target_positions", 16},   {"decoder_attention_heads", 2}, {"decoder_layers", 1},
        {"suppress_tokens", {1}}};
    // Ids 0 … 5 plain, then the special tokens; "Ġ" is the space byte.
    std::vector<std::pair<std::string, bool>> token = {{"Hallo", false},
                                                       {"!", false},
                                                       {"\xC4\xA0Welt", false},
                                                       {"\xC4\xA0und", false},
                                                       {"\xC3\x83\xC2\xA4", false},
                                                       {".", false},
                                                       {"<|endoftext|>", true},
                                                       {"<|startoftranscript|>", true},
                                                       {"<|de|>", true},
                                                       {"<|translate|>", true},
                                                       {"<|transcribe|>", true},
                                                       {"<|notimestamps|>", true}};
    // Kept apart from num_mel_bins: 128 here against 80 there gives conv1.weight the shape [8,
    // 128, 3] where [8, 80, 3] is expected.
    std::uint32_t mel_baender_der_gewichte = 80;  // conv1's input width
    // Changes only the type named in the header; the data stays 4 bytes per value.
    std::string dtype = "F32";
    // When false, proj_out.weight is left out and netzgewichte_pruefen falls back to the
    // embedding.
    bool mit_projektion = true;
    std::vector<std::string> ohne;  // tensors left out of the file

    // The tensors as published checkpoints name them, with their shapes.
    std::map<std::string, std::vector<std::uint64_t>> formen() const {
        // The feed-forward width is in no field of aufbau; with d = 8 it is 32, and the reader
        // takes it from fc1.
        const std::uint64_t d = aufbau["d_model"], v = aufbau["vocab_size"], ffn = 4 * d;
        std::map<std::string, std::vector<std::uint64_t>> f;
        f["model.encoder.conv1.weight"] = {d, mel_baender_der_gewichte, 3};
        f["model.encoder.conv1.bias"] = {d};
        f["model.encoder.conv2.weight"] = {d, d, 3};
        f["model.encoder.conv2.bias"] = {d};
        f["model.encoder.embed_positions.weight"] = {aufbau["max_source_positions"], d};
        // Adds one layer's tensors under the prefix vor; kreuz adds the second attention block
        // that decoder layers have.
        const auto schicht = [&](const std::string& vor, bool kreuz) {
            for (const std::string& a :
                 kreuz ? std::vector<std::string>{"self_attn.", "encoder_attn."}
                       : std::vector<std::string>{"self_attn."}) {
                for (const char* p : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
                    f[vor + a + p + ".weight"] = {d, d};
                    // The reader asks for no k_proj bias, so none is made.
                    if (std::string(p) != "k_proj") f[vor + a + p + ".bias"] = {d};
                }
                const std::string norm =
                    a == "self_attn." ? "self_attn_layer_norm." : "encoder_attn_layer_norm.";
                f[vor + norm + "weight"] = {d};
                f[vor + norm + "bias"] = {d};
            }
            f[vor + "fc1.weight"] = {ffn, d};
            f[vor + "fc1.bias"] = {ffn};
            f[vor + "fc2.weight"] = {d, ffn};
            f[vor + "fc2.bias"] = {d};
            f[vor + "final_layer_norm.weight"] = {d};
            f[vor + "final_layer_norm.bias"] = {d};
        };
        for (int i = 0; i < int(aufbau["encoder_layers"]); ++i)
            schicht("model.encoder.layers." + std::to_string(i) + ".", false);
        f["model.encoder.layer_norm.weight"] = {d};
        f["model.encoder.layer_norm.bias"] = {d};
        f["model.decoder.embed_tokens.weight"] = {v, d};
        f["model.decoder.embed_positions.weight"] = {aufbau["max_target_positions"], d};
        for (int i = 0; i < int(aufbau["decoder_layers"]); ++i)
            schicht("model.decoder.layers." + std::to_string(i) + ".", true);
        f["model.decoder.layer_norm.weight"] = {d};
        f["model.decoder.layer_norm.bias"] = {d};
        if (mit_projektion) f["proj_out.weight"] = {v, d};
        // Comes last so that it can take out any tensor, proj_out.weight included; an unknown name
        // changes nothing.
        for (const auto& n : ohne) f.erase(n);
        return f;
    }

    // Header and data grow in the same pass, and the offsets are the data's size before and after
    // each tensor, counted from the start of the data. With the defaults the decoder's
    // embed_positions.weight comes first: 16 * 8 values of 4 bytes, so [0, 512].
    std::string safetensors(std::map<std::string, std::vector<std::uint64_t>> f) const {
        // The fixed seed and the map's sorted order give equal shapes equal values from run to
        // run. Leaving out a tensor shifts the values of those after it.
        std::mt19937 zufall(42);
        std::normal_distribution<float> n(0.0f, 0.3f);
        nlohmann::ordered_json kopf = nlohmann::ordered_json::object();
        std::string daten;
        for (const auto& [name, form] : f) {
            std::uint64_t anzahl = 1;
            for (auto x : form) anzahl *= x;
            const auto von = daten.size();
            for (std::uint64_t i = 0; i < anzahl; ++i) {
                const float w = n(zufall);
                daten.append(reinterpret_cast<const char*>(&w), 4);
            }
            kopf[name] = {{"dtype", dtype}, {"shape", form}, {"data_offsets", {von, daten.size()}}};
        }
        // Spaces fill the header up to a multiple of 8, so the data also starts at one. JSON
        // allows them at the end, and the length written below counts them.
        std::string k = kopf.dump();
        while (k.size() % 8) k += ' ';
        std::string aus(8, '\0');
        for (int i = 0; i < 8; ++i)
            aus[std::size_t(i)] = char((std::uint64_t(k.size()) >> (8 * i)) & 0xff);
        return aus + k + daten;
    }

    // A token's id is its index in the list. An empty text leaves a gap without moving the rest:
    // with entry 8 emptied, "<|de|>" is gone and "<|translate|>" keeps id 9.
    std::string tokenizer() const {
        nlohmann::ordered_json vocab = nlohmann::ordered_json::object(),
                               added = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < token.size(); ++i) {
            if (token[i].first.empty()) continue;
            if (token[i].second)
                added.push_back({{"id", i}, {"content", token[i].first}, {"special", true}});
            else
                vocab[token[i].first] = i;
        }
        return nlohmann::ordered_json{
            {"version", "1.0"},
            {"added_tokens", added},
            {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", nlohmann::json::array()}}}}
            .dump();
    }

    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before a caller opens them. Files already there are overwritten.
    void schreiben(const std::filesystem::path& ordner) const {
        std::filesystem::create_directories(ordner);
        std::ofstream(ordner / "config.json") << aufbau.dump();
        std::ofstream(ordner / "tokenizer.json") << tokenizer();
        std::ofstream(ordner / "model.safetensors", std::ios::binary) << safetensors(formen());
    }
};

}  // namespace kelvo::hoeren::test
