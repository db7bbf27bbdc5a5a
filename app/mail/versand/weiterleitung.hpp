#pragma once

// The forwarding hand-over as the commands and tools use it: a forwarded
// mail's attachments registered under a marke, fetched by a detached loader
// one by one (without the core), polled by the compose window and taken by
// the send or the draft (app/mail/versand/versandauftrag). The hand-overs themselves
// are app/mail/versand/uebernahme's.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/mail/sichten_mail.hpp"
#include "core/laufzeit.hpp"

namespace kelvo::app {

// Registers the stored mail's attachments (none listed while it is marked as
// having some: the list is looked up first) and starts the loader.
[[nodiscard]] AppResult<WeiterleitungStandDto> weiterleitung_vorbereiten(
    Betrieb& b, core::Laufzeit* laufzeit, std::optional<std::string> konto, std::string_view id);
[[nodiscard]] AppResult<WeiterleitungStandDto> weiterleitung_stand(Betrieb& b,
                                                                   std::string_view marke);
// Failed attachments and a failed list lookup tried again.
[[nodiscard]] AppResult<WeiterleitungStandDto> weiterleitung_erneut(Betrieb& b,
                                                                    core::Laufzeit* laufzeit,
                                                                    std::string_view marke);
[[nodiscard]] AppResult<WeiterleitungStandDto> weiterleitung_verwerfen(Betrieb& b,
                                                                       std::string_view marke,
                                                                       std::string_view anhang);
void weiterleitung_freigeben(Betrieb& b, std::string_view marke);

// The detached loader of a hand-over: a missing list looked up under the
// core, tried every 400 ms up to 5 minutes on a timer kept with the
// hand-over, then each attachment through `Betrieb::anhang_holen`. Without a
// runtime it runs on the caller's thread and only fetches the attachments.
void weiterleitung_lader_starten(Betrieb& b, core::Laufzeit* laufzeit, std::string marke);

}  // namespace kelvo::app
