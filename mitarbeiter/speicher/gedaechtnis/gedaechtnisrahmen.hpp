#pragma once

// The frame of the memory page's commands: it borrows a kept mitarbeiter.db connection of
// the data directory, selects the conversation the page shows (refusing one that does not exist)
// and runs the command's body on that handle; a transaction the body left open is rolled back by
// closing the connection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <type_traits>
#include <utility>

#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/verbindungsvorrat.hpp"

namespace kelvo::mitarbeiter {

// The frame: `gespraech` none for the commands that name no conversation.
template <class F>
auto im_gedaechtnis(const std::filesystem::path& datenordner, std::optional<std::int64_t> gespraech,
                    F&& body) -> std::invoke_result_t<F, MitarbeiterDb&> {
    auto db = GelieheneDb::leihen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    if (gespraech)
        if (auto r = gespraech_vorhanden_pruefen(**db, *gespraech); !r)
            return std::unexpected(std::move(r.error()));
    return std::forward<F>(body)(**db);
}

}  // namespace kelvo::mitarbeiter
