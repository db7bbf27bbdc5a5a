#pragma once

// One dictation: the recording is checked, the model loaded from its three
// files, the speech transcribed greedily in German in 30-second segments, and
// the model dropped again. Nothing is kept between dictations.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hoeren/aufbau.hpp"
#include "hoeren/diktatfehler.hpp"
#include "hoeren/netz.hpp"
#include "hoeren/wortschatz.hpp"
#include "platform/dateiabbild.hpp"

namespace kelvo::hoeren {

struct Diktatdateien {
    std::filesystem::path gewichte;    // model.safetensors
    std::filesystem::path wortschatz;  // tokenizer.json
    std::filesystem::path aufbau;      // config.json
};

// The network as the transcription drives it.
class Netz {
  public:
    virtual ~Netz() = default;
    // Runs the encoder on a segment of `rahmen` frames (bands × rahmen, band by band).
    [[nodiscard]] virtual std::expected<void, std::string> kodieren(std::span<const float> mel,
                                                                    std::size_t rahmen) = 0;
    // The logits over the vocabulary at the last position of `folge`; `neu`
    // empties the attention cache first.
    [[nodiscard]] virtual std::expected<std::vector<float>, std::string> dekodieren(
        std::span<const std::uint32_t> folge, bool neu) = 0;
};

// Builds the network over checked weights that outlive it.
using NetzBauer = std::expected<std::unique_ptr<Netz>, std::string> (*)(const Netzgewichte&,
                                                                        const Aufbau&);

// The Whisper network on this computer's processor.
[[nodiscard]] std::expected<std::unique_ptr<Netz>, std::string> whisper_bauen(const Netzgewichte& g,
                                                                              const Aufbau& a);

struct Sondertoken {
    std::uint32_t anfang = 0, ende = 0, umschreiben = 0, ohne_zeit = 0, deutsch = 0;
};

struct Diktatmodell {
    platform::Dateiabbild gewichte;
    std::map<std::string, Tensor, std::less<>> tensoren;
    Aufbau aufbau;
    Wortschatz wortschatz;
    Netzgewichte netzgewichte;
    std::unique_ptr<Netz> netz;
    std::vector<float> melbank;
    Sondertoken token;
    std::vector<std::uint32_t> unterdrueckt;
};

[[nodiscard]] std::expected<std::unique_ptr<Diktatmodell>, DiktatFehler> diktatmodell_laden(
    const Diktatdateien& dateien, NetzBauer bauen);

[[nodiscard]] std::expected<std::string, DiktatFehler> umschreiben(Diktatmodell& modell,
                                                                   std::span<const float> proben);

// The text, or the display text of what failed.
[[nodiscard]] std::expected<std::string, std::string> diktieren(
    std::span<const std::uint8_t> aufnahme, const Diktatdateien& dateien, NetzBauer bauen);

}  // namespace kelvo::hoeren
