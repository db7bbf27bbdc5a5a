/*
 * Turns a WAV recording into German text: diktieren checks the recording, loads the model and
 * passes both to umschreiben, which computes one spectrogram and decodes it segment by segment.
 * The loader works in order of dependency: configuration and vocabulary first, then the mapped
 * weights, the tensors read from them, the checked weights and the network. One Diktatmodell on
 * the heap owns all of it. Errors travel as DiktatFehler and become display text only in
 * diktieren.
 */
#include "hoeren/diktat.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/utf8.hpp"
#include "hoeren/logmel.hpp"
#include "hoeren/melbank.hpp"
#include "hoeren/wav.hpp"
#include "platform/systemfehler.hpp"

namespace kelvo::hoeren {

namespace {

// 30 seconds of frames: one encoder input.
constexpr std::size_t kSegment = 3000;

// Binary mode keeps the bytes as they are on disk. An empty file comes back as an empty string and
// is left to the parser.
std::expected<std::string, std::string> datei_lesen(const std::filesystem::path& p) {
    std::ifstream ein(p, std::ios::binary);
    if (!ein) return std::unexpected(platform::systemfehler_text(errno));
    std::ostringstream s;
    s << ein.rdbuf();
    if (ein.bad()) return std::unexpected(platform::systemfehler_text(errno));
    return std::move(s).str();
}

}  // namespace

std::expected<std::unique_ptr<Diktatmodell>, DiktatFehler> diktatmodell_laden(
    const Diktatdateien& d, NetzBauer bauen) {
    // Checked before anything is read, so that an absent file means "no model" and not "unusable
    // model". The overload with an error code doesn't throw; a directory or an unreachable path
    // counts as absent too.
    for (const auto* p : {&d.gewichte, &d.wortschatz, &d.aufbau}) {
        std::error_code f;
        if (!std::filesystem::is_regular_file(*p, f))
            return std::unexpected(DiktatFehler{DiktatFehler::Art::KeinModell, {}});
    }
    // On the heap, because the network is built over m->netzgewichte: returning the pointer leaves
    // that member at its address.
    auto m = std::make_unique<Diktatmodell>();

    auto aufbau_text = datei_lesen(d.aufbau);
    if (!aufbau_text)
        return std::unexpected(modell_unbrauchbar("config.json: " + aufbau_text.error()));
    auto aufbau = aufbau_lesen(*aufbau_text);
    if (!aufbau)
        return std::unexpected(modell_unbrauchbar("config.json ist unlesbar: " + aufbau.error()));
    m->aufbau = std::move(*aufbau);

    auto wortschatz_text = datei_lesen(d.wortschatz);
    if (!wortschatz_text)
        return std::unexpected(modell_unbrauchbar("tokenizer.json: " + wortschatz_text.error()));
    auto wortschatz = wortschatz_lesen(*wortschatz_text);
    if (!wortschatz)
        return std::unexpected(modell_unbrauchbar("tokenizer.json: " + wortschatz.error()));
    m->wortschatz = std::move(*wortschatz);

    // The mapping is moved to its final place before the tensors are read, so the bytes come from
    // the object that stays alive with them.
    auto abbild = platform::Dateiabbild::oeffnen(d.gewichte);
    if (!abbild) return std::unexpected(modell_unbrauchbar("model.safetensors: " + abbild.error()));
    m->gewichte = std::move(*abbild);
    auto tensoren = safetensors_lesen(m->gewichte.bytes());
    if (!tensoren)
        return std::unexpected(modell_unbrauchbar("model.safetensors: " + tensoren.error()));
    m->tensoren = std::move(*tensoren);

    const auto netz_fehler = [](const std::string& t) {
        return modell_unbrauchbar("Das Netz liess sich nicht aufbauen: " + t);
    };
    auto gewichte = netzgewichte_pruefen(m->tensoren, m->aufbau);
    if (!gewichte) return std::unexpected(netz_fehler(gewichte.error()));
    m->netzgewichte = std::move(*gewichte);
    // Gets the members of m, not locals, since the weights must outlive the network. Diktatmodell
    // declares netz after netzgewichte, so it is destroyed first.
    auto netz = bauen(m->netzgewichte, m->aufbau);
    if (!netz) return std::unexpected(netz_fehler(netz.error()));
    m->netz = std::move(*netz);

    // Paired with namen by position: entry 1 of both is the end token. A change to one list needs
    // the same change in the other and in the loop's bound.
    std::uint32_t* ziele[] = {&m->token.anfang, &m->token.ende, &m->token.umschreiben,
                              &m->token.ohne_zeit, &m->token.deutsch};
    const char* namen[] = {"<|startoftranscript|>", "<|endoftext|>", "<|transcribe|>",
                           "<|notimestamps|>", "<|de|>"};
    for (std::size_t i = 0; i < 5; ++i) {
        // The error is already a DiktatFehler and goes out without a further prefix; each of the
        // five tokens is required.
        auto id = wortschatz_kennung(m->wortschatz, namen[i]);
        if (!id) return std::unexpected(std::move(id.error()));
        *ziele[i] = *id;
    }
    m->unterdrueckt = m->aufbau.suppress_tokens;
    // Optional, unlike the five above: a vocabulary without this token still loads, as there is
    // then nothing to suppress.
    if (auto uebersetzen = wortschatz_kennung(m->wortschatz, "<|translate|>"))
        m->unterdrueckt.push_back(*uebersetzen);

    auto bank = melbank(m->aufbau.num_mel_bins);
    if (!bank)
        return std::unexpected(modell_unbrauchbar(
            fmt::format("Das Modell verlangt {} Mel-Bänder; mitgeliefert sind 80 und 128.",
                        m->aufbau.num_mel_bins)));
    m->melbank = std::move(*bank);
    return m;
}

// The model is not const because every segment changes the network's state; two calls at once on
// one model would mix their attention caches.
std::expected<std::string, DiktatFehler> umschreiben(Diktatmodell& m,
                                                     std::span<const float> proben) {
    if (proben.empty()) return std::unexpected(DiktatFehler{DiktatFehler::Art::AufnahmeLeer, {}});
    const std::size_t baender = m.aufbau.num_mel_bins;
    const auto mel = log_mel(proben, m.melbank, baender);
    const std::size_t F = mel.rahmen;
    // Only frames with recorded samples start a segment, not the 30 s of padding. 45 s are 720,000
    // samples: 4,500 frames of content, F = 7,500, segments at 0 and 3000. The lower bound 1 gives
    // a recording shorter than one hop its segment.
    const std::size_t inhalt = std::clamp<std::size_t>(proben.size() / kSchritt, 1, F);
    const auto& t = m.token;
    const std::size_t vokabeln = m.aufbau.vocab_size;

    std::string text;
    std::vector<float> segment;
    for (std::size_t start = 0; start < inhalt; start += kSegment) {
        // F exceeds the content by 3000 frames, so even the last segment is full, its rest being
        // padding.
        const std::size_t laenge = std::min(F - start, kSegment);
        segment.resize(baender * laenge);
        // Rows shrink from F to laenge values: frame start + i of band b moves from b * F + start
        // + i to b * laenge + i.
        for (std::size_t b = 0; b < baender; ++b)
            std::copy_n(mel.werte.begin() + std::ptrdiff_t(b * F + start), laenge,
                        segment.begin() + std::ptrdiff_t(b * laenge));
        // Returns no data: the result stays inside the network, where the dekodieren calls below
        // use it.
        if (auto k = m.netz->kodieren(segment, laenge); !k)
            return std::unexpected(rechenfehler(k.error()));

        // Each segment begins anew with these four tokens and sees nothing of the text before it.
        // The subspan(4) below relies on their number.
        std::vector<std::uint32_t> folge{t.anfang, t.deutsch, t.umschreiben, t.ohne_zeit};
        // Bounds a segment that never produces the end token: with 16 positions there are 8 steps,
        // and the last call passes 4 + 7 = 11 tokens.
        const std::size_t schritte = m.aufbau.max_target_positions / 2;
        for (std::size_t s = 0; s < schritte; ++s) {
            auto logits = m.netz->dekodieren(folge, s == 0);
            if (!logits) return std::unexpected(rechenfehler(logits.error()));
            auto& l = *logits;
            // The loops below index l up to vokabeln, so a shorter vector would be read out of
            // bounds.
            if (l.size() != vokabeln)
                return std::unexpected(
                    rechenfehler(fmt::format("{} Logits statt {}", l.size(), vokabeln)));
            // Loses against any finite logit. The end token must have a lower id than ohne_zeit,
            // or the masking of timestamps would hit it too and each segment would run to the step
            // limit.
            constexpr float weg = -std::numeric_limits<float>::infinity();
            for (const auto id : m.unterdrueckt)
                if (id < vokabeln) l[id] = weg;
            // Timestamp tokens follow "<|notimestamps|>".
            for (std::size_t id = std::size_t(t.ohne_zeit) + 1; id < vokabeln; ++id) l[id] = weg;
            std::size_t beste = 0;
            for (std::size_t id = 1; id < vokabeln; ++id)
                if (l[id] >= l[beste]) beste = id;  // of equal values the highest id
            // Leaves before the push, so the end token never reaches the text; as the first pick
            // it gives an empty piece.
            if (beste == t.ende) break;
            folge.push_back(std::uint32_t(beste));
        }
        auto stueck = wortschatz_entschluesseln(m.wortschatz, std::span(folge).subspan(4));
        if (!stueck)
            return std::unexpected(
                rechenfehler("Der Text liess sich nicht bilden: " + stueck.error()));
        const auto getrimmt = core::utf8::trimmen(*stueck);
        // Skipped before the separator is added, so a blank segment leaves no double space.
        if (getrimmt.empty()) continue;
        if (!text.empty()) text += ' ';
        text += getrimmt;
    }
    return text;
}

std::expected<std::string, std::string> diktieren(std::span<const std::uint8_t> aufnahme,
                                                  const Diktatdateien& dateien, NetzBauer bauen) {
    // A wrong recording never costs a model load.
    auto proben = wav_lesen(aufnahme);
    // A recording without a single whole sample can pass here; umschreiben reports it as empty
    // after the model is loaded.
    if (!proben) return std::unexpected(diktatfehler_text(proben.error()));
    auto modell = diktatmodell_laden(dateien, bauen);
    if (!modell) return std::unexpected(diktatfehler_text(modell.error()));
    auto text = umschreiben(**modell, *proben);
    if (!text) return std::unexpected(diktatfehler_text(text.error()));
    return std::move(*text);
}

}  // namespace kelvo::hoeren
