#pragma once

// The work documents of topic archives (`arbeitsdokumente`) with the sources created ones were
// drawn from (`dokument_quellen`): storing, the topic's list, the columns a reader, an
// evaluation or an export needs, the evaluation's progress. Transactions stay with the callers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The id of the conversation's document with this content hash; none without one.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> arbeitsdokument_mit_inhalt(
    store::Verbindung& v, std::int64_t gespraech, const std::string& sha);

// What a new document row holds; the bytes are read in place, not copied.
struct NeuesArbeitsdokument {
    std::int64_t gespraech = 0;
    std::string_view name, sha, bytes, quelle, text, status;
    std::int64_t zeit = 0;
};
// Answers the new id.
[[nodiscard]] Ergebnis<std::int64_t> arbeitsdokument_einfuegen(store::Verbindung& v,
                                                               const NeuesArbeitsdokument& d);

// The documents of the conversation's topic, newest first, without wiped ones, as records
// (id, name, sha256, groesse, status, auftrag, hinweis, zeit, quelle); the bytes are never
// loaded.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> arbeitsdokumente_des_themas(
    store::Verbindung& v, std::int64_t gespraech);
// Whether the document exists, is not wiped and was stored by a conversation of the topic.
[[nodiscard]] Ergebnis<bool> arbeitsdokument_im_themenbereich(store::Verbindung& v,
                                                              std::int64_t gespraech,
                                                              std::int64_t dokument);

// One row of the document: name, hash, the chosen column (text or structure) and the status.
struct Dokumentzeile {
    std::string name;
    std::string sha;
    std::string inhalt;
    std::string status;
};
// The row must exist.
[[nodiscard]] Ergebnis<Dokumentzeile> dokumentzeile_lesen(store::Verbindung& v,
                                                          std::int64_t dokument, bool struktur);
// The stored bytes; the row must exist.
[[nodiscard]] Ergebnis<std::string> dokumentoriginal_lesen(store::Verbindung& v,
                                                           std::int64_t dokument);
// Name and stored bytes; none without a row.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::string, std::string>>>
dokumentname_und_original(store::Verbindung& v, std::int64_t dokument);
// Name and hash, without loading the bytes; none without a row.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::string, std::string>>> dokumentname_und_sha(
    store::Verbindung& v, std::int64_t dokument);
// The document's readable text becomes `text`.
[[nodiscard]] Ergebnis<void> dokumenttext_setzen(store::Verbindung& v, std::int64_t dokument,
                                                 std::string_view text);

// Sum of the stored bytes of every row.
[[nodiscard]] Ergebnis<std::int64_t> dokumentablage_groesse(store::Verbindung& v);

// The conversation's last memory activity becomes now.
[[nodiscard]] Ergebnis<void> gedaechtnis_aktivitaet_vermerken(store::Verbindung& v,
                                                              std::int64_t gespraech);

// ---- A PDF's evaluation by the document service

// The columns the evaluation decides on.
struct Auswertungszeile {
    std::string name;
    std::string original;
    std::string status;
    std::optional<std::string> job;
    std::optional<std::string> bindung;
    std::int64_t geprueft = 0;
};
// None without a row.
[[nodiscard]] Ergebnis<std::optional<Auswertungszeile>> auswertungszeile_lesen(
    store::Verbindung& v, std::int64_t dokument);
// Moves a ready document without a job to "ausgang_pruefen" under the service's binding;
// answers the changed rows (1 when this caller took it).
[[nodiscard]] Ergebnis<std::int64_t> auswertung_beanspruchen(store::Verbindung& v,
                                                             std::int64_t dokument,
                                                             std::string_view bindung);
[[nodiscard]] Ergebnis<void> auswertungshinweis_setzen(store::Verbindung& v, std::int64_t dokument,
                                                       std::string_view hinweis);
// The service confirmed the job: running, checked now.
[[nodiscard]] Ergebnis<void> auswertung_eingereicht(store::Verbindung& v, std::int64_t dokument,
                                                    std::string_view job, std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> auswertung_geprueft(store::Verbindung& v, std::int64_t dokument,
                                                 std::int64_t jetzt, std::string_view status);
// The result: text and structure, done.
[[nodiscard]] Ergebnis<void> auswertung_fertig(store::Verbindung& v, std::int64_t dokument,
                                               std::string_view text, std::string_view struktur);

// ---- Sources of created documents

// A source a created document was drawn from.
struct Quellbezug {
    std::int64_t dokument = 0;
    std::string sha;
};
// Every link (document, source, sha) in order; a pair stored before stays as it is.
[[nodiscard]] Ergebnis<void> quellen_verknuepfen(store::Verbindung& v, std::int64_t dokument,
                                                 const std::vector<Quellbezug>& quellen);

}  // namespace kelvo::mitarbeiter
