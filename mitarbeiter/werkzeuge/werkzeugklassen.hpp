#pragma once

// What a tool is, by its name (and for some by the call's arguments): read
// only, in need of the user's approval, a connection's tool, a writing tool
// that takes the main account. Pure tests over the registry; a name no
// registered family holds is treated as unknown: not read only, and in need
// of approval.

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

// Byte for byte one of the names.
[[nodiscard]] bool einer_von(std::string_view name, std::initializer_list<std::string_view> namen);

// "anbindung.<connection>.<tool>", both parts 1 to 64 of a-z, 0-9 and _.
[[nodiscard]] bool ist_anbindung_werkzeugname(std::string_view name);
[[nodiscard]] bool ist_ablauf_werkzeug(std::string_view name);
[[nodiscard]] bool dokumente_werkzeug_ist_lesend(std::string_view name);

[[nodiscard]] bool eingebautes_werkzeug_ist_lesend(const Werkzeugregister& r,
                                                   std::string_view name);

// A connection's own configuration tells whether its tool only reads; none
// given (or no answer) counts as writing.
using Anbindungslesend = std::function<bool(std::string_view name)>;
[[nodiscard]] bool werkzeug_ist_lesend(const Werkzeugregister& r, std::string_view name,
                                       const Anbindungslesend& anbindung_werkzeug_ist_lesend = {});

[[nodiscard]] bool werkzeug_braucht_freigabe(const Werkzeugregister& r, std::string_view name,
                                             const nlohmann::json& argumente);

// Whether the job's model requests held text of outside origin: a tool result in
// its dialog (own-orders calls aside), a selection, or what the requests carried
// from the conversation and the memory (`fremdquellen`). Every job but a chat job did.
[[nodiscard]] bool fremdtext_gesehen(std::string_view art, const nlohmann::json& inhalt);
// Whether the call's new values stand in the user's own message of the job: each
// text and number among its arguments, at least one text, no switch.
[[nodiscard]] bool im_nutzerauftrag(const nlohmann::json& argumente, const nlohmann::json& inhalt);
// A call of a tool that changes the co-worker's own orders (its card's
// `eigene_vorgaben`), or a chat job's topic with a summary, waits for approval when
// the model had seen outside text and the values do not stand in the user's
// words: outside input must not change what the co-worker does.
[[nodiscard]] bool vorgabe_braucht_freigabe(std::string_view name, const nlohmann::json& argumente,
                                            std::string_view art, const nlohmann::json& inhalt);
// Where such a call's text came from, as its stored source: "Nutzerauftrag: …"
// with the user's words only when they carry it, else the outside texts the
// model had seen (the tool whose result preceded it first), or the job's kind.
[[nodiscard]] std::string vorgabe_quelle(std::string_view art, std::int64_t arbeit,
                                         const nlohmann::json& inhalt,
                                         const nlohmann::json& argumente);

// A writing mail, calendar, contact, task or note call without a usable
// `konto` gets the given account.
void hauptkonto_einsetzen(const Werkzeugregister& r, std::string_view name,
                          nlohmann::json& argumente, const std::optional<std::string>& konto);

// Whether one of the records names a calendar tool that changes something.
[[nodiscard]] bool kalenderaenderung_enthalten(const Werkzeugregister& r,
                                               std::span<const nlohmann::json> eintraege);

}  // namespace kelvo::mitarbeiter
