/*
 * Reads a tokenizer's JSON into two tables, text to id and id to entry, and turns ids back into
 * text. Vocabulary entries are written in a printable alphabet that stands for raw bytes, so
 * decoding maps each character to its byte, collects the bytes of the whole sequence and repairs
 * the UTF-8 at the end. Added tokens bypass that alphabet, and special ones are dropped.
 */
#include "hoeren/wortschatz.hpp"

#include <fmt/format.h>

#include <array>
#include <map>
#include <optional>

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace kelvo::hoeren {

namespace {

// One entry of added_tokens. `special` may be missing in the file and then counts as false.
struct Hinzugefuegt {
    std::uint32_t id = 0;
    std::string content;
    bool special = false;

    static constexpr auto json_fields() {
        using T = Hinzugefuegt;
        namespace json = core::json;
        return json::record("AddedToken", json::field("id", &T::id),
                            json::field("content", &T::content),
                            json::field("special", &T::special, json::defaulted));
    }
};

struct Modell {
    std::map<std::string, std::uint32_t> vocab;
    static constexpr auto json_fields() {
        return core::json::record("Model", core::json::field("vocab", &Modell::vocab));
    }
};

struct Datei {
    std::vector<Hinzugefuegt> added_tokens;
    Modell model;
    static constexpr auto json_fields() {
        using T = Datei;
        namespace json = core::json;
        return json::record("Tokenizer",
                            json::field("added_tokens", &T::added_tokens, json::defaulted),
                            json::field("model", &T::model));
    }
};

// GPT-2's byte-level alphabet: printable bytes stand for themselves, the
// others for the code points from U+0100 on, in byte order.
const std::array<char32_t, 256>& byte_zeichen() {
    // Built once on first use. Bytes 0 to 32 are not printable and take U+0100 to U+0120, so a
    // space is U+0120; the last one, 0xAD, takes U+0143.
    static const auto tabelle = [] {
        std::array<char32_t, 256> t{};
        char32_t weiter = 256;
        for (unsigned b = 0; b < 256; ++b) {
            const bool sichtbar = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE);
            t[b] = sichtbar ? char32_t(b) : weiter++;
        }
        return t;
    }();
    return tabelle;
}

std::optional<std::uint8_t> zeichen_byte(char32_t c) {
    // The inverse of byte_zeichen, with -1 for characters outside the alphabet. 512 slots suffice
    // because the largest character is U+0143, and int16_t holds both -1 and 255.
    static const auto rueck = [] {
        std::array<std::int16_t, 512> r{};
        r.fill(-1);
        const auto& t = byte_zeichen();
        for (unsigned b = 0; b < 256; ++b) r[t[b]] = std::int16_t(b);
        return r;
    }();
    if (c >= rueck.size() || rueck[c] < 0) return std::nullopt;
    return std::uint8_t(rueck[c]);
}

}  // namespace

// Fills both tables from the vocabulary and then from the added tokens; the first bad entry ends
// the reading with an error.
std::expected<Wortschatz, std::string> wortschatz_lesen(std::string_view text) {
    auto d = core::json::from_json<Datei>(text);
    if (!d) return std::unexpected(d.error().text());
    Wortschatz w;
    const auto eintragen = [&](const std::string& t, std::uint32_t id, bool hinzu,
                               bool besonders) -> std::expected<void, std::string> {
        // Checked before the resize, so one huge id in the file cannot demand a table of that
        // size.
        if (id >= kKennungenHoechstens)
            return std::unexpected(fmt::format("Die Kennung {} von {} ist zu groß.", id, t));
        // Ids arrive in the order of their texts, not ascending. Gaps left by growing keep
        // `vorhanden` false and are reported as unknown when decoding.
        if (w.nach_kennung.size() <= id) w.nach_kennung.resize(std::size_t(id) + 1);
        auto& e = w.nach_kennung[id];
        // An added token may restate its vocabulary entry; two texts for one id may not.
        if (e.vorhanden && e.text != t)
            return std::unexpected(
                fmt::format("Die Kennung {} steht für {} und für {}.", id, e.text, t));
        // A repeated entry takes the flags of the later call. As the added tokens come second,
        // theirs replace those of the vocabulary.
        e = {t, true, hinzu, besonders};
        // If one text has two ids, the later one wins here, while both still decode through
        // nach_kennung.
        w.nach_text[t] = id;
        return {};
    };
    for (const auto& [t, id] : d->model.vocab)
        if (auto r = eintragen(t, id, false, false); !r) return std::unexpected(r.error());
    for (const auto& a : d->added_tokens)
        if (auto r = eintragen(a.content, a.id, true, a.special); !r)
            return std::unexpected(r.error());
    return w;
}

std::expected<std::uint32_t, DiktatFehler> wortschatz_kennung(const Wortschatz& w,
                                                              std::string_view text) {
    const auto t = w.nach_text.find(std::string(text));
    if (t == w.nach_text.end())
        return std::unexpected(modell_unbrauchbar(fmt::format("Im Wortschatz fehlt {}.", text)));
    return t->second;
}

std::expected<std::string, std::string> wortschatz_entschluesseln(
    const Wortschatz& w, std::span<const std::uint32_t> kennungen) {
    std::string bytes;
    for (const auto id : kennungen) {
        if (id >= w.nach_kennung.size() || !w.nach_kennung[id].vorhanden)
            return std::unexpected(fmt::format("Die Kennung {} fehlt im Wortschatz.", id));
        const auto& e = w.nach_kennung[id];
        if (e.besonders) continue;
        // Such text may hold a plain space, which the byte alphabet does not contain and the loop
        // below would refuse.
        if (e.hinzugefuegt) {
            bytes += e.text;
            continue;
        }
        for (std::size_t i = 0; i < e.text.size();) {
            // Moves i on to the next character, hence the loop header without an increment.
            const char32_t c = core::utf8::naechstes(e.text, i);
            const auto b = zeichen_byte(c);
            if (!b)
                return std::unexpected(fmt::format(
                    "Das Zeichen U+{:04X} in Kennung {} ist kein Byte.", unsigned(c), id));
            bytes.push_back(char(*b));
        }
    }
    // Ids may split a character; a broken sequence shows as U+FFFD.
    return core::utf8::reparieren(bytes);
}

}  // namespace kelvo::hoeren
