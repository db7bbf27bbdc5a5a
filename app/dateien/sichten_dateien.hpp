#pragma once

// The view records of files: the readable content of a file (the viewer's
// payloads), directory listings, starting places of the file browser, a
// local file read to be attached, and the steps of a file plan. Written as
// the records of app/mail/sichten_mail.hpp are: every key, in declared order.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/mail/sichten_mail.hpp"
#include "core/json.hpp"
#include "dokument/modell.hpp"

namespace kelvo::app {

namespace json = core::json;

// The document model of the readers (dokument/modell.hpp), under the names the views use.
using dokument::Absatz;
using dokument::Absatzstil;
using dokument::Blatt;
using dokument::BlockAbsatz;
using dokument::BlockTabelle;
using dokument::Dokument;
using dokument::Dokumentblock;
using dokument::Lauf;
using dokument::Mappe;
using dokument::Mappenzelle;
using dokument::StilListe;
using dokument::StilStandard;
using dokument::StilUeberschrift;
using dokument::StilZitat;
using dokument::Tabellenzelle;
using dokument::Warnung;
using KlartextInhalt = dokument::Klartext;

struct BildInhalt {
    std::string art;    // media type
    std::string daten;  // standard Base64
    std::uint64_t bytes = 0;

    friend bool operator==(const BildInhalt&, const BildInhalt&) = default;
    static constexpr auto json_fields() {
        using T = BildInhalt;
        return json::record("BildInhalt", json::field("art", &T::art),
                            json::field("daten", &T::daten), json::field("bytes", &T::bytes));
    }
};

struct PdfInhalt {
    std::string daten;
    std::uint64_t bytes = 0;

    friend bool operator==(const PdfInhalt&, const PdfInhalt&) = default;
    static constexpr auto json_fields() {
        using T = PdfInhalt;
        return json::record("PdfInhalt", json::field("daten", &T::daten),
                            json::field("bytes", &T::bytes));
    }
};

struct VideoInhalt {
    std::string art;
    std::string daten;  // may be empty when `url` streams the file
    std::uint64_t bytes = 0;
    std::string url;  // the media server's address, or empty

    friend bool operator==(const VideoInhalt&, const VideoInhalt&) = default;
    static constexpr auto json_fields() {
        using T = VideoInhalt;
        return json::record("VideoInhalt", json::field("art", &T::art),
                            json::field("daten", &T::daten), json::field("bytes", &T::bytes),
                            json::field("url", &T::url));
    }
};

// The variants of the file view: each is `art`, `name` and one payload key.
struct AnsichtEmail {
    std::string name;
    Email email;
    friend bool operator==(const AnsichtEmail&, const AnsichtEmail&) = default;
    static constexpr auto json_fields() {
        return json::record("email", json::field("name", &AnsichtEmail::name),
                            json::field("email", &AnsichtEmail::email));
    }
};
struct AnsichtText {
    std::string name;
    Dokument dokument;
    friend bool operator==(const AnsichtText&, const AnsichtText&) = default;
    static constexpr auto json_fields() {
        return json::record("text", json::field("name", &AnsichtText::name),
                            json::field("dokument", &AnsichtText::dokument));
    }
};
struct AnsichtMappe {
    std::string name;
    Mappe mappe;
    friend bool operator==(const AnsichtMappe&, const AnsichtMappe&) = default;
    static constexpr auto json_fields() {
        return json::record("mappe", json::field("name", &AnsichtMappe::name),
                            json::field("mappe", &AnsichtMappe::mappe));
    }
};
struct AnsichtKlartext {
    std::string name;
    KlartextInhalt klartext;
    friend bool operator==(const AnsichtKlartext&, const AnsichtKlartext&) = default;
    static constexpr auto json_fields() {
        return json::record("klartext", json::field("name", &AnsichtKlartext::name),
                            json::field("klartext", &AnsichtKlartext::klartext));
    }
};
struct AnsichtBild {
    std::string name;
    BildInhalt bild;
    friend bool operator==(const AnsichtBild&, const AnsichtBild&) = default;
    static constexpr auto json_fields() {
        return json::record("bild", json::field("name", &AnsichtBild::name),
                            json::field("bild", &AnsichtBild::bild));
    }
};
struct AnsichtPdf {
    std::string name;
    PdfInhalt pdf;
    friend bool operator==(const AnsichtPdf&, const AnsichtPdf&) = default;
    static constexpr auto json_fields() {
        return json::record("pdf", json::field("name", &AnsichtPdf::name),
                            json::field("pdf", &AnsichtPdf::pdf));
    }
};
struct AnsichtVideo {
    std::string name;
    VideoInhalt video;
    friend bool operator==(const AnsichtVideo&, const AnsichtVideo&) = default;
    static constexpr auto json_fields() {
        return json::record("video", json::field("name", &AnsichtVideo::name),
                            json::field("video", &AnsichtVideo::video));
    }
};

// The readable content of one file, tagged by `art`.
using DateiansichtDto = std::variant<AnsichtEmail, AnsichtText, AnsichtMappe, AnsichtKlartext,
                                     AnsichtBild, AnsichtPdf, AnsichtVideo>;

// The content as the tools hand it to the model or an outside client: one JSON value, the
// members as the viewer commands write them.
[[nodiscard]] nlohmann::json dateiansicht_als_json(DateiansichtDto ansicht);

// One entry of a directory.
struct OrdnerEintragDto {
    std::string name;
    std::string pfad;
    bool ordner = false;
    std::optional<std::uint64_t> groesse;
    std::optional<std::int64_t> geaendert;
    bool zeigbar = false;

    friend bool operator==(const OrdnerEintragDto&, const OrdnerEintragDto&) = default;
    static constexpr auto json_fields() {
        using T = OrdnerEintragDto;
        return json::record(
            "OrdnerEintragDto", json::field("name", &T::name), json::field("pfad", &T::pfad),
            json::field("ordner", &T::ordner), json::field("groesse", &T::groesse),
            json::field("geaendert", &T::geaendert), json::field("zeigbar", &T::zeigbar));
    }
};

// One directory; `aufwaerts` null: nothing to go up to.
struct OrdnerInhaltDto {
    std::string pfad;
    std::string name;
    std::optional<std::string> aufwaerts;
    std::vector<OrdnerEintragDto> eintraege;
    bool gekuerzt = false;

    friend bool operator==(const OrdnerInhaltDto&, const OrdnerInhaltDto&) = default;
    static constexpr auto json_fields() {
        using T = OrdnerInhaltDto;
        return json::record("OrdnerInhaltDto", json::field("pfad", &T::pfad),
                            json::field("name", &T::name), json::field("aufwaerts", &T::aufwaerts),
                            json::field("eintraege", &T::eintraege),
                            json::field("gekuerzt", &T::gekuerzt));
    }
};

// A starting place of the file browser.
struct DateiortDto {
    std::string name;
    std::string pfad;
    bool laufwerk = false;

    friend bool operator==(const DateiortDto&, const DateiortDto&) = default;
    static constexpr auto json_fields() {
        using T = DateiortDto;
        return json::record("DateiortDto", json::field("name", &T::name),
                            json::field("pfad", &T::pfad), json::field("laufwerk", &T::laufwerk));
    }
};

// A local file read so that it can be attached.
struct AnhangVonPlatteDto {
    std::string name;
    std::string art;
    std::uint64_t groesse = 0;
    std::string daten;  // standard Base64

    friend bool operator==(const AnhangVonPlatteDto&, const AnhangVonPlatteDto&) = default;
    static constexpr auto json_fields() {
        using T = AnhangVonPlatteDto;
        return json::record("AnhangVonPlatteDto", json::field("name", &T::name),
                            json::field("art", &T::art), json::field("groesse", &T::groesse),
                            json::field("daten", &T::daten));
    }
};

// The fingerprint of a file recorded with a step of a file plan.
struct Fingerprint {
    std::uint64_t bytes = 0;
    std::optional<std::int64_t> modifiedAt;
    std::string sha256;

    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    static constexpr auto json_fields() {
        using T = Fingerprint;
        return json::record("Fingerprint", json::field("bytes", &T::bytes),
                            json::field("modifiedAt", &T::modifiedAt),
                            json::field("sha256", &T::sha256));
    }
};

// One step of a co-worker file plan (the file tools); read back by exact keys, others skipped.
struct Change {
    std::string action;
    std::optional<std::string> source;
    std::string destination;
    Fingerprint fingerprint;
    std::string status;
    std::optional<std::string> error;
    std::optional<std::int64_t> completedAt;

    friend bool operator==(const Change&, const Change&) = default;
    static constexpr auto json_fields() {
        using T = Change;
        return json::record(
            "Change", json::field("action", &T::action), json::field("source", &T::source),
            json::field("destination", &T::destination),
            json::field("fingerprint", &T::fingerprint), json::field("status", &T::status),
            json::field("error", &T::error), json::field("completedAt", &T::completedAt));
    }
};

}  // namespace kelvo::app

template <>
struct kelvo::core::json::Union<kelvo::app::DateiansichtDto> {
    static constexpr std::string_view name = "DateiansichtDto";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 7> tags{"email", "text", "mappe", "klartext",
                                                          "bild",  "pdf",  "video"};
    static constexpr std::string_view tag_key = "art";
};
