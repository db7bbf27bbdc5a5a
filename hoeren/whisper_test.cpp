#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "hoeren/diktat.hpp"
#include "hoeren/wav.hpp"

namespace kelvo::hoeren {
namespace {

namespace fs = std::filesystem;

const fs::path kDaten = KELVO_HOEREN_TESTDATEN;

std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return std::move(s).str();
}

std::vector<float> sprache() {
    const auto roh = lesen(kDaten / "aufnahmen" / "sprache_16k.wav");
    auto p = wav_lesen(std::span(reinterpret_cast<const std::uint8_t*>(roh.data()), roh.size()));
    EXPECT_TRUE(p);
    return p ? *p : std::vector<float>{};
}

// The clip at each start (seconds) in silence of `gesamt` seconds, as the
// generator builds its long recordings.
std::vector<float> mit_stille(const std::vector<float>& clip, std::vector<double> lagen,
                              double gesamt) {
    std::vector<float> x(std::size_t(gesamt * 16000), 0.0f);
    for (const double s : lagen)
        std::copy_n(clip.begin(), std::min(clip.size(), x.size() - std::size_t(s * 16000)),
                    x.begin() + std::ptrdiff_t(s * 16000));
    return x;
}

// The real network, with the logits of every step and the sequences kept.
struct Mitschrift : Netz {
    std::unique_ptr<Netz> netz;
    struct Segment {
        std::vector<float> erste, letzte;
        std::vector<std::uint32_t> folge;
    };
    std::vector<Segment> segmente;

    std::expected<void, std::string> kodieren(std::span<const float> mel,
                                              std::size_t rahmen) override {
        segmente.emplace_back();
        return netz->kodieren(mel, rahmen);
    }
    std::expected<std::vector<float>, std::string> dekodieren(std::span<const std::uint32_t> folge,
                                                              bool neu) override {
        auto l = netz->dekodieren(folge, neu);
        if (!l) return l;
        auto& s = segmente.back();
        if (s.erste.empty()) s.erste = *l;
        s.letzte = *l;
        s.folge.assign(folge.begin(), folge.end());
        return l;
    }
};

void logits_gleich(const std::vector<float>& ist, const nlohmann::json& soll,
                   const std::string& wo) {
    ASSERT_EQ(ist.size(), soll.size()) << wo;
    for (std::size_t i = 0; i < ist.size(); ++i)
        EXPECT_NEAR(ist[i], soll[i].get<double>(), 1e-4) << wo << ", Token " << i;
}

// Our ggml network against torch's forward pass of the same tiny models: per
// 30 s segment the greedy tokens are equal and the logits of the first and
// the last step lie within 1e-4; the text is torch's, segments joined by one
// space. The 80-band model has its own projection, the 128-band one ties it
// to the embedding; the speech of the 80-band one runs all 224 steps through
// the attention cache.
TEST(Whisper, RechnetWieTorch) {
    const auto clip = sprache();
    const struct {
        const char* modell;
        const char* fall;
        std::vector<float> proben;
    } faelle[] = {
        {"m80", "sprache", clip},
        {"m80", "lang45", mit_stille(clip, {0.0, 32.0}, 45.0)},
        {"m80", "stille", std::vector<float>(16000, 0.0f)},
        {"m128", "sprache", clip},
    };
    for (const auto& f : faelle) {
        const auto o = kDaten / "winzig" / f.modell;
        const auto erwartet = nlohmann::json::parse(lesen(o / "erwartet.json"))["faelle"][f.fall];
        const std::string wo = std::string(f.modell) + "/" + f.fall;
        auto m = diktatmodell_laden(
            {o / "model.safetensors", o / "tokenizer.json", o / "config.json"}, &whisper_bauen);
        ASSERT_TRUE(m) << wo << ": " << diktatfehler_text(m.error());
        auto schrift = std::make_unique<Mitschrift>();
        schrift->netz = std::move((*m)->netz);
        auto* s = schrift.get();
        (*m)->netz = std::move(schrift);

        const auto text = umschreiben(**m, f.proben);
        ASSERT_TRUE(text) << wo << ": " << diktatfehler_text(text.error());
        EXPECT_EQ(*text, erwartet["text"].get<std::string>()) << wo;
        ASSERT_EQ(s->segmente.size(), erwartet["segmente"].size()) << wo;
        for (std::size_t i = 0; i < s->segmente.size(); ++i) {
            const auto& soll = erwartet["segmente"][i];
            const auto& ist = s->segmente[i];
            const auto token = soll["token"].get<std::vector<std::uint32_t>>();
            // The last step's sequence lacks only the token it chose.
            std::vector<std::uint32_t> ohne_start(ist.folge.begin() + 4, ist.folge.end());
            if (ohne_start.size() < token.size()) ohne_start.push_back(token.back());
            EXPECT_EQ(ohne_start, token) << wo << ", Segment " << i;
            logits_gleich(ist.erste, soll["logits_erster_schritt"], wo + " erster Schritt");
            logits_gleich(ist.letzte, soll["logits_letzter_schritt"], wo + " letzter Schritt");
        }
    }
}

}  // namespace
}  // namespace kelvo::hoeren
