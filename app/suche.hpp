#pragma once

// The mail search's two pieces in the application API: the view form of a
// full-text hit, and the whole search by meaning through the vector index.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "app/kern.hpp"
#include "app/sichten_mail.hpp"
#include "store/volltext.hpp"

namespace kelvo::app {

enum class Suchbereich { ordner, postfach, alles };

// Keys asked of the vector index in one pass at most.
inline constexpr std::size_t bedeutung_schluessel_max = 512;

[[nodiscard]] SuchtrefferDto volltexttreffer_bauen(store::MailTreffer treffer);

// The hits by meaning, nearest first, at most `limit`; none while a search by
// meaning is not possible (no vectors yet, or mail still waiting to be
// embedded); an empty list for a blank query. The query is embedded exactly
// as the stored mail is (`texte_einbetten`), so its vector has the index's
// width also when an embedding model is set.
[[nodiscard]] AppResult<std::optional<std::vector<SuchtrefferDto>>> suche_ausfuehren(
    Kern& kern, std::string_view anfrage, Suchbereich bereich, std::string_view konto,
    std::string_view ordner, std::uint32_t limit);

}  // namespace kelvo::app
