#pragma once

// The cheap local check before the assistant spends a model call on a
// received mail: blocked senders, the user's own mail, meeting messages,
// automatic replies, receipts, mass mail and mail with too little text are
// held back with a reason. Pure functions of the texts handed in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model.hpp"

namespace kelvo::agent {

struct Vorpruefungsgrund {
    enum class Art : std::uint8_t {
        Sperrliste,            // text: the matching entry, trimmed
        Rundschreiben,         // text: the markers, joined with ", "
        AutomatischeAntwort,   // text: the marker in the subject
        Empfangsbestaetigung,  // text: the marker in the subject
        Besprechung,           // einladung
        EigenePost,            // text: the matching own address, trimmed
        ZuWenigText,
    };
    Art art = Art::ZuWenigText;
    std::string text;
    core::Einladungsart einladung = core::Einladungsart::anfrage;

    friend bool operator==(const Vorpruefungsgrund&, const Vorpruefungsgrund&) = default;
};

struct Massenpostmerkmal {
    std::uint32_t gewicht = 0;  // 1 or 2
    std::string text;

    friend bool operator==(const Massenpostmerkmal&, const Massenpostmerkmal&) = default;
};

// The reason to skip the mail, or none when it should be assessed.
[[nodiscard]] std::optional<Vorpruefungsgrund> vorpruefung_mail(
    std::string_view absender, std::string_view betreff, std::string_view text,
    std::optional<core::Einladungsart> besprechung, const std::vector<std::string>& sperrliste,
    const std::vector<std::string>& eigene_adressen);

// The German sentence shown for a reason.
[[nodiscard]] std::string vorpruefungsgrund_text(const Vorpruefungsgrund& grund);

[[nodiscard]] std::vector<Massenpostmerkmal> massenpost_merkmale(std::string_view absender,
                                                                 std::string_view betreff,
                                                                 std::string_view text);

// The address inside the last "<…>" (else the whole text), trimmed, lower case.
[[nodiscard]] std::string absender_normalisieren(std::string_view absender);
// The domain itself or a subdomain of the entry; never a mere suffix.
[[nodiscard]] bool domaene_passt(std::string_view domaene, std::string_view eintrag);
// Characters that are not Unicode white space.
[[nodiscard]] std::size_t sichtbare_zeichen_zaehlen(std::string_view text);

}  // namespace kelvo::agent
