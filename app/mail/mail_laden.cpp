/*
 * Turns stored mails into `MailDto` values for display, with paragraphs, recipients, attachments
 * and the list row. `gespeicherte_mail_laden` does the assembly, and both the single loads and the
 * thread load go through it. A missing mail is an empty optional for a single load but a
 * `not_found` error as the starting point of a thread; store errors are passed up.
 */
#include "app/mail/mail_laden.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mailzeile.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::app {

namespace {

// Parameters after the semicolon are cut off and case is ignored, so "Message/RFC822; name=x"
// matches. Without a semicolon `find` gives `npos`, and `substr` takes the whole text.
bool ist_nachricht(std::string_view art) {
    const auto semikolon = art.find(';');
    const auto typ = core::utf8::trimmen(art.substr(0, semikolon));
    return platform::gleich_ohne_ascii_gross(typ, "message/rfc822");
}

// Looks at the last path part alone, so "x.d/brief" has no extension. The search starts at index
// 1, which makes ".eml" a name without one; ".." needs its own check because its second dot would
// count.
bool hat_endung(std::string_view name) {
    const auto trenner = name.find_last_of("/\\");
    const auto basis = trenner == std::string_view::npos ? name : name.substr(trenner + 1);
    if (basis == "..") return false;
    return basis.size() > 1 && basis.find('.', 1) != std::string_view::npos;
}

}  // namespace

std::vector<AnhangDto> anhang_ansichten_bauen(const std::vector<core::Attachment>& anhaenge) {
    std::vector<AnhangDto> aus;
    aus.reserve(anhaenge.size());
    for (const auto& a : anhaenge) {
        std::string name = a.filename;
        // An attached mail without an extension gets ".eml": an empty name becomes
        // "Nachricht.eml", "Angebot" becomes "Angebot.eml", and "brief.txt" stays as it is.
        if (ist_nachricht(a.mime_type) && !hat_endung(name))
            name = (name.empty() ? std::string("Nachricht") : name) + ".eml";
        aus.push_back(AnhangDto{a.id, std::move(name), a.size, a.mime_type});
    }
    return aus;
}

std::vector<std::string> absaetze_bilden(std::string_view roh) {
    std::string text;
    text.reserve(roh.size());
    for (std::size_t i = 0; i < roh.size(); ++i) {
        if (roh[i] != '\r') {
            text.push_back(roh[i]);
            continue;
        }
        text.push_back('\n');
        // Skips the line feed of a CRLF pair. Otherwise one line break would become two and split
        // a paragraph.
        if (i + 1 < roh.size() && roh[i + 1] == '\n') ++i;
    }
    std::vector<std::string> absaetze;
    // Blank text gives no paragraphs at all instead of one empty paragraph.
    if (core::utf8::ist_leer(text)) return absaetze;
    std::size_t anfang = 0;
    for (;;) {
        const auto ende = text.find("\n\n", anfang);
        if (ende == std::string::npos) {
            absaetze.push_back(text.substr(anfang));
            return absaetze;
        }
        absaetze.push_back(text.substr(anfang, ende - anfang));
        // Skips exactly two line feeds, so longer gaps leave traces: "a\n\n\nb" gives "a" and
        // "\nb", and four line feeds give an empty paragraph in between.
        anfang = ende + 2;
    }
}

AppResult<std::optional<MailDto>> gespeicherte_mail_laden(store::Store& store,
                                                          std::string_view konto,
                                                          std::string_view id) {
    auto gelesen = store::store_get_message(store, konto, id);
    if (!gelesen) return std::unexpected(AppError::store(std::move(gelesen.error())));
    if (!*gelesen) return std::optional<MailDto>{};
    store::GespeicherteMail mail = std::move(**gelesen);

    auto empfaenger = store::store_get_message_recipients(store, konto, id);
    if (!empfaenger) return std::unexpected(AppError::store(std::move(empfaenger.error())));

    MailDto dto;
    dto.body = absaetze_bilden(mail.body_text.value_or(std::string()));
    dto.html = mail.body_html;
    // Only a mail without sender can be one kept as raw text.
    if (mail.from_email.empty()) {
        auto unlesbar = store::store_message_unlesbar(store, konto, id);
        if (!unlesbar) return std::unexpected(AppError::store(std::move(unlesbar.error())));
        if (*unlesbar) {
            // The hint goes in front of the raw text, which stays as the following paragraphs; the
            // HTML is dropped so that the body alone represents the mail.
            dto.body.insert(dto.body.begin(), std::string(unlesbar_hinweis));
            dto.html.reset();
        }
    }
    dto.anListe = std::move(empfaenger->first);
    dto.ccListe = std::move(empfaenger->second);
    dto.anhaenge = anhang_ansichten_bauen(mail.anhaenge);
    // Has to be the last use of `mail`, because it is moved from here; the body, HTML and
    // attachments are taken out before.
    dto.zeile = mailzeile_bauen(std::move(mail));
    return std::optional<MailDto>{std::move(dto)};
}

AppResult<std::optional<MailDto>> mail_laden(store::Store& store, std::string_view konto,
                                             std::string_view id) {
    return gespeicherte_mail_laden(store, konto, id);
}

AppResult<std::optional<MailDto>> mail_laden_hauptkonto(store::Store& store, std::string_view id) {
    auto konto = hauptkonto_oder_leer(store);
    if (!konto) return std::unexpected(std::move(konto.error()));
    return gespeicherte_mail_laden(store, *konto, id);
}

AppResult<std::vector<MailDto>> nachrichtenverlauf_laden(store::Store& store,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id,
                                                         std::uint32_t grenze) {
    auto k = konto_oder_hauptkonto(store, konto);
    if (!k) return std::unexpected(std::move(k.error()));
    auto nachricht = store::store_get_message(store, *k, id);
    if (!nachricht) return std::unexpected(AppError::store(std::move(nachricht.error())));
    if (!*nachricht) return std::unexpected(AppError::not_found(std::string(id)));
    // A limit of 0 becomes 1 and 500 becomes 100.
    const std::uint32_t n = std::clamp<std::uint32_t>(grenze, 1, 100);
    auto faden = store::store_list_thread_messages(store, *k, (*nachricht)->thread, n);
    if (!faden) return std::unexpected(AppError::store(std::move(faden.error())));
    std::vector<MailDto> aus;
    aus.reserve(faden->size());
    for (const auto& zeile : *faden) {
        auto m = gespeicherte_mail_laden(store, *k, zeile.id);
        if (!m) return std::unexpected(std::move(m.error()));
        // A thread entry that has no stored mail when it is loaded is left out, so the result can
        // be shorter than the thread list. The store's order is kept, and one failed load fails
        // the whole call.
        if (*m) aus.push_back(std::move(**m));
    }
    return aus;
}

}  // namespace kelvo::app
