/*
 * Builds whole characters from raw bytes, lines from characters and JSON events from lines, with
 * all state between calls held in the caller's Stromleser. strom_bytes_anfuegen passes decoded
 * text to text_anfuegen, which hands each finished line to zeile_verarbeiten and on to
 * ereignis_verarbeiten. strom_abschliessen has to follow, since it flushes the last line and, if
 * no `data:` line came, tries the whole body as one document. gedanken_abtrennen and
 * teilantwort_lesen then work on plain text without that state.
 */
#include "agent/strom.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "platform/utf8.hpp"

namespace kelvo::agent {

namespace {

using core::utf8::trimmen;

// True when `rest` is the start of a well-formed character whose further bytes
// have not arrived yet.
bool unvollstaendiges_zeichen(std::string_view rest) {
    if (rest.empty() || rest.size() > 3) return false;
    const auto b = static_cast<unsigned char>(rest[0]);
    // The lead byte tells the length: E2 means three bytes, so E2 82 lacks one and is completed
    // with a filler below, while a stray 82 counts as one byte and is refused.
    const std::size_t laenge = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (laenge <= rest.size()) return false;
    // Whatever continuation bytes are allowed after this lead byte, one of these is.
    for (const char fuell : {'\x80', '\x90', '\xA0'}) {
        std::string probe(rest);
        probe.append(laenge - rest.size(), fuell);
        if (const auto z = platform::utf8_zeichen(probe); z && z->laenge == laenge) return true;
    }
    return false;
}

// Gives a token count for whatever JSON holds: missing, negative or non-numeric values become 0,
// fractions are cut and large values capped, so 5.9 gives 5 and 99999999999 gives 4294967295.
std::uint32_t zahl_lesen(const nlohmann::json* wert) {
    constexpr auto hoechst = std::numeric_limits<std::uint32_t>::max();
    if (wert == nullptr) return 0;
    if (wert->is_number_unsigned()) {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(wert->get<std::uint64_t>(), hoechst));
    }
    if (wert->is_number_integer()) {
        const auto n = wert->get<std::int64_t>();
        return n < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(n, hoechst));
    }
    if (wert->is_number_float()) {
        const double d = wert->get<double>();
        // The range is settled before the cast, because converting a double that does not fit the
        // integer type is undefined behaviour.
        if (!std::isfinite(d) || d < 1) return 0;
        return d >= static_cast<double>(hoechst) ? hoechst : static_cast<std::uint32_t>(d);
    }
    return 0;
}

// The result points into `objekt` and must not outlive it. A key that holds null gives a pointer
// to that null value, not nullptr.
const nlohmann::json* schluessel(const nlohmann::json& objekt, const char* name) {
    if (!objekt.is_object()) return nullptr;
    const auto it = objekt.find(name);
    return it == objekt.end() ? nullptr : &*it;
}

// A null usage is skipped so that it does not wipe counts from an earlier event; any other value
// replaces them, nothing is summed.
void verbrauch_uebernehmen(Stromleser& leser, const nlohmann::json& ereignis) {
    const auto* usage = schluessel(ereignis, "usage");
    if (usage != nullptr && !usage->is_null()) leser.verbrauch = verbrauch_lesen(ereignis);
}

void ereignis_verarbeiten(Stromleser& leser, const nlohmann::json& ereignis) {
    // Comes before the check of `choices`, because the event with the usage may have an empty
    // `choices` array.
    verbrauch_uebernehmen(leser, ereignis);
    const auto* choices = schluessel(ereignis, "choices");
    if (choices == nullptr || !choices->is_array() || choices->empty()) return;
    const auto& erste = (*choices)[0];
    if (const auto* grund = schluessel(erste, "finish_reason"); grund && grund->is_string()) {
        leser.abbruchgrund = grund->get<std::string>();
    }
    // Streamed events carry their piece in `delta`, a whole document its answer in `message`.
    const auto* nachricht = schluessel(erste, "delta");
    if (nachricht == nullptr) nachricht = schluessel(erste, "message");
    if (nachricht == nullptr) return;
    if (const auto* t = schluessel(*nachricht, "content"); t && t->is_string()) {
        leser.inhalt += t->get_ref<const std::string&>();
    }
    for (const char* name : {"reasoning_content", "reasoning"}) {
        if (const auto* t = schluessel(*nachricht, name); t && t->is_string()) {
            leser.gedanken += t->get_ref<const std::string&>();
        }
    }
}

void zeile_verarbeiten(Stromleser& leser, std::string_view zeile) {
    zeile = trimmen(zeile);
    if (zeile.size() < 5 || !zeile.starts_with("data:")) return;
    const std::string_view nutzlast = trimmen(zeile.substr(5));
    leser.daten_gesehen = true;
    // The raw text only serves the whole-document attempt at the end, which one data line rules
    // out, so it need not grow with the stream.
    leser.rohtext.clear();
    if (nutzlast == "[DONE]") {
        leser.fertig = true;
        return;
    }
    auto ereignis = core::json::parse(nutzlast);
    if (!ereignis) {
        leser.kaputt = true;
        return;
    }
    ereignis_verarbeiten(leser, *ereignis);
}

void text_anfuegen(Stromleser& leser, std::string_view text) {
    if (!leser.daten_gesehen) leser.rohtext += text;
    leser.zeile += text;
    // Only the new text can hold a line feed; earlier ones were handled already.
    std::size_t anfang = 0;
    std::size_t lf;
    std::size_t suche = leser.zeile.size() - text.size();
    while ((lf = leser.zeile.find('\n', suche)) != std::string::npos) {
        std::string_view z(leser.zeile.data() + anfang, lf - anfang);
        while (!z.empty() && (z.back() == '\n' || z.back() == '\r')) z.remove_suffix(1);
        zeile_verarbeiten(leser, z);
        anfang = lf + 1;
        suche = anfang;
    }
    // Handled lines are removed in one go after the loop, so the rest of the buffer moves only
    // once per part.
    if (anfang > 0) leser.zeile.erase(0, anfang);
}

}  // namespace

void strom_bytes_anfuegen(Stromleser& leser, std::string_view bytes) {
    std::string_view rest = bytes;
    // Declared out here because `rest` may view it until the end of the function.
    std::string zusammen;
    if (!leser.rohbytes.empty()) {
        zusammen = leser.rohbytes + std::string(bytes);
        leser.rohbytes.clear();
        rest = zusammen;
    }
    std::size_t gueltig = 0;
    while (gueltig < rest.size()) {
        // Most of a stream is ASCII; only other bytes need the decoder.
        if (static_cast<unsigned char>(rest[gueltig]) < 0x80) {
            ++gueltig;
            continue;
        }
        const auto z = platform::utf8_zeichen(rest.substr(gueltig));
        if (!z) break;
        gueltig += z->laenge;
    }
    if (gueltig > 0) text_anfuegen(leser, rest.substr(0, gueltig));
    const std::string_view offen = rest.substr(gueltig);
    if (offen.empty()) return;
    // A character that is merely cut waits for the next part. Anything else marks the stream as
    // damaged, and the rest of this part is dropped.
    if (unvollstaendiges_zeichen(offen)) {
        leser.rohbytes = std::string(offen);
    } else {
        leser.kaputt = true;
    }
}

void strom_abschliessen(Stromleser& leser) {
    if (!leser.rohbytes.empty()) {
        leser.kaputt = true;
        leser.rohbytes.clear();
    }
    if (!core::utf8::ist_leer(leser.zeile)) {
        const std::string zeile = std::exchange(leser.zeile, {});
        zeile_verarbeiten(leser, zeile);
    }
    // Checked after the last line was handled, since that line may be the first with `data:`.
    // Otherwise the body is read as one document.
    if (leser.daten_gesehen) return;
    const auto dokument = core::json::parse(trimmen(leser.rohtext));
    if (!dokument) return;
    verbrauch_uebernehmen(leser, *dokument);
    ereignis_verarbeiten(leser, *dokument);
}

Verbrauch verbrauch_lesen(const nlohmann::json& ereignis) {
    const auto* usage = schluessel(ereignis, "usage");
    if (usage == nullptr || !usage->is_object()) return {};
    const auto* ein = schluessel(*usage, "prompt_tokens");
    // The other name is tried only if the key is missing; a `prompt_tokens` of null stays and
    // counts as 0.
    if (!usage->contains("prompt_tokens")) ein = schluessel(*usage, "input_tokens");
    const auto* aus = schluessel(*usage, "completion_tokens");
    if (!usage->contains("completion_tokens")) aus = schluessel(*usage, "output_tokens");
    return {zahl_lesen(ein), zahl_lesen(aus)};
}

Gedankenteilung gedanken_abtrennen(std::string_view text) {
    Gedankenteilung t;
    text = trimmen(text);
    constexpr std::string_view auf = "<think>";
    constexpr std::string_view zu = "</think>";
    while (text.starts_with(auf)) {
        text.remove_prefix(auf.size());
        const auto ende = text.find(zu);
        // A block that never closes is all thought, so the answer stays empty.
        if (ende == std::string_view::npos) {
            t.gedanken += text;
            return t;
        }
        t.gedanken += text.substr(0, ende);
        text = core::utf8::trimmen_anfang(text.substr(ende + zu.size()));
    }
    text = trimmen(text);
    if (text.size() > 2 && text.starts_with("```")) {
        const auto lf = text.find('\n');
        if (lf == std::string_view::npos) return t;
        text.remove_prefix(lf + 1);
        // The closing fence may still be missing; the text is then kept up to its end.
        if (const auto zaun = text.rfind("```"); zaun != std::string_view::npos) {
            text = text.substr(0, zaun);
        }
        text = trimmen(text);
    }
    t.antwort = std::string(text);
    return t;
}

std::string zeichen_begrenzen(std::string_view text) {
    return std::string(core::utf8::zeichen_anfang(text, 16000));
}

std::optional<std::string> teilantwort_lesen(std::string_view text) {
    auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    auto ueberspringen = [&] {
        while (i < text.size() && leer(text[i])) ++i;
    };
    auto erwarten = [&](std::string_view wort) {
        if (text.substr(i, wort.size()) != wort) return false;
        i += wort.size();
        return true;
    };
    ueberspringen();
    if (!erwarten("{")) return std::nullopt;
    ueberspringen();
    if (!erwarten("\"antwort\"")) return std::nullopt;
    ueberspringen();
    if (!erwarten(":")) return std::nullopt;
    ueberspringen();
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const std::size_t anfang = i;
    for (std::size_t j = anfang + 1; j < text.size(); ++j) {
        // Skips the escaped character, so that an escaped quote does not end the literal.
        if (text[j] == '\\') {
            ++j;
        } else if (text[j] == '"') {
            const auto wert = core::json::parse(text.substr(anfang, j + 1 - anfang));
            if (!wert || !wert->is_string()) return std::nullopt;
            return zeichen_begrenzen(wert->get_ref<const std::string&>());
        }
    }
    // Cut inside the literal: close it, shortening by one byte until it parses.
    std::string_view literal = text.substr(anfang);
    for (int versuch = 0; versuch < 13; ++versuch) {
        const auto wert = core::json::parse(std::string(literal) + '"');
        if (wert && wert->is_string())
            return zeichen_begrenzen(wert->get_ref<const std::string&>());
        if (literal.size() <= 1) break;
        literal.remove_suffix(1);
    }
    return std::nullopt;
}

}  // namespace kelvo::agent
