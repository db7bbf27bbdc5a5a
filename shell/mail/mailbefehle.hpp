#pragma once

// The mail side's commands: folders and message pages, reading, the local
// mail changes with their outbox orders, and the outbox view. Lists and
// reading work on the local copy only; each change is written together with
// its outbox order and a detached flush carries it to the provider.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "app/mail/sichten_mail.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

namespace dispatch_detail {

// Attachments whose bytes the bridge decoded ahead (`versandargumente_lesen`):
// the bytes go into the records, the rest reads as the page sent it.
template <>
struct Parameter<std::optional<std::vector<app::AnhangEingang>>> {
    using P = std::optional<std::vector<app::AnhangEingang>>;
    static constexpr bool injiziert = false;
    static std::expected<P, std::string> lesen(const Kontext& k, std::string_view schluessel) {
        auto treffer = k.argumente.find(schluessel);
        if (treffer == k.argumente.end() || !treffer->is_array())
            return wert_lesen<P>(k, schluessel);
        std::vector<std::optional<std::string>> bytes(treffer->size());
        for (std::size_t i = 0; i < treffer->size(); ++i) {
            auto& anhang = (*treffer)[i];
            if (!anhang.is_object()) continue;
            auto daten = anhang.find("daten");
            if (daten == anhang.end() || !daten->is_binary()) continue;
            {
                const auto roh = std::move(daten->get_binary());
                bytes[i].emplace(roh.begin(), roh.end());
            }
            *daten = "";
        }
        auto liste = wert_lesen<P>(k, schluessel);
        if (liste && *liste) {
            for (std::size_t i = 0; i < bytes.size() && i < (*liste)->size(); ++i)
                if (bytes[i]) (**liste)[i].dekodiert = std::move(bytes[i]);
        }
        return liste;
    }
};

}  // namespace dispatch_detail

// Lists and reading.
[[nodiscard]] app::AppResult<std::vector<app::OrdnerDto>> folders(Zustand<AppState> state,
                                                                  std::optional<std::string> konto);
[[nodiscard]] app::AppResult<std::vector<app::MailZeileDto>> messages(
    Zustand<AppState> state, std::optional<std::string> konto, std::optional<std::string> folder);
// The page as `app::MailSeiteDto`'s JSON, read and sent in pieces of 1,000 rows: the reader is
// held for one piece at a time, and a page of 10,000 is never held whole.
[[nodiscard]] app::AppResult<platform::Stueckantwort> messages_page(
    Zustand<AppState> state, std::optional<std::string> account, std::optional<std::string> folder,
    std::uint32_t offset, std::uint32_t limit);
[[nodiscard]] app::AppResult<std::optional<app::MailDto>> message(Zustand<AppState> state, App app,
                                                                  std::string id,
                                                                  std::optional<std::string> konto);
[[nodiscard]] app::AppResult<app::AntwortSucheDto> antwort_suchen(Zustand<AppState> state,
                                                                  std::string id,
                                                                  std::optional<std::string> konto);

// The search palette: full-text hits of the local copy, then the hits by
// meaning when the core is free (tried once, never waited for).
[[nodiscard]] app::AppResult<std::vector<int>> suchjahre(Zustand<AppState> state,
                                                         std::string bereich,
                                                         std::optional<std::string> konto,
                                                         std::optional<std::string> ordner);
[[nodiscard]] app::AppResult<app::SuchergebnisDto> suche(
    Zustand<AppState> state, std::string query, std::string bereich,
    std::optional<std::string> konto, std::optional<std::string> ordner,
    std::optional<std::int64_t> vonMs, std::optional<std::int64_t> bisMs,
    std::optional<bool> nurAnhang, std::optional<bool> nurBetreff, std::optional<bool> nachDatum,
    std::optional<std::string> vonAdresse);

// Composing: the mail is queued under the reader and a detached flush sends
// it; a refused send leaves the mail in the outbox and a notice. A reply
// names the mail it answers (`antwortAuf` in `antwortKonto`).
[[nodiscard]] app::AppResult<void> senden(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme,
    std::optional<std::string> antwortAuf, std::optional<std::string> antwortKonto);
[[nodiscard]] app::AppResult<void> entwurf_speichern(
    Zustand<AppState> state, App app, std::vector<std::string> an,
    std::optional<std::vector<std::string>> cc, std::optional<std::vector<std::string>> bcc,
    std::string betreff, std::string html, std::optional<std::vector<app::AnhangEingang>> anhaenge,
    std::optional<std::string> konto, std::optional<std::string> uebernahme,
    std::optional<std::string> antwortAuf, std::optional<std::string> antwortKonto);
[[nodiscard]] app::AppResult<std::vector<core::Address>> adressen(Zustand<AppState> state);

// The forwarding hand-over.
[[nodiscard]] app::AppResult<app::WeiterleitungStandDto> weiterleitung_vorbereiten(
    Zustand<AppState> state, App app, std::string id, std::optional<std::string> konto);
[[nodiscard]] app::AppResult<app::WeiterleitungStandDto> weiterleitung_stand(
    Zustand<AppState> state, std::string marke);
[[nodiscard]] app::AppResult<app::WeiterleitungStandDto> weiterleitung_erneut(
    Zustand<AppState> state, App app, std::string marke);
[[nodiscard]] app::AppResult<app::WeiterleitungStandDto> weiterleitung_verwerfen(
    Zustand<AppState> state, std::string marke, std::string anhang);
void weiterleitung_freigeben(Zustand<AppState> state, std::string marke);

// Local changes.
[[nodiscard]] app::AppResult<void> gelesen(Zustand<AppState> state, App app, std::string id,
                                           std::optional<std::string> konto, bool gelesen);
[[nodiscard]] app::AppResult<void> markiert(Zustand<AppState> state, App app, std::string id,
                                            std::optional<std::string> konto, bool markiert);
[[nodiscard]] app::AppResult<void> beantwortet(Zustand<AppState> state, App app, std::string id,
                                               std::optional<std::string> konto, std::string art);
[[nodiscard]] app::AppResult<void> kategorien_setzen(Zustand<AppState> state, App app,
                                                     std::string id,
                                                     std::optional<std::string> konto,
                                                     std::vector<std::string> kategorien);
[[nodiscard]] app::AppResult<std::string> verschieben(Zustand<AppState> state, App app,
                                                      std::string id,
                                                      std::optional<std::string> konto,
                                                      std::string ziel);
[[nodiscard]] app::AppResult<std::string> loeschen(Zustand<AppState> state, App app, std::string id,
                                                   std::optional<std::string> konto);

// Category colours (local settings).
[[nodiscard]] app::AppResult<std::vector<app::KategorieFarbeDto>> kategorie_farben(
    Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> kategorie_farbe_setzen(Zustand<AppState> state, std::string name,
                                                          std::string farbe);
[[nodiscard]] app::AppResult<void> kategorie_vergessen(Zustand<AppState> state, std::string name);

// The outbox view.
[[nodiscard]] app::AppResult<std::vector<app::PostausgangDto>> postausgang(Zustand<AppState> state);
[[nodiscard]] app::AppResult<void> postausgang_erneut(Zustand<AppState> state, App app,
                                                      std::string marke);
[[nodiscard]] app::AppResult<void> postausgang_verwerfen(Zustand<AppState> state, std::string marke,
                                                         std::optional<bool> trotzdem);

// Folder actions, inbox rules and the out-of-office assistant (postfach.cpp);
// part of `mailbefehle_eintragen`.
void postfachbefehle_eintragen(Befehlstabelle& tabelle);
// The relay feedback on a stored mail (spamfilter.cpp).
void spamfilterbefehle_eintragen(Befehlstabelle& tabelle);

void mailbefehle_eintragen(Befehlstabelle& tabelle);

}  // namespace kelvo::shell
