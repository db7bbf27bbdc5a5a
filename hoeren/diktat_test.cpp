/*
 * Runs the whole dictation against small model files written to disk and a scripted network in
 * place of the real one. The fixture points a global at its script; the fake network takes its
 * logits from there and records how it was driven. The tests then compare the text or the error
 * message, along with the recorded encoder and decoder runs. Loading, checking of weights,
 * spectrogram and greedy search are the production code.
 */
#include "hoeren/diktat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "hoeren/testdata/kleines_modell.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::hoeren {
namespace {

namespace fs = std::filesystem;

// A network that answers from a script: the logits for (segment, sequence).
struct Drehbuch {
    // Must return one value per vocabulary entry, 12 for the small model; any other size ends the
    // dictation with a computation error.
    std::function<std::vector<float>(std::size_t segment, const std::vector<std::uint32_t>& folge)>
        logits;
    std::vector<std::size_t> rahmen;  // per encoder run
    std::vector<bool> neu;            // per decoder run
    std::string kodierfehler;
};
// NetzBauer is a plain function pointer and can't carry captured state, so the script reaches the
// network through this global.
Drehbuch* drehbuch = nullptr;

class Attrappe : public Netz {
  public:
    std::expected<void, std::string> kodieren(std::span<const float> mel,
                                              std::size_t rahmen) override {
        // Fails before the run is recorded, so rahmen counts only successful encoder runs.
        if (!drehbuch->kodierfehler.empty()) return std::unexpected(drehbuch->kodierfehler);
        EXPECT_EQ(mel.size(), 80 * rahmen);
        drehbuch->rahmen.push_back(rahmen);
        return {};
    }
    std::expected<std::vector<float>, std::string> dekodieren(std::span<const std::uint32_t> folge,
                                                              bool neu) override {
        drehbuch->neu.push_back(neu);
        // The number of encoder runs so far, minus one, is the current segment. Without a
        // preceding kodieren the subtraction would wrap around.
        return drehbuch->logits(drehbuch->rahmen.size() - 1, {folge.begin(), folge.end()});
    }
};

// Ignores its arguments, but the loader has already checked the weights by the time it calls this.
std::expected<std::unique_ptr<Netz>, std::string> attrappe_bauen(const Netzgewichte&,
                                                                 const Aufbau&) {
    return std::make_unique<Attrappe>();
}

// A mono recording of 16-bit samples at 16 kHz: a 44-byte header, then a sine of amplitude 8000.
std::vector<std::uint8_t> wav_von(std::size_t proben) {
    std::vector<std::uint8_t> b;
    // Little-endian, as RIFF wants it: 16000 = 0x3E80 becomes 80 3E 00 00.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The size counts what follows this field: 4 bytes "WAVE", 24 for the format chunk, 8 for the
    // data chunk's header, then two per sample.
    u32(std::uint32_t(36 + 2 * proben));
    // The format chunk has 16 bytes; the two ones after its length mean PCM and one channel.
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
    u32(16000);
    // Bytes per second: 16,000 samples of 2 bytes.
    u32(32000);
    b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    // Lands at offset 40, which FehlerDerRechnung patches by that number.
    u32(std::uint32_t(2 * proben));
    for (std::size_t i = 0; i < proben; ++i) {
        const auto s = std::int16_t(8000 * std::sin(double(i) / 10.0));
        b.push_back(std::uint8_t(s));
        // Converted to unsigned before the shift, so the high byte of a negative sample is taken
        // from its plain bit pattern: -2 is written as FE FF.
        b.push_back(std::uint8_t(std::uint16_t(s) >> 8));
    }
    return b;
}

class Diktat : public ::testing::Test {
  protected:
    // Each test starts with its own empty script; a test that decodes must set logits first.
    void SetUp() override { drehbuch = &buch; }
    void TearDown() override { drehbuch = nullptr; }
    platform::test::Testordner ordner_;
    Diktatdateien dateien(const test::KleinesModell& m, const std::string& name = "m") {
        // Test cases run in parallel, also the same one in two processes: each has its own folder.
        const auto o = ordner_.pfad() / name;
        // A second call with the same name replaces the earlier model, so paths from the first
        // call then lead to the new files.
        fs::remove_all(o);
        m.schreiben(o);
        return {o / "model.safetensors", o / "tokenizer.json", o / "config.json"};
    }
    // Gives success and failure the same type, so one table can hold both expectations.
    std::string laden(const Diktatdateien& d) {
        auto m = diktatmodell_laden(d, &attrappe_bauen);
        return m ? "geladen" : diktatfehler_text(m.error());
    }
    Drehbuch buch;
};

// What a model's files can get wrong, each with the label of the failing file.
TEST_F(Diktat, ModelldateienPruefen) {
    // The expected text is compared as a prefix; this lets the fraction case leave out the JSON
    // reader's own wording.
    const struct {
        const char* name;
        std::function<void(test::KleinesModell&)> aendern;
        std::string erwartet;
    } faelle[] = {
        {"unveraendert", [](auto&) {}, "geladen"},
        {"ohne_translate", [](auto& m) { m.token[9].first = ""; }, "geladen"},
        {"gebundene_projektion", [](auto& m) { m.mit_projektion = false; }, "geladen"},
        {"128_baender",
         [](auto& m) {
             // Configuration and weights change together; with only one of them changed, the shape
             // check would fail first, as in "falsche_form".
             m.aufbau["num_mel_bins"] = 128;
             m.mel_baender_der_gewichte = 128;
         },
         "geladen"},
        {"100_baender",
         [](auto& m) {
             // The weights match again, so loading gets past the network and fails at the filter
             // bank.
             m.aufbau["num_mel_bins"] = 100;
             m.mel_baender_der_gewichte = 100;
         },
         "Das Diktatmodell ist unbrauchbar: Das Modell verlangt 100 Mel-Bänder; mitgeliefert sind "
         "80 und 128."},
        {"ohne_de", [](auto& m) { m.token[8].first = ""; },
         "Das Diktatmodell ist unbrauchbar: Im Wortschatz fehlt <|de|>."},
        {"ohne_ende", [](auto& m) { m.token[6].first = ""; },
         "Das Diktatmodell ist unbrauchbar: Im Wortschatz fehlt <|endoftext|>."},
        {"falsche_form", [](auto& m) { m.mel_baender_der_gewichte = 128; },
         "Das Diktatmodell ist unbrauchbar: Das Netz liess sich nicht aufbauen: "
         "model.encoder.conv1.weight hat "
         "die Form [8, 128, 3] statt [8, 80, 3]."},
        {"tensor_fehlt",
         [](auto& m) { m.ohne = {"model.decoder.layers.0.encoder_attn.v_proj.bias"}; },
         "Das Diktatmodell ist unbrauchbar: Das Netz liess sich nicht aufbauen: Es fehlt "
         "model.decoder.layers.0.encoder_attn.v_proj.bias."},
        {"f16", [](auto& m) { m.dtype = "F16"; },
         "Das Diktatmodell ist unbrauchbar: model.safetensors: Tensor "
         "model.decoder.embed_positions.weight hat "
         "den Typ F16; gelesen wird nur F32."},
        {"aufbau_bruchzahl", [](auto& m) { m.aufbau["d_model"] = 8.5; },
         "Das Diktatmodell ist unbrauchbar: config.json ist unlesbar: "},
        {"aufbau_ohne_schluessel", [](auto& m) { m.aufbau.erase("suppress_tokens"); },
         "Das Diktatmodell ist unbrauchbar: config.json ist unlesbar: missing field "
         "`suppress_tokens`"},
    };
    for (const auto& f : faelle) {
        // A fresh model per case keeps one change from leaking into the next.
        test::KleinesModell m;
        f.aendern(m);
        EXPECT_TRUE(laden(dateien(m)).starts_with(f.erwartet))
            << f.name << ": " << laden(dateien(m));
    }
}

// Missing files mean no model; files that are there but unreadable are named.
TEST_F(Diktat, FehlendeUndKaputteDateien) {
    const auto d = dateien({});
    auto ohne = d;
    // The other two files exist: one missing file is enough for "no model".
    ohne.gewichte = d.gewichte.parent_path() / "fehlt.safetensors";
    EXPECT_EQ(laden(ohne),
              "Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen lässt "
              "sich eines nachinstallieren.");
    auto ordner = d;
    // A directory exists but is no regular file, so it must give the same message as a missing
    // one.
    ordner.aufbau = d.aufbau.parent_path();
    EXPECT_EQ(laden(ordner), laden(ohne));

    // The weights are still intact here, and the vocabulary is read before them, so the duplicate
    // id is what gets reported.
    std::ofstream(d.wortschatz) << "{\"model\":{\"vocab\":{\"a\":0,\"b\":0}}}";
    EXPECT_EQ(
        laden(d),
        "Das Diktatmodell ist unbrauchbar: tokenizer.json: Die Kennung 0 steht für a und für b.");
    // A safetensors file begins with the header's length in 8 little-endian bytes; these say 2^56
    // - 1, far more than the file holds. The explicit 8 keeps the final zero byte, at which a C
    // string would end.
    std::ofstream(d.gewichte, std::ios::binary)
        << std::string("\xff\xff\xff\xff\xff\xff\xff\x00", 8);
    // Restores the vocabulary, otherwise loading would stop there and never reach the weights.
    std::ofstream(d.wortschatz) << test::KleinesModell{}.tokenizer();
    EXPECT_TRUE(laden(d).starts_with(
        "Das Diktatmodell ist unbrauchbar: model.safetensors: Der Kopf ist mit "))
        << laden(d);
}

// 45 s are two segments, each decoded greedily from the four start tokens with
// a fresh cache, joined by one space; timestamps, suppressed tokens and
// "<|translate|>" are never picked, ties go to the highest id.
TEST_F(Diktat, GierigInSegmenten) {
    buch.logits = [](std::size_t segment, const std::vector<std::uint32_t>& folge) {
        std::vector<float> l(12, 0.0f);
        // Start, German, transcribe, no timestamps: the order in which umschreiben puts them.
        EXPECT_EQ(std::vector<std::uint32_t>(folge.begin(), folge.begin() + 4),
                  (std::vector<std::uint32_t>{7, 8, 10, 11}));
        // The four start tokens don't count, so step 0 is the first free pick.
        const std::size_t schritt = folge.size() - 4;
        // These two 9s beat each 5 below, so a missing suppression would change the text at once.
        l[1] = 9;  // suppressed by the configuration
        l[9] = 9;  // "<|translate|>"
        // Picks 0, then 3 from the tie of 2 and 3, then the end token 6: three decoder runs.
        if (segment == 0) {
            if (schritt == 0) l[0] = 5;
            if (schritt == 1) l[2] = l[3] = 5;  // tie: "Ġund" wins
            if (schritt == 2) l[6] = 5;
        } else {
            // Picks 4, then the end: two decoder runs.
            if (schritt == 0) l[4] = 5;
            if (schritt == 1) l[6] = 5;
        }
        return l;
    };
    const auto d = dateien({});
    auto text = diktieren(wav_von(45 * 16000), d, &attrappe_bauen);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "Hallo und ä");
    // The second segment holds 1,500 frames of speech, and padding fills it to 3000.
    EXPECT_EQ(buch.rahmen, (std::vector<std::size_t>{3000, 3000}));
    // True at the first step of each segment only, which shows that the cache is emptied between
    // them.
    EXPECT_EQ(buch.neu, (std::vector<bool>{true, false, false, true, false}));
}

// A segment that never ends stops after max_target_positions / 2 steps; blank
// segments add nothing, silence gives the empty text.
TEST_F(Diktat, GrenzenUndLeereSegmente) {
    buch.logits = [](std::size_t segment, const std::vector<std::uint32_t>&) {
        std::vector<float> l(12, 0.0f);
        // Segment 0 picks token 5 at every step and never ends; segment 1 ends at its first step.
        l[segment == 0 ? 5 : 6] = 1;
        return l;
    };
    // 31 s are 3,100 frames of content, just enough for a second segment.
    auto text = diktieren(wav_von(31 * 16000), dateien({}), &attrappe_bauen);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "........");
    // Eight steps up to the limit, then the single one that ends segment 1.
    EXPECT_EQ(buch.neu.size(), 8u + 1u);

    // Clears the recorded runs; the global still points at buch, since assignment doesn't move it.
    buch = {};
    buch.logits = [](std::size_t, const std::vector<std::uint32_t>&) {
        std::vector<float> l(12, 0.0f);
        l[6] = 1;
        return l;
    };
    // 100 samples are less than one hop of 160, yet they must still give one segment.
    text = diktieren(wav_von(100), dateien({}), &attrappe_bauen);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_EQ(buch.rahmen, (std::vector<std::size_t>{3000}));
}

// The recording is checked before the model is touched; failures of the
// network and of decoding come back as computation errors.
TEST_F(Diktat, FehlerDerRechnung) {
    // No model exists at these paths, so a message about the recording shows that it was checked
    // first.
    Diktatdateien keine{"/nicht/da", "/nicht/da", "/nicht/da"};
    EXPECT_EQ(
        diktieren(std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}, keine, &attrappe_bauen).error(),
        "Die Aufnahme ist unbrauchbar: das ist keine WAV-Datei");
    // One data byte passes the recording's check and is empty only after loading.
    auto ein_byte = wav_von(0);
    ein_byte.push_back(1);
    // The low byte of the data chunk's size: one byte, half a sample.
    ein_byte[40] = 1;
    EXPECT_EQ(diktieren(ein_byte, keine, &attrappe_bauen).error(),
              "Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen lässt "
              "sich eines "
              "nachinstallieren.");
    EXPECT_EQ(diktieren(ein_byte, dateien({}), &attrappe_bauen).error(), "Die Aufnahme ist leer.");

    buch.kodierfehler = "kein Speicher";
    EXPECT_EQ(diktieren(wav_von(1600), dateien({}), &attrappe_bauen).error(),
              "Beim Rechnen ist etwas schiefgegangen: kein Speicher");
    // Otherwise the encoder would fail again before the decoding under test.
    buch.kodierfehler.clear();
    buch.logits = [](std::size_t, const std::vector<std::uint32_t>& folge) {
        std::vector<float> l(12, 0.0f);
        // Picks token 0 at the first step and the end token after it, so only token 0 has to be
        // turned into text.
        l[folge.size() == 4 ? 0 : 6] = 1;
        return l;
    };
    test::KleinesModell kaputt;
    // Loading accepts this entry; it fails only when a picked id is decoded.
    kaputt.token[0].first = "Hal\xE2\x82\xACo";  // "€" is no byte of the alphabet
    EXPECT_EQ(diktieren(wav_von(1600), dateien(kaputt), &attrappe_bauen).error(),
              "Beim Rechnen ist etwas schiefgegangen: Der Text liess sich nicht bilden: Das "
              "Zeichen U+20AC in "
              "Kennung 0 ist kein Byte.");
}

}  // namespace
}  // namespace kelvo::hoeren
