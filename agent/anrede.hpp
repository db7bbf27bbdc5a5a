#pragma once

// Whether the writer of a received mail says "du" or "Sie": evidence from the
// greeting line, the words of the own text (above quoted or forwarded mail
// and the signature) and the sign-off, each weighed once, then a decision
// with a certainty. Callers act only on a `sicher` decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::agent {

enum class Anredeform : std::uint8_t { du = 0, sie = 1 };
// "du" or "sie", as the address-form table stores it.
[[nodiscard]] std::string_view anredeform_text(Anredeform form);

enum class Anredeentscheidung : std::uint8_t { sicher, unsicher };

struct AnredeHinweis {
    std::string grund;          // a German sentence quoting what was found
    std::uint32_t gewicht = 0;  // 1, 2 or 4
    Anredeform form = Anredeform::du;

    friend bool operator==(const AnredeHinweis&, const AnredeHinweis&) = default;
};

struct AnredeErkennung {
    std::vector<AnredeHinweis> hinweise;
    std::optional<Anredeentscheidung> entscheidung;
    Anredeform form = Anredeform::du;  // meaningful only with a decision

    friend bool operator==(const AnredeErkennung&, const AnredeErkennung&) = default;
};

// The form used in a mail's plain body text (empty for an absent body).
[[nodiscard]] AnredeErkennung anrede_erkennen(std::string_view text);

// The writer's own text of a mail: the text above its quoted or forwarded part.
[[nodiscard]] std::string mailtext_ohne_zitat(std::string_view text);

// The parts of the detection, for their own tests.
enum class Grussklasse : std::uint8_t { keine, du, sie, neutral };
// Full lower case, then ä, ö, ü, ß as ae, oe, ue, ss.
[[nodiscard]] std::string anrede_vergleichsform(std::string_view text);
// The class of a sign-off line given in its comparison form.
[[nodiscard]] Grussklasse grussformel_erkennen(std::string_view n);
// A "<…@…>" address without blanks after the first "<".
[[nodiscard]] bool enthaelt_adresse_in_klammern(std::string_view zeile);
// 49 characters and more: the first 48, trailing white space removed, then "…".
[[nodiscard]] std::string belegtext_kuerzen(std::string_view text);
// "de", "en", "fr", "es", "it", or none (short text, no words, a tie).
[[nodiscard]] std::optional<std::string_view> sprache_schaetzen(std::string_view text);

}  // namespace kelvo::agent
