/*
 * Checks the text files of a chat message and stores them with the message and its chat job in one
 * transaction. The checks on files and conversation run first, so a refusal there writes nothing.
 * After that each step needs ids from the one before: documents, then the message, then the job,
 * then the link from message back to job.
 */
#include "mitarbeiter/chateingang/textdateien.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::mitarbeiter {

namespace {

// The limit counts bytes, while control characters are sought by code point, which also finds
// U+0080 to U+009F in their two-byte form.
bool name_gueltig(std::string_view name) {
    if (name.size() > 200) return false;
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = core::utf8::naechstes(name, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'/' || c == U'\\') return false;
    }
    // Without a dot the whole name counts as the ending, so "txt" passes; "a.txt." has an empty
    // ending and is refused.
    const auto punkt = name.rfind('.');
    std::string art(punkt == std::string_view::npos ? name : name.substr(punkt + 1));
    for (auto& ch : art)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return art == "txt" || art == "htm" || art == "html";
}

}  // namespace

std::optional<std::string> textdateien_pruefen(std::span<const ChatTextFile> dateien) {
    std::size_t gesamt = 0;
    for (const auto& d : dateien) gesamt += d.text.size();
    // Sizes are bytes: five files of 1,048,576 make exactly 5,242,880 and pass, one byte more does
    // not. An empty list gets the same refusal.
    if (dateien.empty() || dateien.size() > 5 || gesamt > 5'242'880)
        return "Höchstens fünf Textdateien mit zusammen 5 MiB anhängen.";
    for (const auto& d : dateien)
        if (d.text.empty() || !name_gueltig(d.name))
            return "Bitte einen gültigen Namen für die HTML- oder Textdatei verwenden.";
    return std::nullopt;
}

Ergebnis<nlohmann::json> nachricht_mit_textdateien_senden(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    std::span<const ChatTextFile> dateien, const Dokumentablage& arbeitsdokument_ablegen) {
    // `kontext` is both a parameter and a namespace here; before `::` the language looks only for
    // namespaces and types, so the call still finds the namespace.
    if (auto nein = textdateien_pruefen(dateien)) return kontext::ohne_art(*nein);
    auto archiviert = gespraech_archiviert(db.verbindung, db.gespraech);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert)
        return kontext::ohne_art(
            std::string("Bitte das Gespräch vor dem Fortsetzen wieder öffnen."));
    // Immediate: the documents, the message and the job are written under one lock.
    auto t = store::Transaktion::beginnen(db.verbindung, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    nlohmann::json angehaengt = nlohmann::json::array();
    for (const auto& d : dateien) {
        // The callback must write through this `db`, or its rows would lie outside the transaction
        // and outlive a later failure.
        auto id = arbeitsdokument_ablegen(db, d.name, d.text, {{"art", "chat_text"}});
        if (!id) return std::unexpected(id.error());
        angehaengt.push_back({{"id", *id}, {"name", d.name}});
    }
    const auto jetzt = core::jetzt_ms();
    const auto getrimmt = core::utf8::trimmen(text);
    const std::string anfrage =
        getrimmt.empty() ? "Bitte sieh dir die angehängten Dateien an." : std::string(getrimmt);
    // The row holds what the user typed; the files' names stand beside it with their origin.
    auto nachricht = nutzernachricht_mit_anhaengen_einfuegen(db, anfrage, angehaengt, jetzt);
    if (!nachricht) return std::unexpected(nachricht.error());
    // The message was inserted with the list above, so the list can be moved away now. A missing
    // context becomes JSON null, and the key stays present.
    auto arbeit = arbeit_einreihen(db, "chat",
                                   {{"text", anfrage},
                                    {"kontext", kontext.value_or(nullptr)},
                                    {"nachricht", *nachricht},
                                    {"attachedDocuments", std::move(angehaengt)}},
                                   jetzt);
    if (!arbeit) return std::unexpected(arbeit.error());
    if (auto r = nachricht_der_arbeit_zuordnen(db, *nachricht, *arbeit); !r)
        return std::unexpected(r.error());
    // Each return before this point leaves the transaction uncommitted, so its writes are dropped.
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return nlohmann::json{{"conversationId", db.gespraech}, {"awaitingTopic", false}};
}

}  // namespace kelvo::mitarbeiter
