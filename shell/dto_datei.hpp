#pragma once

// View records of files and of the application's own machinery: the
// readable content of a file, directory listings, starting places of the
// file browser, installed plugins, the local MCP server's state, model
// comparisons, token usage, the steps of a co-worker file plan, the daily
// briefing plan and the stored planning calendars. Written as the records of
// shell/dto_mail.hpp are: every key, in declared order.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/sichten_status.hpp"
#include "core/json.hpp"

namespace kelvo::shell {

namespace json = core::json;

// A mail message shown in the file viewer (for example an attached message).
struct MailVorschau {
    std::string subject;
    std::string sender;
    std::string to;
    std::string cc;
    std::optional<std::string> date;
    std::string body;
    std::vector<std::string> attachments;
    bool truncated = false;

    friend bool operator==(const MailVorschau&, const MailVorschau&) = default;
    static constexpr auto json_fields() {
        using T = MailVorschau;
        return json::record(
            "MailVorschau", json::field("subject", &T::subject), json::field("sender", &T::sender),
            json::field("to", &T::to), json::field("cc", &T::cc), json::field("date", &T::date),
            json::field("body", &T::body), json::field("attachments", &T::attachments),
            json::field("truncated", &T::truncated));
    }
};

// Plain text read from a file. The warnings are the document model's
// (`art`, `anzahl`, `text`), carried as that reader writes them.
struct KlartextInhalt {
    std::string text;
    std::string kodierung;
    std::vector<nlohmann::json> warnungen;

    friend bool operator==(const KlartextInhalt&, const KlartextInhalt&) = default;
    static constexpr auto json_fields() {
        using T = KlartextInhalt;
        return json::record("KlartextInhalt", json::field("text", &T::text),
                            json::field("kodierung", &T::kodierung),
                            json::field("warnungen", &T::warnungen));
    }
};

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
// `dokument` and `mappe` are the document reader's records as it writes them.
struct AnsichtEmail {
    std::string name;
    MailVorschau email;
    friend bool operator==(const AnsichtEmail&, const AnsichtEmail&) = default;
    static constexpr auto json_fields() {
        return json::record("email", json::field("name", &AnsichtEmail::name),
                            json::field("email", &AnsichtEmail::email));
    }
};
struct AnsichtText {
    std::string name;
    nlohmann::json dokument;
    friend bool operator==(const AnsichtText&, const AnsichtText&) = default;
    static constexpr auto json_fields() {
        return json::record("text", json::field("name", &AnsichtText::name),
                            json::field("dokument", &AnsichtText::dokument));
    }
};
struct AnsichtMappe {
    std::string name;
    nlohmann::json mappe;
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

// The data rights shared by plugins and the MCP server.
enum class Datenrecht : std::uint8_t {
    quarantaene_lesen,
    quarantaene_schreiben,
    mail_lesen,
    mail_schreiben,
    kalender_lesen,
    kalender_schreiben,
    kontakte_lesen,
    kontakte_schreiben,
    aufgaben_lesen,
    aufgaben_schreiben,
    notizen_lesen,
    notizen_schreiben,
    dateien_lesen,
};
constexpr std::array<std::string_view, 13> json_names(Datenrecht) {
    return {"quarantaene-lesen", "quarantaene-schreiben", "mail-lesen",     "mail-schreiben",
            "kalender-lesen",    "kalender-schreiben",    "kontakte-lesen", "kontakte-schreiben",
            "aufgaben-lesen",    "aufgaben-schreiben",    "notizen-lesen",  "notizen-schreiben",
            "dateien-lesen"};
}
[[nodiscard]] constexpr std::string_view datenrecht_wort(Datenrecht recht) {
    return json_names(recht)[static_cast<std::size_t>(recht)];
}

// One page contribution of a plugin.
struct UiBeitrag {
    std::string id;
    std::string ort;
    std::string titel;
    std::string icon;
    std::string seite;

    friend bool operator==(const UiBeitrag&, const UiBeitrag&) = default;
    static constexpr auto json_fields() {
        using T = UiBeitrag;
        return json::record("UiBeitrag", json::field("id", &T::id), json::field("ort", &T::ort),
                            json::field("titel", &T::titel), json::field("icon", &T::icon),
                            json::field("seite", &T::seite));
    }
};

struct PluginUi {
    std::uint32_t vertrag = 0;
    std::vector<UiBeitrag> beitraege;

    friend bool operator==(const PluginUi&, const PluginUi&) = default;
    static constexpr auto json_fields() {
        using T = PluginUi;
        return json::record("PluginUi", json::field("vertrag", &T::vertrag),
                            json::field("beitraege", &T::beitraege));
    }
};

// An installed plugin; `rechte` pairs a right's word with its description.
struct PluginDto {
    std::optional<PluginUi> ui;  // null: the plugin has no pages
    std::string kennung;
    std::string name;
    std::string fassung;
    std::string lizenz;
    std::string quelltext;
    std::vector<std::string> endungen;
    std::string ordner;
    bool laeuft = false;
    std::string klage;
    std::vector<std::string> lizenzdateien;
    std::string nachschub;
    std::string ursprung;
    std::vector<app::TextPaar> rechte;

    friend bool operator==(const PluginDto&, const PluginDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginDto;
        return json::record(
            "PluginDto", json::field("ui", &T::ui), json::field("kennung", &T::kennung),
            json::field("name", &T::name), json::field("fassung", &T::fassung),
            json::field("lizenz", &T::lizenz), json::field("quelltext", &T::quelltext),
            json::field("endungen", &T::endungen), json::field("ordner", &T::ordner),
            json::field("laeuft", &T::laeuft), json::field("klage", &T::klage),
            json::field("lizenzdateien", &T::lizenzdateien),
            json::field("nachschub", &T::nachschub), json::field("ursprung", &T::ursprung),
            json::field("rechte", &T::rechte));
    }
};

// The MCP server's configuration as the settings page shows it.
struct McpKonfigDto {
    bool aktiv = false;
    std::vector<Datenrecht> rechte;
    std::vector<std::string> automatisch;  // tools that may run without asking

    friend bool operator==(const McpKonfigDto&, const McpKonfigDto&) = default;
    static constexpr auto json_fields() {
        using T = McpKonfigDto;
        return json::record("McpKonfigDto", json::field("aktiv", &T::aktiv),
                            json::field("rechte", &T::rechte),
                            json::field("automatisch", &T::automatisch));
    }
};

struct McpWerkzeugDto {
    std::string name;
    std::string beschreibung;
    Datenrecht recht = Datenrecht::mail_lesen;
    bool bestaetigung = false;

    friend bool operator==(const McpWerkzeugDto&, const McpWerkzeugDto&) = default;
    static constexpr auto json_fields() {
        using T = McpWerkzeugDto;
        return json::record("McpWerkzeugDto", json::field("name", &T::name),
                            json::field("beschreibung", &T::beschreibung),
                            json::field("recht", &T::recht),
                            json::field("bestaetigung", &T::bestaetigung));
    }
};

// A pending question of the MCP server to the user.
struct McpFrageDto {
    std::string marke;
    std::string werkzeug;
    std::string text;
    nlohmann::json argumente;  // as the outside client sent them

    friend bool operator==(const McpFrageDto&, const McpFrageDto&) = default;
    static constexpr auto json_fields() {
        using T = McpFrageDto;
        return json::record("McpFrageDto", json::field("marke", &T::marke),
                            json::field("werkzeug", &T::werkzeug), json::field("text", &T::text),
                            json::field("argumente", &T::argumente));
    }
};

// One run of the model comparison.
struct ModellVergleichDto {
    std::string name;
    bool denken = false;
    std::uint64_t dauerMs = 0;
    std::uint32_t eingabeToken = 0;
    std::uint32_t ausgabeToken = 0;
    std::optional<std::string> probe;
    std::optional<std::string> fehler;

    friend bool operator==(const ModellVergleichDto&, const ModellVergleichDto&) = default;
    static constexpr auto json_fields() {
        using T = ModellVergleichDto;
        return json::record("ModellVergleichDto", json::field("name", &T::name),
                            json::field("denken", &T::denken), json::field("dauerMs", &T::dauerMs),
                            json::field("eingabeToken", &T::eingabeToken),
                            json::field("ausgabeToken", &T::ausgabeToken),
                            json::field("probe", &T::probe), json::field("fehler", &T::fehler));
    }
};

// The records that the application API fills are declared there, once.
using VerbrauchZeileDto = app::VerbrauchZeileDto;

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

// One step of a co-worker file plan; read back by exact keys, others skipped.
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

// The co-worker's daily briefing; read from an object or an array, a missing
// value keeps the default below.
struct BriefingPlan {
    bool aktiv = false;
    std::string uhrzeit = "08:30";
    std::string zeitzone = "Europe/Berlin";
    bool werktags = true;
    std::int64_t gespraech = 1;

    friend bool operator==(const BriefingPlan&, const BriefingPlan&) = default;
    static constexpr auto json_fields() {
        using T = BriefingPlan;
        constexpr auto d = json::defaulted;
        return json::record(
            "BriefingPlan", json::field("aktiv", &T::aktiv, d),
            json::field("uhrzeit", &T::uhrzeit, d), json::field("zeitzone", &T::zeitzone, d),
            json::field("werktags", &T::werktags, d), json::field("gespraech", &T::gespraech, d));
    }
};

// One shared calendar of the planning view (settings key
// "ravelo.planning.calendars.v1" holds an array of them).
struct PlanungskalenderEintrag {
    std::string parent;
    std::string address;
    std::string name;

    friend bool operator==(const PlanungskalenderEintrag&,
                           const PlanungskalenderEintrag&) = default;
    static constexpr auto json_fields() {
        using T = PlanungskalenderEintrag;
        return json::record("PlanungskalenderEintrag", json::field("parent", &T::parent),
                            json::field("address", &T::address), json::field("name", &T::name));
    }
};

}  // namespace kelvo::shell

template <>
struct kelvo::core::json::Union<kelvo::shell::DateiansichtDto> {
    static constexpr std::string_view name = "DateiansichtDto";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 7> tags{"email", "text", "mappe", "klartext",
                                                          "bild",  "pdf",  "video"};
    static constexpr std::string_view tag_key = "art";
};
