#pragma once

// Kel's self-introduction in the co-worker's mail: the block above the user's
// signature, the recorded `Disclosure` of a prepared mail, the composition of
// block and signature into a body, and the account's setting with the name
// the block gives for the sender.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/komposition/kel_avatar.hpp"
#include "app/komposition/signatur_einfuegen.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "store/store.hpp"

namespace kelvo::app {

inline constexpr std::string_view kHinweisUnlesbar =
    "Der Kel-Hinweis ist nicht mehr lesbar. Bitte die Mail neu vorbereiten.";

// `_kelvoMailDisclosure` of the arguments: absent or null none.
[[nodiscard]] std::expected<std::optional<Disclosure>, std::string> hinweis_aus_argumenten_lesen(
    const nlohmann::json& argumente);

// How the mail addresses its reader, and so the greeting.
enum class Anrede { du, sie };
// "Sie" when the writer's own part of the body (above a quote or a forwarded
// part) opens formally or addresses the reader with "Sie"/"Ihnen".
[[nodiscard]] Anrede anrede_erkennen(std::string_view text);

// Whether the mail goes out when the user approves it, or is kept as a draft
// that nobody has sent yet: the greeting says only what is true of it.
enum class Hinweisfall { versand, entwurf };

// The block: avatar and greeting in a presentation table, marked
// `data-kel-mail-disclosure="1"`. A blank name greets for "dem Absender
// dieser Nachricht". The greeting claims no data centre: this co-worker
// runs on the endpoint the user set, not at Fenra. Fails only when Kel's
// picture cannot be drawn (`kel_avatar_png`) and `bild` embeds it. A draft's
// greeting says it was prepared and goes out only by hand instead of that it
// was sent.
[[nodiscard]] std::expected<std::string, std::string> hinweis_html_bauen(
    const Disclosure& hinweis, Anrede anrede = Anrede::du, Hinweisfall fall = Hinweisfall::versand,
    Kelbild bild = Kelbild::eingebettet);

// Earlier blocks outside quoted parts removed, then the block (when given)
// with the signature above the first quoted part, else where a signature
// goes. Fails only as `hinweis_html_bauen` does, never without a block.
[[nodiscard]] std::expected<MailKoerper, std::string> hinweis_und_signatur_einsetzen(
    std::string_view text, std::optional<std::string_view> html, const SignaturDto* signatur,
    const Disclosure* hinweis, Hinweisfall fall = Hinweisfall::versand,
    Kelbild bild = Kelbild::eingebettet);

// The co-worker's mail body: the model's HTML reduced to what a mail may
// carry (`mitarbeiter_html_bereinigen`), then block and signature.
[[nodiscard]] std::expected<MailKoerper, std::string> mitarbeitermail_koerper(
    std::string_view text, std::optional<std::string_view> html, const SignaturDto* signatur,
    const Disclosure* hinweis, Hinweisfall fall = Hinweisfall::versand,
    Kelbild bild = Kelbild::eingebettet);

struct HinweisEinstellung {
    bool enabled = true;
    std::string senderName;
    std::string html;

    friend bool operator==(const HinweisEinstellung&, const HinweisEinstellung&) = default;
    static constexpr auto json_fields() {
        using T = HinweisEinstellung;
        return core::json::record("HinweisEinstellung", core::json::field("enabled", &T::enabled),
                                  core::json::field("senderName", &T::senderName),
                                  core::json::field("html", &T::html));
    }
};

// The setting, the sender name for the account (given when not blank, else
// the main account: signature details, then the contact, then the account's
// display name, else the account itself) and the block for that name.
[[nodiscard]] AppResult<HinweisEinstellung> mitarbeiter_mail_aufbereiten(
    store::Store& store, std::optional<std::string_view> konto);
// The setting and the sender name alone, `html` empty: the block's picture is drawn once per
// run (a drawing library loaded and started), which a card or a send that only compares the
// name does not need.
[[nodiscard]] AppResult<HinweisEinstellung> mitarbeiter_mail_absender(
    store::Store& store, std::optional<std::string_view> konto);

}  // namespace kelvo::app
