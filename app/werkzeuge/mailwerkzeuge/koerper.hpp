/*
 * Declares the mail tools and the argument records they have in common. A tool takes the raw JSON
 * arguments, reads them into a small record such as Postfach, and answers with JSON or with a
 * message saying why it failed. The first group works on the whole Kern, the second only on the
 * store, so the signature shows what a tool can reach. Tools that take a time get it from the
 * caller in milliseconds.
 */
#pragma once

// The tool families behind the two entries and the small argument readers they share.
// Internal to mailwerkzeuge/.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "app/werkzeugruf/argumente.hpp"

namespace kelvo::app::werkzeugruf {

using Mailwerkzeugantwort = Werkzeugergebnis<nlohmann::json>;

// The mailbox a tool works on.
struct Postfach {
    // Required, so a tool that reads this record fails on a missing account before it asks the
    // store about it.
    std::string konto;
    // Read from arguments that may carry more than the account: einstellungen_setzen_werkzeug
    // passes its whole input on to the reader, so a stricter record would break its answer.
    static constexpr auto json_fields() {
        return core::json::record("Postfach",
                                  core::json::field("konto", &Postfach::konto, pflichtfeld))
            .lenient();
    }
};

// One folder of a mailbox.
struct Postfachordner {
    // Both parts are required, since a folder is named only together with its mailbox.
    std::string konto;
    std::string folder;
    static constexpr auto json_fields() {
        using A = Postfachordner;
        // The names given here are the JSON keys the caller must send; changing one changes the
        // tool's interface, not just this record.
        return core::json::record("Postfachordner",
                                  core::json::field("konto", &A::konto, pflichtfeld),
                                  core::json::field("folder", &A::folder, pflichtfeld))
            .lenient();
    }
};

// One message by its id; the account as written.
struct Nachrichtkennung {
    std::string id;
    // Optional, unlike in Postfach: a missing account does not fail the read, so a tool using this
    // record has to handle the empty case itself.
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        using A = Nachrichtkennung;
        return core::json::record("Nachrichtkennung", core::json::field("id", &A::id, pflichtfeld),
                                  core::json::field("konto", &A::konto))
            .lenient();
    }
};

// Folder tools, rules, out-of-office, sync, reload and flush (provider first).
[[nodiscard]] Mailwerkzeugantwort ordnerwerkzeug(Kern& kern, std::string_view aktion,
                                                 const nlohmann::json& a);
// The functions of this group take Kern by reference and not const, so they may change its state.
[[nodiscard]] Mailwerkzeugantwort ordner_leeren_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort ordner_auffrischen_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort regeln_auflisten_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort regel_anlegen_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort regel_loeschen_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort abwesenheit_lesen_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort abwesenheit_setzen_werkzeug(Kern& kern, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort zubehoer_abgleich_werkzeug(Kern& kern, const nlohmann::json& a,
                                                             std::int64_t jetzt_ms);
[[nodiscard]] Mailwerkzeugantwort ordner_abgleich_werkzeug(Kern& kern, const nlohmann::json& a,
                                                           std::int64_t jetzt_ms);
[[nodiscard]] Mailwerkzeugantwort nachricht_auffrischen_werkzeug(Kern& kern,
                                                                 const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort postausgang_abarbeiten_werkzeug(Kern& kern,
                                                                  const nlohmann::json& a,
                                                                  std::int64_t jetzt_ms);

// Administration tools (local store only).
[[nodiscard]] Mailwerkzeugantwort mailseite_werkzeug(store::Store& s, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort postausgang_auflisten_werkzeug(store::Store& s,
                                                                 const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort ausgangsauftrag_werkzeug(store::Store& s, const nlohmann::json& a,
                                                           bool erneut);
[[nodiscard]] Mailwerkzeugantwort entwurf_verwerfen_werkzeug(store::Store& s,
                                                             const nlohmann::json& a,
                                                             std::int64_t jetzt_ms);
[[nodiscard]] Mailwerkzeugantwort antwortstatus_werkzeug(store::Store& s, const nlohmann::json& a,
                                                         std::int64_t jetzt_ms);
// Answers with aiScope, effectiveAiScope, notifications and globalNotifications; aiScope is null
// when the account has no scope of its own.
[[nodiscard]] Mailwerkzeugantwort einstellungen_lesen_werkzeug(store::Store& s,
                                                               const nlohmann::json& a);
// Needs the account even when only globalNotifications is given, because the account is checked
// first. The answer has the same form as that of the reading tool.
[[nodiscard]] Mailwerkzeugantwort einstellungen_setzen_werkzeug(store::Store& s,
                                                                const nlohmann::json& a,
                                                                std::int64_t jetzt_ms);
// Lists the signatures of the whole store, but picks newDefault and replyDefault for the given
// account, so konto is required here too.
[[nodiscard]] Mailwerkzeugantwort signaturen_auflisten_werkzeug(store::Store& s,
                                                                const nlohmann::json& a);
// Takes the list under "signatures" and needs no account.
[[nodiscard]] Mailwerkzeugantwort signaturen_speichern_werkzeug(store::Store& s,
                                                                const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort mailordner_reihenfolge_werkzeug(store::Store& s,
                                                                  const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort favoriten_reihenfolge_werkzeug(store::Store& s,
                                                                 const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort ordner_favorit_werkzeug(store::Store& s, const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort pimordner_reihenfolge_werkzeug(store::Store& s,
                                                                 const nlohmann::json& a);
// Takes no arguments, as the category colours belong to the store and not to one mailbox. The
// answer is a list under "categories".
[[nodiscard]] Mailwerkzeugantwort kategoriefarben_auflisten_werkzeug(store::Store& s);
// Reads the same arguments twice, first for the colour and then for the name, and writes only when
// both are valid.
[[nodiscard]] Mailwerkzeugantwort kategoriefarbe_setzen_werkzeug(store::Store& s,
                                                                 const nlohmann::json& a);
// Reads only the name; a colour sent along plays no part.
[[nodiscard]] Mailwerkzeugantwort kategoriefarbe_entfernen_werkzeug(store::Store& s,
                                                                    const nlohmann::json& a);
// Answers with an object and not a list: under "colors", each calendar is the key to its colour.
[[nodiscard]] Mailwerkzeugantwort kalenderfarben_auflisten_werkzeug(store::Store& s);
// The colour is optional and is passed on to the store even when absent, so leaving it out still
// reaches the write.
[[nodiscard]] Mailwerkzeugantwort kalenderfarbe_setzen_werkzeug(store::Store& s,
                                                                const nlohmann::json& a);
[[nodiscard]] Mailwerkzeugantwort absenderprofil_lesen_werkzeug(store::Store& s);
// Merges the given details into the stored ones. One unknown key refuses the whole call, so of two
// details with one misspelt neither is stored.
[[nodiscard]] Mailwerkzeugantwort absenderprofil_setzen_werkzeug(store::Store& s,
                                                                 const nlohmann::json& a);

}  // namespace kelvo::app::werkzeugruf
