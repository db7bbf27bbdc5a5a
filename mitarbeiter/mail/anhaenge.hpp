#pragma once

// The attachments of a prepared co-worker mail: attachments of stored mails
// (`anhaenge`) and work documents of the conversation's topic
// (`dokumentAnhaenge`), loaded whole within the count and size limits and
// described for the approval card. Every call loads anew, so what is sent is
// what the sources hold then.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::size_t kMailanhaengeHoechstens = 12;
inline constexpr std::uint64_t kMailanhaengeBytes = 20'971'520;
inline constexpr std::string_view kZuVieleAnhaenge = "Höchstens zwölf Anhänge pro Nachricht.";
inline constexpr std::string_view kAnhangZuGross = "Ein Anhang ist größer als 20 MiB.";
inline constexpr std::string_view kAnhaengeZuGross = "Die Anhänge sind zusammen größer als 20 MiB.";
inline constexpr std::string_view kDokumentkennungUngueltig = "Ungültige Dokumentkennung.";

struct GeladeneAnhaenge {
    std::vector<app::GeladenerAnhang> anhaenge;
    nlohmann::json vermerke = nlohmann::json::array();  // `Anhangsvermerk`, same order
};

// Ready, refused with a German text, or the core was not free (nothing loaded).
using Anhangsausgang = std::variant<GeladeneAnhaenge, std::string, KernBesetzt>;

// The job a preparation runs in: its conversation's database and the check
// that a work document belongs to the conversation's topic.
struct Mailauftrag {
    MitarbeiterDb& db;
    Dokumentpruefung arbeitsdokument_im_thema = &mitarbeiter::arbeitsdokument_im_thema;
};

// Whether the arguments name any attachment (of a mail or a work document).
[[nodiscard]] bool anhaenge_genannt(const nlohmann::json& argumente);

// Waits for the core lock at most `kKernfrist` and holds it to the end; the
// arguments are only read.
[[nodiscard]] Anhangsausgang anhaenge_vorbereiten(Mailauftrag& auftrag, app::Betrieb& b,
                                                  const nlohmann::json& argumente);

}  // namespace kelvo::mitarbeiter
