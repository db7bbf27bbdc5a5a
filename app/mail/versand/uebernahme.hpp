#pragma once

// The hand-over of attachments to a compose window: a forwarded mail's
// attachments (fetched from the provider by a loader, one by one) or an
// edited document, kept in memory under an opaque token ("marke") until a
// mail is queued with them, the window gives them up, or they grow old.
// One lock that remembers poisoning guards the whole registry; it is held for
// one step at a time, never while the provider is asked.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/gesperrt.hpp"
#include "core/laufzeit.hpp"
#include "core/model.hpp"

namespace kelvo::app {

enum class UebernahmeZustand { offen, holt, bereit, fehler, verworfen };
[[nodiscard]] std::string_view uebernahme_zustand_text(UebernahmeZustand z);

struct UebernahmeAnhang {
    std::string anhang;  // provider id; "bearbeitung" for a document; "" for the list placeholder
    std::string name;
    std::string art;
    std::string inhalt;
    std::string fehler;
    std::uint64_t groesse = 0;
    UebernahmeZustand zustand = UebernahmeZustand::offen;
};

struct Uebernahme {
    std::string mail_id;  // "" for an editor hand-over
    std::vector<UebernahmeAnhang> anhaenge;
    std::optional<std::string> konto;  // none: the main account
    std::int64_t erstellt_ms = 0;
    bool liste_fehlt = false;
    // The loader's retry timer: dropping the hand-over stops the loader.
    std::shared_ptr<core::Zeitgeber> lader;
};

// The registry the runtime carries: the hand-overs by marke.
class UebernahmeVorrat final : public Uebernahmeregister,
                               public core::Gesperrt<std::map<std::string, Uebernahme>> {};
using UebernahmeVorratGriff = std::shared_ptr<UebernahmeVorrat>;

// The runtime's registry; it must have been given one.
[[nodiscard]] UebernahmeVorratGriff uebernahmevorrat(const Betrieb& b);

// Hand-overs kept at most; hand-overs older than this are dropped.
inline constexpr std::size_t uebernahmen_max = 16;
inline constexpr std::int64_t uebernahme_hoechstalter_ms = 43'200'000;

// Drops the hand-overs of age 12 h or more (a creation time in the future
// counts as young), then the oldest while more than 15 remain. The dropped
// entries are returned so that their timers stop outside the lock.
std::vector<Uebernahme> weiterleitungen_ausduennen(std::map<std::string, Uebernahme>& vorrat,
                                                   std::int64_t jetzt_ms);

// A new hand-over of a stored mail's attachments, all "offen"; its marke.
[[nodiscard]] AppResult<std::string> weiterleitung_anlegen(
    UebernahmeVorrat& vorrat, std::optional<std::string> konto, std::string mail_id,
    const std::vector<core::Attachment>& anhaenge, bool liste_fehlt, std::int64_t jetzt_ms);
// The office editor's hand-over: one document, ready.
[[nodiscard]] AppResult<std::string> bearbeitung_hinterlegen(UebernahmeVorrat& vorrat,
                                                             std::string name, std::string art,
                                                             std::string inhalt,
                                                             std::int64_t jetzt_ms);

[[nodiscard]] AppResult<WeiterleitungStandDto> weiterleitung_holen(UebernahmeVorrat& vorrat,
                                                                   std::string_view marke);
// Removes the hand-over (and stops its loader); unknown or poisoned: nothing.
void weiterleitung_entfernen(UebernahmeVorrat& vorrat, std::string_view marke);
// Failed attachments back to "offen", a failed list lookup dropped; how many.
[[nodiscard]] AppResult<std::size_t> weiterleitung_erneut_versuchen(UebernahmeVorrat& vorrat,
                                                                    std::string_view marke);
[[nodiscard]] AppResult<void> weiterleitung_anhang_verwerfen(UebernahmeVorrat& vorrat,
                                                             std::string_view marke,
                                                             std::string_view anhang);
// The ready attachments in list order, for the mail that takes them; refused
// while anything is still looked up or fetched, or failed.
[[nodiscard]] AppResult<std::vector<MimeAnhang>> weiterleitung_anhaenge_nehmen(
    UebernahmeVorrat& vorrat, std::string_view marke);

// The loader's steps.
struct UebernahmeAuftrag {
    std::string mail_id;
    std::optional<std::string> konto;
    bool liste_fehlt = false;
};
[[nodiscard]] AppResult<UebernahmeAuftrag> weiterleitung_auftrag_lesen(UebernahmeVorrat& vorrat,
                                                                       std::string_view marke);
[[nodiscard]] AppResult<void> weiterleitung_liste_setzen(
    UebernahmeVorrat& vorrat, std::string_view marke,
    const std::vector<core::Attachment>& anhaenge);
[[nodiscard]] AppResult<void> weiterleitung_liste_fehlgeschlagen(UebernahmeVorrat& vorrat,
                                                                 std::string_view marke,
                                                                 std::string fehler);
// The first "offen" attachment becomes "holt": its id and file name.
[[nodiscard]] AppResult<std::optional<std::pair<std::string, std::string>>>
weiterleitung_naechster_anhang(UebernahmeVorrat& vorrat, std::string_view marke);
[[nodiscard]] AppResult<void> weiterleitung_anhang_bereit(UebernahmeVorrat& vorrat,
                                                          std::string_view marke,
                                                          std::string_view anhang,
                                                          std::string_view art, std::string inhalt);
[[nodiscard]] AppResult<void> weiterleitung_anhang_fehler(UebernahmeVorrat& vorrat,
                                                          std::string_view marke,
                                                          std::string_view anhang,
                                                          std::string fehler);
// Keeps the loader's timer with the hand-over (a previous one stops); false
// when the hand-over is gone.
[[nodiscard]] bool weiterleitung_lader_setzen(UebernahmeVorrat& vorrat, std::string_view marke,
                                              std::shared_ptr<core::Zeitgeber> lader);
// Drops the loader's timer when it is still this one; the caller is its own
// call, so dropping it waits for nothing.
void weiterleitung_lader_loesen(UebernahmeVorrat& vorrat, std::string_view marke,
                                const core::Zeitgeber* lader);

}  // namespace kelvo::app
