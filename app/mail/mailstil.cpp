/*
 * Answers which address form applies to each recipient in a tool request. `mailstil_ermitteln`
 * checks the arguments, loads the reference mail at most once, and then calls `anrede_bestimmen`
 * for one recipient after another. That function asks the store first and runs the detection only
 * when no row exists and the caller handed in a text. The text is handed in only for the recipient
 * who wrote the reference mail, so one person's wording says nothing about the others.
 */
#include "app/mail/mailstil.hpp"

#include <nlohmann/json.hpp>

#include "agent/anrede.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mail_laden.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/mail/adressen.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kEmpfaengerUngueltig = "Empfängeradresse ist ungültig.";

// The stored text of a mail: its paragraphs joined by an empty line.
std::string mailtext(const MailDto& mail) {
    std::string text;
    for (std::size_t i = 0; i < mail.body.size(); ++i) {
        // The separator goes only between paragraphs: "a" and "b" give "a", an empty line, "b",
        // and a mail without paragraphs gives an empty text.
        if (i > 0) text += "\n\n";
        text += mail.body[i];
    }
    return text;
}

}  // namespace

// The address is looked up as passed; `anrede_bestimmen` normalises it before calling.
AppResult<std::optional<store::AnredeEintrag>> gespeicherte_anrede_lesen(
    store::Store& store, std::optional<std::string_view> konto, std::string_view adresse) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    auto eintrag = store::store_get_anrede(store, *account, adresse);
    if (!eintrag) return std::unexpected(AppError::store(std::move(eintrag.error())));
    return std::move(*eintrag);
}

AppResult<AnredeAngabe> anrede_bestimmen(store::Store& store, std::optional<std::string_view> konto,
                                         std::string_view empfaenger,
                                         std::optional<std::string_view> bezugstext) {
    auto adresse = store::adresse_normalisieren(empfaenger);
    if (!adresse) return std::unexpected(AppError::ungueltig(std::string(kEmpfaengerUngueltig)));
    auto eintrag = gespeicherte_anrede_lesen(store, konto, *adresse);
    if (!eintrag) return std::unexpected(std::move(eintrag.error()));

    // Starts as the complete "unknown" answer, which the branches below overwrite. The address is
    // moved out only now because the lookup above still reads it.
    AnredeAngabe a{std::move(*adresse), std::nullopt, "unknown", std::nullopt};
    if (*eintrag) {
        a.form = std::string(store::anrede_text((*eintrag)->anrede));
        a.source = (*eintrag)->herkunft == store::AnredeHerkunft::gesetzt ? "user" : "inferred";
        a.updatedAt = (*eintrag)->wann_ms;
        return a;
    }
    if (bezugstext) {
        // Only a certain detection is reported; an uncertain one is no answer.
        const auto erkannt = agent::anrede_erkennen(*bezugstext);
        if (erkannt.entscheidung == agent::Anredeentscheidung::sicher) {
            a.form = std::string(agent::anredeform_text(erkannt.form));
            a.source = "message";
        }
    }
    return a;
}

std::string bezugsmail_fehlt() { return "Die Bezugsmail ist in diesem Postfach nicht vorhanden."; }

std::expected<Mailstil, std::string> mailstil_ermitteln(store::Store& store,
                                                        const nlohmann::json& argumente) {
    // Gives null for a missing key and also when the arguments are no object. A key holding JSON
    // null gives a pointer to that null, so callers check the type themselves.
    const auto feld = [&](const char* name) -> const nlohmann::json* {
        if (!argumente.is_object()) return nullptr;
        const auto it = argumente.find(name);
        return it == argumente.end() ? nullptr : &*it;
    };
    const auto* konto = feld("konto");
    // The type is checked before `get_ref`, which throws on a value of another type; a blank text
    // counts as missing.
    if (!konto || !konto->is_string() || core::utf8::ist_leer(konto->get_ref<const std::string&>()))
        return std::unexpected("Postfach für die Anredeprüfung fehlt.");
    const std::string& account = konto->get_ref<const std::string&>();
    const auto* empfaenger = feld("recipients");
    if (!empfaenger || !empfaenger->is_array() || empfaenger->empty() || empfaenger->size() > 50)
        return std::unexpected("Eine bis 50 konkrete Empfängeradressen angeben.");

    std::optional<MailDto> bezug;
    if (const auto* id = feld("messageId"); id && !id->is_null()) {
        if (!id->is_string()) return std::unexpected("Die Nachrichtenkennung muss ein Text sein.");
        // Searched only in the requested account: an id that exists in another mailbox counts as
        // absent.
        auto mail = mail_laden(store, account, id->get_ref<const std::string&>());
        if (!mail) return std::unexpected(mail.error().text());
        if (!*mail) return std::unexpected(bezugsmail_fehlt());
        bezug = std::move(**mail);
    }
    // Has to outlive the loop, which passes views of it.
    const std::string bezugstext = bezug ? mailtext(*bezug) : std::string();

    Mailstil stil{account, {}};
    for (const auto& eintrag : *empfaenger) {
        if (!eintrag.is_string()) return std::unexpected(std::string(kEmpfaengerUngueltig));
        const auto& text = eintrag.get_ref<const std::string&>();
        // Normalised here only for the comparison with the writer; `anrede_bestimmen` gets the raw
        // text and normalises it again.
        const auto adresse = store::adresse_normalisieren(text);
        if (!adresse) return std::unexpected(std::string(kEmpfaengerUngueltig));
        const bool schrieb_bezug =
            bezug && platform::gleich_ohne_ascii_gross(*adresse, bezug->zeile.fromEmail);
        auto angabe = anrede_bestimmen(
            store, account, text,
            schrieb_bezug ? std::optional<std::string_view>(bezugstext) : std::nullopt);
        // One failing recipient discards the answers gathered so far; there is no partial result.
        if (!angabe) return std::unexpected(angabe.error().text());
        stil.recipientStyles.push_back(std::move(*angabe));
    }
    return stil;
}

}  // namespace kelvo::app
