#pragma once

// The rules and memories the user keeps (`wissen`) and the circles of the memory topics
// conversations belong to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The entry goes, whichever conversation's circle it belongs to; false when there was none.
[[nodiscard]] Ergebnis<bool> wissen_loeschen(MitarbeiterDb& db, std::int64_t id);
// The entry's text and source change; false when there is none.
[[nodiscard]] Ergebnis<bool> wissen_aendern(MitarbeiterDb& db, std::int64_t id,
                                            std::string_view text, std::string_view quelle,
                                            std::int64_t zeit);

// A rule of the circle that a chat job of a conversation in the same circle stored with the
// rule tool `werkzeug`: the rule's text as it stands now, that job and the user's text of it.
struct GemerkteRegel {
    std::string text;
    std::int64_t arbeit, gespraech;
    std::string auftrag;
};
[[nodiscard]] Ergebnis<std::vector<GemerkteRegel>> gemerkte_regeln_laden(store::Verbindung& v,
                                                                         std::int64_t kreis,
                                                                         std::string_view werkzeug);
// The rule tool's name as the jobs of a database from before stored their calls; its card keeps
// the same name.
inline constexpr std::string_view kRegelwerkzeugGespeichert = "auftrag.merken";
// The column `wissen.arbeit`, the chat job that stored the entry, so that an edited rule keeps
// its job; on a database from before it, each rule gets the newest chat job of its circle whose
// text it is and whose call of the rule tool `werkzeug` stored it.
[[nodiscard]] Ergebnis<void> wissen_arbeit_ergaenzen(store::Verbindung& v,
                                                     std::string_view werkzeug);
// The user's chat jobs that stored entries, by entry id.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>> wissen_chatauftraege(
    store::Verbindung& v);
// The origin line of an entry as the memory page shows it: the user's chat job that stored it,
// with the first outside text its source names beside it ("Von dir im Chat gemerkt (Auftrag
// 4)"); its stored source where no chat job stored it.
[[nodiscard]] std::string wissen_herkunft(std::optional<std::int64_t> chatauftrag,
                                          std::string_view quelle);
// Whether the conversation belongs to a memory topic of the circle.
[[nodiscard]] Ergebnis<bool> gespraech_im_kreis(store::Verbindung& v, std::int64_t gespraech,
                                                std::string_view kreis);
// Per memory topic of the circle, by topic, its first conversation still there.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> kreis_erste_gespraeche(store::Verbindung& v,
                                                                         std::int64_t kreis);
// The local profile that owns the memory; none before the memory's schema step.
[[nodiscard]] Ergebnis<std::optional<std::string>> gedaechtnis_eigentuemer_lesen(
    store::Verbindung& v);

}  // namespace kelvo::mitarbeiter
