#pragma once

// The mail view records that operations of the application API return: list
// rows and pages, the full message, occasions, search hits, answer lookups,
// outbox rows and the state of one order, draft notes, assessments,
// categories, a message prepared for the file viewer and the mailboxes'
// notification switches. Their JSON forms are the wire format of the web
// interface: every key, in the declared order, `null` for an absent
// value (command form, `core::json::to_json`), or as a generic value with its
// keys in byte order (value form, `core::json::to_value`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/model.hpp"
#include "sync/postausgang.hpp"

namespace kelvo::app {

namespace json = core::json;

// The meeting or task a message carries.
struct AnlassDto {
    std::string art;  // "termin" or "aufgabe"
    std::optional<std::int64_t> start;
    std::optional<std::int64_t> ende;  // always null for a task
    std::optional<std::string> ort;
    std::optional<std::string> einladung;  // "anfrage", "aktualisierung", "absage", "antwort"
    std::optional<std::string>
        zusage;  // "offen", "zugesagt", "vorbehalt", "abgesagt", "organisator"
    bool beantwortbar = false;

    friend bool operator==(const AnlassDto&, const AnlassDto&) = default;
    static constexpr auto json_fields() {
        using T = AnlassDto;
        return json::record("AnlassDto", json::field("art", &T::art),
                            json::field("start", &T::start), json::field("ende", &T::ende),
                            json::field("ort", &T::ort), json::field("einladung", &T::einladung),
                            json::field("zusage", &T::zusage),
                            json::field("beantwortbar", &T::beantwortbar));
    }
};

// One row of a message list.
struct MailZeileDto {
    std::string id;
    std::string folder;
    std::string thread;
    std::string fromLabel;
    std::string fromEmail;
    std::string initials;
    std::string an;
    std::string subject;
    std::string preview;
    std::int64_t receivedAt = 0;
    bool isRead = false;
    bool isFlagged = false;
    bool hasAttachments = false;
    std::string antwort;  // "", "geantwortet", "allen" or "weitergeleitet"
    std::optional<AnlassDto> anlass;
    std::vector<std::string> kategorien;

    friend bool operator==(const MailZeileDto&, const MailZeileDto&) = default;
    static constexpr auto json_fields() {
        using T = MailZeileDto;
        return json::record(
            "MailZeileDto", json::field("id", &T::id), json::field("folder", &T::folder),
            json::field("thread", &T::thread), json::field("fromLabel", &T::fromLabel),
            json::field("fromEmail", &T::fromEmail), json::field("initials", &T::initials),
            json::field("an", &T::an), json::field("subject", &T::subject),
            json::field("preview", &T::preview), json::field("receivedAt", &T::receivedAt),
            json::field("isRead", &T::isRead), json::field("isFlagged", &T::isFlagged),
            json::field("hasAttachments", &T::hasAttachments), json::field("antwort", &T::antwort),
            json::field("anlass", &T::anlass), json::field("kategorien", &T::kategorien));
    }
};

// An attachment of a message in the full message view.
struct AnhangDto {
    std::string id;
    std::string name;
    std::uint64_t groesse = 0;
    std::string art;

    friend bool operator==(const AnhangDto&, const AnhangDto&) = default;
    static constexpr auto json_fields() {
        using T = AnhangDto;
        return json::record("AnhangDto", json::field("id", &T::id), json::field("name", &T::name),
                            json::field("groesse", &T::groesse), json::field("art", &T::art));
    }
};

// A mail address is the shared `core::Address`: `name` (or null), then `email`.
using AdresseDto = core::Address;

// A whole message for reading: the row's keys in place (up to `kategorien`),
// then the body's paragraphs, the HTML body, the recipients and the
// attachments; 21 positions in the array form.
struct MailDto {
    MailZeileDto zeile;
    std::vector<std::string> body;
    std::optional<std::string> html;
    std::vector<AdresseDto> anListe;
    std::vector<AdresseDto> ccListe;
    std::vector<AnhangDto> anhaenge;

    friend bool operator==(const MailDto&, const MailDto&) = default;
    static constexpr auto json_fields() {
        using T = MailDto;
        return json::record("MailDto", json::flatten(&T::zeile), json::field("body", &T::body),
                            json::field("html", &T::html), json::field("anListe", &T::anListe),
                            json::field("ccListe", &T::ccListe),
                            json::field("anhaenge", &T::anhaenge));
    }
};

// A page of a folder or an account: the rows and the count of the whole filter.
struct MailSeiteDto {
    std::vector<MailZeileDto> messages;
    std::uint64_t total = 0;

    friend bool operator==(const MailSeiteDto&, const MailSeiteDto&) = default;
    static constexpr auto json_fields() {
        using T = MailSeiteDto;
        return json::record("MailSeiteDto", json::field("messages", &T::messages),
                            json::field("total", &T::total));
    }
};

// One hit of the mail search.
struct SuchtrefferDto {
    std::string id;
    std::string konto;
    std::string ordner;
    std::string ordnerName;
    std::string subject;
    std::string fromLabel;
    std::int64_t receivedAt = 0;
    bool gelesen = false;
    std::string ausschnitt;  // empty for a hit by meaning
    std::string quelle;      // "volltext" or "bedeutung"
    bool hatAnhang = false;
    std::optional<AnlassDto> anlass;

    friend bool operator==(const SuchtrefferDto&, const SuchtrefferDto&) = default;
    static constexpr auto json_fields() {
        using T = SuchtrefferDto;
        return json::record(
            "SuchtrefferDto", json::field("id", &T::id), json::field("konto", &T::konto),
            json::field("ordner", &T::ordner), json::field("ordnerName", &T::ordnerName),
            json::field("subject", &T::subject), json::field("fromLabel", &T::fromLabel),
            json::field("receivedAt", &T::receivedAt), json::field("gelesen", &T::gelesen),
            json::field("ausschnitt", &T::ausschnitt), json::field("quelle", &T::quelle),
            json::field("hatAnhang", &T::hatAnhang), json::field("anlass", &T::anlass));
    }
};

// The result of the mail search.
struct SuchergebnisDto {
    std::vector<SuchtrefferDto> treffer;
    std::uint64_t gesamt = 0;
    // "unverfuegbar", "besetzt", "fehler", "beigetragen" or "nichts"
    std::string bedeutung = "unverfuegbar";
    std::string klage;
    std::uint64_t aufbauOffen = 0;
    std::string bereich;  // "ordner", "postfach" or "alles"

    friend bool operator==(const SuchergebnisDto&, const SuchergebnisDto&) = default;
    static constexpr auto json_fields() {
        using T = SuchergebnisDto;
        return json::record(
            "SuchergebnisDto", json::field("treffer", &T::treffer),
            json::field("gesamt", &T::gesamt), json::field("bedeutung", &T::bedeutung),
            json::field("klage", &T::klage), json::field("aufbauOffen", &T::aufbauOffen),
            json::field("bereich", &T::bereich));
    }
};

// One attachment of a forward being prepared.
struct WeiterleitungAnhangDto {
    std::string anhang;
    std::string name;
    std::uint64_t groesse = 0;
    std::string art;
    std::string zustand;  // "offen", "holt", "bereit", "fehler" or "verworfen"
    std::string klage;

    friend bool operator==(const WeiterleitungAnhangDto&, const WeiterleitungAnhangDto&) = default;
    static constexpr auto json_fields() {
        using T = WeiterleitungAnhangDto;
        return json::record("WeiterleitungAnhangDto", json::field("anhang", &T::anhang),
                            json::field("name", &T::name), json::field("groesse", &T::groesse),
                            json::field("art", &T::art), json::field("zustand", &T::zustand),
                            json::field("klage", &T::klage));
    }
};

// The attachments handed over to a compose window for a forward.
struct WeiterleitungStandDto {
    std::string marke;
    std::vector<WeiterleitungAnhangDto> anhaenge;
    bool laeuft = false;
    bool sendbar = false;
    std::string klage;

    friend bool operator==(const WeiterleitungStandDto&, const WeiterleitungStandDto&) = default;
    static constexpr auto json_fields() {
        using T = WeiterleitungStandDto;
        return json::record("WeiterleitungStandDto", json::field("marke", &T::marke),
                            json::field("anhaenge", &T::anhaenge),
                            json::field("laeuft", &T::laeuft), json::field("sendbar", &T::sendbar),
                            json::field("klage", &T::klage));
    }
};

// The state of a forward's attachments: still gathering while the message's
// attachment list is missing or an attachment is "offen" or "holt"; sendable
// when nothing is gathered any more and none failed ("verworfen" is no failure).
[[nodiscard]] WeiterleitungStandDto weiterleitung_stand_bauen(
    std::string marke, std::vector<WeiterleitungAnhangDto> anhaenge, bool liste_fehlt);

// One message found by the answer lookup.
struct AntwortFundDto {
    std::string id;
    std::string folder;
    std::string folderName;
    std::string subject;
    std::string an;
    std::int64_t receivedAt = 0;
    std::string woher;  // "gesendet", or "eigen" for the user's own mail elsewhere

    friend bool operator==(const AntwortFundDto&, const AntwortFundDto&) = default;
    static constexpr auto json_fields() {
        using T = AntwortFundDto;
        return json::record(
            "AntwortFundDto", json::field("id", &T::id), json::field("folder", &T::folder),
            json::field("folderName", &T::folderName), json::field("subject", &T::subject),
            json::field("an", &T::an), json::field("receivedAt", &T::receivedAt),
            json::field("woher", &T::woher));
    }
};

// The result of the answer lookup.
struct AntwortSucheDto {
    std::vector<AntwortFundDto> treffer;
    std::string hinweis;

    friend bool operator==(const AntwortSucheDto&, const AntwortSucheDto&) = default;
    static constexpr auto json_fields() {
        using T = AntwortSucheDto;
        return json::record("AntwortSucheDto", json::field("treffer", &T::treffer),
                            json::field("hinweis", &T::hinweis));
    }
};

// A mailbox with its desktop-notification switch.
struct MeldungPostfachDto {
    std::string adresse;
    std::string name;
    bool an = false;

    friend bool operator==(const MeldungPostfachDto&, const MeldungPostfachDto&) = default;
    static constexpr auto json_fields() {
        using T = MeldungPostfachDto;
        return json::record("MeldungPostfachDto", json::field("adresse", &T::adresse),
                            json::field("name", &T::name), json::field("an", &T::an));
    }
};

// One pending outbox order: the sync engine's listing record, whose keys are
// those of the outbox view.
using PostausgangDto = sync::OutboxEintrag;

// Whether a queued outbox order has been carried out; an unknown token gives
// false, false and "".
struct AuftragStandDto {
    bool vorhanden = false;
    bool erledigt = false;
    std::string kennung;

    friend bool operator==(const AuftragStandDto&, const AuftragStandDto&) = default;
    static constexpr auto json_fields() {
        using T = AuftragStandDto;
        return json::record("AuftragStandDto", json::field("vorhanden", &T::vorhanden),
                            json::field("erledigt", &T::erledigt),
                            json::field("kennung", &T::kennung));
    }
};

// A mail category with its colour.
struct KategorieFarbeDto {
    std::string name;
    std::string farbe;
    bool gewaehlt = false;

    friend bool operator==(const KategorieFarbeDto&, const KategorieFarbeDto&) = default;
    static constexpr auto json_fields() {
        using T = KategorieFarbeDto;
        return core::json::record("KategorieFarbeDto", core::json::field("name", &T::name),
                                  core::json::field("farbe", &T::farbe),
                                  core::json::field("gewaehlt", &T::gewaehlt));
    }
};

// The note that a draft was made from a message; also read back.
struct EntwurfVermerkDto {
    std::string betreff;
    std::string text;
    std::int64_t wannMs = 0;

    friend bool operator==(const EntwurfVermerkDto&, const EntwurfVermerkDto&) = default;
    static constexpr auto json_fields() {
        using T = EntwurfVermerkDto;
        return json::record("EntwurfVermerkDto", json::field("betreff", &T::betreff),
                            json::field("text", &T::text), json::field("wannMs", &T::wannMs));
    }
};

// The assistant's assessment of one message; stored as this object and read
// back, where the last two keys may be missing.
struct AssistDto {
    std::string priority;
    std::vector<std::string> bullets;
    bool needsReply = false;
    std::string model;
    std::optional<std::string> uebergangen;
    bool ausAblage = false;

    friend bool operator==(const AssistDto&, const AssistDto&) = default;
    static constexpr auto json_fields() {
        using T = AssistDto;
        return json::record(
            "AssistDto", json::field("priority", &T::priority), json::field("bullets", &T::bullets),
            json::field("needsReply", &T::needsReply), json::field("model", &T::model),
            json::field("uebergangen", &T::uebergangen, json::defaulted),
            json::field("ausAblage", &T::ausAblage, json::defaulted));
    }
};

// A mail message shown in the file viewer (for example an attached message).
struct Email {
    std::string subject;
    std::string sender;
    std::string to;
    std::string cc;
    std::optional<std::string> date;
    std::string body;
    std::vector<std::string> attachments;
    bool truncated = false;

    friend bool operator==(const Email&, const Email&) = default;
    static constexpr auto json_fields() {
        using T = Email;
        return json::record(
            "Email", json::field("subject", &T::subject), json::field("sender", &T::sender),
            json::field("to", &T::to), json::field("cc", &T::cc), json::field("date", &T::date),
            json::field("body", &T::body), json::field("attachments", &T::attachments),
            json::field("truncated", &T::truncated));
    }
};

}  // namespace kelvo::app
