#pragma once

// The evaluation of a stored PDF through OpenDataLoader: submitted at most once (the claim in
// the database comes before the upload, and only a confirmed job id moves the document on),
// asked about at a spacing of 5,000 ms taken from the stored check time, and once done its
// Markdown and JSON stored and its first text window answered. It never waits or loops: while
// the job runs it answers when to ask again. A job stays bound to the address and key that
// submitted it.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "mitarbeiter/dienste/dataloader.hpp"
#include "store/sqlite.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kAuswertungAbstandMs = 5'000;
inline constexpr std::string_view kEinreichungUnklar =
    "Einreichungsstand unklar oder Dokument nicht einreichbar. Beim Dienst prüfen; kein erneuter "
    "Upload.";
inline constexpr std::string_view kAuswertungLaeuft =
    "Auswertung läuft; mit Abstand erneut abholen.";

// The connection must be in autocommit mode: the claim is stored before the upload begins.
[[nodiscard]] Ergebnis<nlohmann::json> arbeitsdokument_auswerten(store::Verbindung& v,
                                                                 std::int64_t gespraech,
                                                                 std::int64_t dokument,
                                                                 const DataloaderVerbindung& d);

}  // namespace kelvo::mitarbeiter
