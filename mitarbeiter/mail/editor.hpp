#pragma once

// A prepared co-worker mail handed to the compose view: the stored action
// read, its attachments checked and loaded again, the body built with the
// recorded disclosure and signature already in place. Nothing is written;
// the action keeps its status and arguments.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKeinMailentwurf = "Dies ist kein vorbereiteter Mailentwurf.";
inline constexpr std::string_view kAnhaengeImAbgleich =
    "Anhänge werden gerade abgeglichen. Bitte gleich noch einmal öffnen.";
inline constexpr std::string_view kAnhangVeraendert =
    "Ein Anhang wurde verändert. Bitte den Entwurf neu vorbereiten.";
inline constexpr std::string_view kSignaturvorschauFehlt =
    "Signaturvorschau fehlt. Bitte neu vorbereiten.";

// What the compose view starts from: recipients joined with ", ", the body
// with the recorded block and signature in place (so the view adds no
// signature), the attachments with their bytes.
struct MailEditorStart {
    std::string an;
    std::string cc;
    std::string bcc;
    nlohmann::json betreff;  // as stored, null when absent
    std::string html;
    bool kelAuthored = true;
    std::string signatur;
    std::vector<nlohmann::json> anhaenge;  // `anhang_als_json`

    static constexpr auto json_fields() {
        using T = MailEditorStart;
        namespace j = core::json;
        return j::record("MailEditorStart", j::field("an", &T::an), j::field("cc", &T::cc),
                         j::field("bcc", &T::bcc), j::field("betreff", &T::betreff),
                         j::field("html", &T::html), j::field("kelAuthored", &T::kelAuthored),
                         j::field("signatur", &T::signatur), j::field("anhaenge", &T::anhaenge));
    }
};

struct MailEditorUebergabe {
    nlohmann::json konto;  // as stored, null when absent
    MailEditorStart start;

    static constexpr auto json_fields() {
        using T = MailEditorUebergabe;
        namespace j = core::json;
        return j::record("MailEditorUebergabe", j::field("konto", &T::konto),
                         j::field("start", &T::start));
    }
};

[[nodiscard]] Ergebnis<MailEditorUebergabe> mail_editor_uebergabe_bauen(app::Betrieb& b,
                                                                        std::int64_t aktion);

}  // namespace kelvo::mitarbeiter
