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
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

// A mail as a card names it: "Mail „<subject>“ von <sender>".
[[nodiscard]] std::string mailquelle_benennen(std::string_view betreff, std::string_view absender);

// A tool as the user reads it where a source names its result: its card's title, a connection's
// tool with its connection; never the code name of a card.
[[nodiscard]] std::string werkzeug_benennen(std::string_view name);

// A source as the user reads it: one stored before tools were named by their titles ("(mail.lesen
// · Auftrag 3)", "Werkzeugergebnis von kalender.termine · Auftrag 3") reads as a new one does; the
// rest stays as stored.
[[nodiscard]] std::string quelle_lesbar(std::string_view text);

// Byte for byte one of the names.
[[nodiscard]] bool einer_von(std::string_view name, std::initializer_list<std::string_view> namen);

// A dialog entry's `ergebnis` as JSON: a text is parsed (no JSON: none), any other value as it
// is, a missing key none.
[[nodiscard]] std::optional<nlohmann::json> dialogergebnis_lesen(const nlohmann::json& eintrag);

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

// The one rule every road that changes the co-worker's own orders asks. Every text part of a job's
// model requests has an origin: the user's message is the user's; a tool result (own-orders
// answers aside), a selection and whatever the requests carried from the conversation, the
// memory, plans, topics, activities and documents (`fremdquellen`) are outside text, and so is
// everything the model wrote after it. Every job but a chat job saw outside text.
[[nodiscard]] bool fremdtext_gesehen(std::string_view art, const nlohmann::json& inhalt);
// A call of a tool that changes the co-worker's own orders (its card's `eigene_vorgaben`), or a
// chat job's new topic, waits for approval whenever the job saw outside text: no
// word of the user's message washes it, as a quote, a question and a negation hold the same
// words.
[[nodiscard]] bool vorgabe_braucht_freigabe(std::string_view name, const nlohmann::json& argumente,
                                            std::string_view art, const nlohmann::json& inhalt);
// A mailbox's notifications and AI scope and the window's look are no own orders of Kel, yet a
// text from outside must not set them unseen: after outside text each waits for a card naming
// the source.
[[nodiscard]] bool einstellung_braucht_quelle(std::string_view name, std::string_view art,
                                              const nlohmann::json& inhalt);
// The outside texts the job saw, the first seen first: a mail by its subject and sender.
[[nodiscard]] std::vector<std::string> fremdquellen_nennen(std::string_view art,
                                                           std::int64_t arbeit,
                                                           const nlohmann::json& inhalt);
// Where such a call's text came from, as its stored source: "Nutzerauftrag: …" only for a job
// that saw no outside text, else the outside texts (`fremdquellen_nennen`), or the job's kind.
[[nodiscard]] std::string vorgabe_quelle(std::string_view art, std::int64_t arbeit,
                                         const nlohmann::json& inhalt);

// A writing mail, calendar, contact, task or note call without a usable
// `konto` gets the given account.
void hauptkonto_einsetzen(const Werkzeugregister& r, std::string_view name,
                          nlohmann::json& argumente, const std::optional<std::string>& konto);

// Whether one of the records names a calendar tool that changes something.
[[nodiscard]] bool kalenderaenderung_enthalten(const Werkzeugregister& r,
                                               std::span<const nlohmann::json> eintraege);

}  // namespace kelvo::mitarbeiter
