/*
 * Takes a user's message from its checks to the place that answers it, and ends at the first
 * error. The checks rewrite the message in place, so storing works with the resolved mail instead
 * of the reference sent. Storing opens its own database from the data folder and tries the roads
 * in a fixed order: Kel-Server, attached files, topic assignment, plain intake. The first road
 * that applies gives the result.
 */
#include "mitarbeiter/chat/senden.hpp"

#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/chat/titel.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<nlohmann::json> nachricht_im_gespraech_ablegen(
    MitarbeiterDb& db, std::string_view text, const std::optional<nlohmann::json>& kontext,
    std::int64_t jetzt, const std::optional<std::string>& fingerabdruck) {
    // Only the error of the intake is used; the conversation reported below is the one `db` stands
    // on.
    if (auto r = nutzernachricht_verarbeiten(db, text, kontext, jetzt, fingerabdruck); !r)
        return std::unexpected(r.error());
    return nlohmann::json{{"awaitingTopic", false}, {"conversationId", db.gespraech}};
}

Ergebnis<void> chatnachricht_pruefen(app::Betrieb& b, Chatnachricht& nachricht) {
    // A JSON null counts as no context. Without this reset the optional would still be filled, and
    // null would go to the mail resolution.
    if (nachricht.kontext && nachricht.kontext->is_null()) nachricht.kontext.reset();
    // The mail comes before the text, so a message with a missing mail and blank text answers the
    // mail's error. The reader is held for this block only.
    if (nachricht.kontext) {
        auto speicher = leser_sperren(b);
        if (!speicher) return std::unexpected(std::move(speicher.error()));
        auto beschreibung = mailbezug_aufloesen(**speicher, *nachricht.kontext);
        if (!beschreibung) return std::unexpected(beschreibung.error());
        nachricht.kontext = std::move(*beschreibung);
    }
    // Blank text passes when a file is attached, but the length limit holds either way. It counts
    // characters, not bytes: 20,000 "ä" take 40,000 bytes and still pass.
    if ((core::utf8::ist_leer(nachricht.text) && nachricht.dateien.empty()) ||
        core::utf8::zeichen_zahl(nachricht.text) > kNachrichtZeichen)
        return kontext::ohne_art(std::string(kNachrichtUngueltig));
    return {};
}

Ergebnis<nlohmann::json> chatnachricht_ablegen(const std::filesystem::path& datenordner,
                                               const Chatnachricht& nachricht,
                                               const Modellgriff& modell,
                                               const Sendedienste& dienste, std::int64_t jetzt) {
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    // A message that names no conversation belongs to conversation 1. An unknown one ends here,
    // before a title is derived.
    if (auto r = gespraech_vorhanden_pruefen(*db, nachricht.gespraech.value_or(1)); !r)
        return std::unexpected(r.error());
    // The title stays even when a later step fails.
    if (auto r = gespraech_titel_ableiten(*db, nachricht.text); !r)
        return std::unexpected(r.error());
    auto verbindung = kel_server_verbindung_lesen(*db);
    if (!verbindung) return std::unexpected(verbindung.error());
    // Both hooks must be set beside a live connection; otherwise the message takes the local road.
    if (*verbindung && (*verbindung)->connected && dienste.kel_kontext_aufbereiten &&
        dienste.kel_chat_delegieren) {
        auto kontext =
            dienste.kel_kontext_aufbereiten(datenordner, nachricht.dateien, nachricht.kontext);
        if (!kontext) return std::unexpected(kontext.error());
        auto antwort = dienste.kel_chat_delegieren(*db, nachricht.text, *kontext, jetzt);
        if (!antwort) return std::unexpected(antwort.error());
        // An empty answer leaves the turn to the local road below. An error has already returned
        // above and does not fall back to it.
        if (*antwort) return std::move(**antwort);
    }
    if (!nachricht.dateien.empty()) {
        return nachricht_mit_textdateien_senden(*db, nachricht.text, nachricht.kontext,
                                                nachricht.dateien, dienste.arbeitsdokument_ablegen);
    }
    if (dienste.nachricht_thema_zuordnen)
        return dienste.nachricht_thema_zuordnen(*db, datenordner, modell, nachricht.text,
                                                nachricht.kontext, jetzt, nachricht.fingerabdruck);
    return nachricht_im_gespraech_ablegen(*db, nachricht.text, nachricht.kontext, jetzt,
                                          nachricht.fingerabdruck);
}

Ergebnis<nlohmann::json> chatnachricht_senden(app::Betrieb& b, Chatnachricht nachricht,
                                              const Modellquelle& modell,
                                              const Sendedienste& dienste) {
    if (auto r = chatnachricht_pruefen(b, nachricht); !r) return std::unexpected(r.error());
    Modellgriff griff;
    // An empty source is allowed and leaves the handle default-built.
    if (modell) {
        auto m = modell();
        if (!m) return std::unexpected(m.error());
        griff = std::move(*m);
    }
    // A clock before the epoch is raised to 0, so storing gets no negative time.
    return chatnachricht_ablegen(b.datenordner, nachricht, griff, dienste,
                                 std::max<std::int64_t>(core::jetzt_ms(), 0));
}

}  // namespace kelvo::mitarbeiter
