/*
 * Checks the choice of the dictation plugin and the way from a recording to its text or German
 * failure text. The tests with packages install small signed ones through plugin_install_archive,
 * so diktat_lage and diktat_hier find them by the ordinary listing. The network is replaced
 * through the builder argument: stumm_bauen gives one that ends at once, werfend_bauen throws.
 * Recordings are put together byte by byte in wav.
 */
#include "app/diktat/diktat.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/plugins/einspielen.hpp"
#include "app/plugins/testdata/pakete.hpp"
#include "hoeren/testdata/kleines_modell.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// Spelled out here instead of taken from diktatfehler_text, so a change of the wording shows up as
// a failure.
constexpr std::string_view kKeinModell =
    "Es ist kein Diktatmodell eingespielt. Unter Einstellungen → Erweiterungen lässt sich eines "
    "nachinstallieren.";

// A model package as a publisher ships it: the three files and a manifest of
// kind "modell", signed by the trusted key and installed the ordinary way.
void modell_einspielen(test::Paketwerkstatt& w, const std::string& kennung,
                       const std::string& zweck) {
    // The kennung in the folder names keeps several packages of one test apart.
    const auto tmp = w.ordner / ("modell-" + kennung);
    hoeren::test::KleinesModell{}.schreiben(tmp);
    std::map<std::string, std::string> dateien;
    for (const auto* n : {"model.safetensors", "tokenizer.json", "config.json"})
        dateien[n] = platform::test::dateiinhalt(tmp / n);
    // kennung and zweck go into the JSON unescaped, so they must not contain quotes or
    // backslashes. The manifest text ends open, with a comma after the modell object; the
    // remaining members have to come from quelle_schreiben.
    const auto q = test::Paketwerkstatt::quelle_schreiben(
        w.ordner / ("quelle-" + kennung), dateien,
        R"({"kennung":")" + kennung + R"(","name":"Whisper )" + kennung +
            R"(","fassung":"1.0.0","art":"modell","vertrag":2,"lizenz":"MIT","modell":{"zweck":")" +
            zweck +
            R"(","gewichte":"model.safetensors","wortschatz":"tokenizer.json","aufbau":"config.json","sprache":"de"},)");
    auto r = plugin_install_archive(w.archiv(kennung, q));
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test runs
    // on.
    ASSERT_TRUE(r) << r.error().text();
}

// Answers every step with "<|endoftext|>": the text is empty, the model ran.
struct Stumm : hoeren::Netz {
    std::expected<void, std::string> kodieren(std::span<const float>, std::size_t) override {
        return {};
    }
    std::expected<std::vector<float>, std::string> dekodieren(std::span<const std::uint32_t>,
                                                              bool) override {
        // Twelve scores with a single nonzero one at index 6, so picking the highest score lands
        // on that token at every step.
        std::vector<float> l(12, 0.0f);
        l[6] = 1;
        return l;
    }
};
std::expected<std::unique_ptr<hoeren::Netz>, std::string> stumm_bauen(const hoeren::Netzgewichte&,
                                                                      const hoeren::Aufbau&) {
    return std::make_unique<Stumm>();
}
// Fails by exception instead of by an error value, which drives diktat_hier into its catch branch.
std::expected<std::unique_ptr<hoeren::Netz>, std::string> werfend_bauen(const hoeren::Netzgewichte&,
                                                                        const hoeren::Aufbau&) {
    throw std::bad_alloc();
}

// A WAV file with a 16-byte fmt chunk of format 1 (PCM). Without mit_daten it ends after that
// chunk, which gives a readable header and no sound.
std::vector<std::uint8_t> wav(std::uint16_t kanaele, std::uint32_t rate, std::uint16_t bits,
                              bool mit_daten) {
    std::vector<std::uint8_t> b{'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                                'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};
    // Appends the lowest n bytes of v, least significant first, as WAV requires: 16000 is 0x3E80
    // and becomes 0x80, 0x3E for n = 2.
    const auto u = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    u(kanaele, 2);
    u(rate, 4);
    // Bytes per second, then bytes per sample frame: 44100 Hz stereo at 16 bits gives 176400 and
    // 4.
    u(rate * kanaele * bits / 8, 4);
    u(kanaele * bits / 8, 2);
    u(bits, 2);
    if (mit_daten) {
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        // 3200 zero bytes are 1600 samples of 16-bit mono, a tenth of a second of silence at 16000
        // Hz.
        u(3200, 4);
        b.resize(b.size() + 3200, 0);
    }
    return b;
}

// The search over a listing: load errors and other purposes are skipped, the
// first dictation plugin wins.
TEST(Diktatmodell, SucheUeberDieListe) {
    // Without a zweck the manifest has no model section at all, which is a different case from a
    // section with another purpose.
    const auto plugin = [](std::string kennung, PluginArt art, std::optional<std::string> zweck) {
        InstalliertesPlugin p;
        p.ordner = "/p/" + kennung;
        p.manifest.kennung = kennung;
        p.manifest.art = art;
        if (zweck) p.manifest.modell = Modellangaben{*zweck, "g", "w", "a", ""};
        return PluginLadung(p);
    };
    // Each of the first five entries fails for its own reason: a load error, the wrong kind
    // despite the right purpose, no model section, another purpose, and a capital letter in the
    // purpose.
    const std::vector<PluginLadung> liste = {std::string("Ablage: kaputt"),
                                             plugin("editor", PluginArt::editor, "diktat"),
                                             plugin("ohne", PluginArt::modell, std::nullopt),
                                             plugin("einbetten", PluginArt::modell, "einbettung"),
                                             plugin("gross", PluginArt::modell, "Diktat"),
                                             plugin("erstes", PluginArt::modell, "diktat"),
                                             plugin("zweites", PluginArt::modell, "diktat")};
    EXPECT_EQ(diktatmodell_suchen(liste)->manifest.kennung, "erstes");
    // Only those five entries, so nothing may match.
    EXPECT_FALSE(diktatmodell_suchen({liste.begin(), liste.begin() + 5}));
    EXPECT_EQ(diktatdateien(*std::get_if<InstalliertesPlugin>(&liste[5])).aufbau,
              fs::path("/p/erstes/a"));
}

// Without a dictation model every recording gets the same answer; a model
// plugin of another purpose or without its weights does not count.
TEST(Diktatmodell, OhneModell) {
    test::Paketwerkstatt w;
    // These four bytes spell "RIFF" and are no usable recording. The answer is still the missing
    // model, because the plugin is looked up before the recording is read.
    const std::vector<std::uint8_t> riff{82, 73, 70, 70};
    EXPECT_EQ(diktat_lage(), (DiktatLageDto{false, ""}));
    EXPECT_EQ(diktat_hier(riff).error(), kKeinModell);

    modell_einspielen(w, "einbetter", "einbettung");
    EXPECT_EQ(diktat_lage(), (DiktatLageDto{false, ""}));
    EXPECT_EQ(diktat_hier(riff).error(), kKeinModell);

    // The weights gone after installation: the damaged package no longer loads.
    modell_einspielen(w, "ohnegewichte", "diktat");
    const auto p = diktatmodell_plugin_finden();
    ASSERT_TRUE(p);
    // Deletes the file through the path the code itself derives, so a wrong path would leave the
    // plugin listed and fail the next check.
    fs::remove(diktatdateien(*p).gewichte);
    EXPECT_EQ(diktat_lage(), (DiktatLageDto{false, ""}));
    // A well-formed recording and a working builder leave the missing model as the only possible
    // cause.
    EXPECT_EQ(diktat_hier(wav(1, 16000, 16, true), &stumm_bauen).error(), kKeinModell);
}

// With the model installed: the recording's faults, the empty result, and a
// computation that ends without an outcome.
TEST(Diktatmodell, MitModell) {
    test::Paketwerkstatt w;
    modell_einspielen(w, "klein", "diktat");
    // The name is "Whisper " plus the kennung, as modell_einspielen writes it into the manifest.
    EXPECT_EQ(diktat_lage(), (DiktatLageDto{true, "Whisper klein"}));
    const struct {
        const char* name;
        std::vector<std::uint8_t> aufnahme;
        std::string erwartet;
    } faelle[] = {
        {"elf_bytes",
         {82, 73, 70, 70, 0, 0, 0, 0, 87, 65, 86},
         "Die Aufnahme ist unbrauchbar: das ist keine WAV-Datei"},
        {"stereo_44100", wav(2, 44100, 16, true),
         "Die Aufnahme ist unbrauchbar: sie hat 44100 Hz statt 16000 Hz"},
        {"acht_bit", wav(1, 16000, 8, true),
         "Die Aufnahme ist unbrauchbar: sie hat 8 Bit statt 16"},
        {"ohne_data", wav(1, 16000, 16, false), "Die Aufnahme ist leer."},
    };
    // The stereo recording differs in channels and rate; the expected answer names the rate.
    for (const auto& f : faelle)
        EXPECT_EQ(diktat_hier(f.aufnahme, &stumm_bauen).error(), f.erwartet) << f.name;
    // Equal only if the result holds a value, so an error would not pass for the empty text.
    EXPECT_EQ(diktat_hier(wav(1, 16000, 16, true), &stumm_bauen), "");
    // The part after the colon is what() of the standard library's exception, whose wording the
    // library decides.
    EXPECT_EQ(diktat_hier(wav(1, 16000, 16, true), &werfend_bauen).error(),
              "Das Diktat brach ab: std::bad_alloc");
}

}  // namespace
}  // namespace kelvo::app
