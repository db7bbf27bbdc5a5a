/*
 * Decides whether a chat turn goes to the Kel-Server and queues it there as a run.
 * kel_sendedienste() provides the two steps: the first builds the attachments and returns them as
 * JSON, the second parses that JSON and calls kel_auftrag_abgeben(). The result has three
 * outcomes: an error rejects the turn, an empty optional leaves it to the local co-worker, and a
 * JSON record means it was taken over. The checks come before the first write, and the live state
 * changes only after the commit.
 */
#include "mitarbeiter/kel_server/auftrag.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/kel_server/live.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/kel_server/kel_laeufe.hpp"
#include "mitarbeiter/speicher/kel_server/kel_nachrichten.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<std::optional<nlohmann::json>> kel_auftrag_abgeben(MitarbeiterDb& db,
                                                            std::string_view text,
                                                            const KelAnlagen& anlagen,
                                                            std::int64_t jetzt) {
    using Aus = std::optional<nlohmann::json>;
    auto link = kel_server_verbindung_lesen(db);
    if (!link) return std::unexpected(link.error());
    if (!*link || !(*link)->connected) return Aus{};
    // This refers into `link`, which therefore has to stay alive and unchanged until the end of
    // the function.
    const Connection& c = **link;

    auto rolle = letzte_rolle_lesen(db);
    if (!rolle) return std::unexpected(rolle.error());
    auto lage = gespraechslage_lesen(db);
    if (!lage) return std::unexpected(lage.error());
    // In these cases the text is the answer to a local dialogue. An open approval alone is not
    // enough: it keeps the turn local only if the last message was the approval request or the
    // text reads like an answer to one.
    if (lage->arbeit_offen || *rolle == "stage_question" || *rolle == "topic_question")
        return Aus{};
    if (lage->freigabe_offen && (*rolle == "freigabe" || freigabe_antwort_erkennen(text)))
        return Aus{};

    // Checked after the local cases, so a turn that stays local is not rejected here.
    auto archiviert = gespraech_archiviert(db.verbindung, db.gespraech);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert)
        return kontext::ohne_art(
            std::string("Bitte das Gespräch vor dem Fortsetzen wieder öffnen."));

    const auto prompt = core::utf8::trimmen(text);
    // Length and limit apply to the trimmed text and count UTF-16 units, so a character outside
    // the basic plane, such as most emoji, counts as 2. A message of 20,000 units passes under the
    // limit of 32,000 and is refused under 16,000.
    const auto zeichen = kel_utf16_laenge(prompt);
    if (zeichen == 0) return kontext::ohne_art(std::string("Bitte eine Nachricht eingeben."));
    const bool neu = version_text_lesen(c.version);
    const std::size_t grenze = neu ? 32'000 : 16'000;
    if (zeichen > grenze)
        return kontext::ohne_art(fmt::format(
            "Der Kel-Server nimmt höchstens {} Zeichen je Auftrag an. Diese Nachricht hat {}.",
            grenze, zeichen));

    auto geprueft = kel_anlagen_pruefen(c.version, anlagen);
    if (!geprueft) return std::unexpected(geprueft.error());
    if (neu) {
        auto vorige = kel_vorige_nachricht_kontext(db);
        if (!vorige) return std::unexpected(vorige.error());
        // The context of the previous message is optional: it joins only if a place is free and
        // both sizes together stay within the limit, which may be reached exactly. Otherwise it is
        // left out without an error. It goes to the front, and it is moved only after its size has
        // been measured.
        if (*vorige && geprueft->items.size() < kKelAnlagenHoechst &&
            kel_anlagen_groesse(geprueft->items) + kel_anlagen_groesse({&**vorige, 1}) <=
                kKelAnlagenZeichen)
            geprueft->items.insert(geprueft->items.begin(), std::move(**vorige));
    }
    const auto kontext = kel_anlagen_json(geprueft->items);
    // Created before the transaction, so a failure here leaves nothing half written.
    auto kennung = kel_auftragskennung_erzeugen();
    if (!kennung) return std::unexpected(kennung.error());

    std::int64_t lauf = 0;
    {
        auto t = store::Transaktion::beginnen(db.verbindung);
        if (!t) return kontext::aus_speicher(t.error());
        // The chat keeps the text as typed, while the run below gets the trimmed prompt. An early
        // return from this block skips the commit.
        auto nachricht = nachricht_einfuegen(db, "nutzer", text, jetzt);
        if (!nachricht) return std::unexpected(nachricht.error());
        auto r = kel_lauf_anlegen(db, {.gespraech = db.gespraech,
                                       .nachricht = *nachricht,
                                       .server = c.server,
                                       .owner = c.userId,
                                       .schluessel = *kennung,
                                       .prompt = prompt,
                                       .notice = geprueft->notice,
                                       .zeit = jetzt,
                                       .context = kontext});
        if (!r) return std::unexpected(r.error());
        lauf = *r;
        if (auto k = t->commit(); !k) return kontext::aus_speicher(k.error());
    }
    {
        // Entered only after the commit, so the chat never shows a run whose storage failed. The
        // block ends before the wake-up call, so the lock is not held during it.
        auto z = kel_live_zustand_sperren();
        KelLiveEintrag e;
        e.run = lauf;
        e.conversation = db.gespraech;
        e.status = "pending";
        e.notice = geprueft->notice;
        z->laeufe[lauf] = std::move(e);
        kel_live_gespraech_aktualisieren(*z, db.gespraech);
    }
    kel_server_wecken();
    return Aus{nlohmann::json{
        {"conversationId", db.gespraech}, {"awaitingTopic", false}, {"kelServer", true}}};
}

Sendedienste kel_sendedienste(app::Betrieb& b) {
    Sendedienste d;
    d.kel_kontext_aufbereiten =
        [&b](const std::filesystem::path&, std::span<const ChatTextFile> dateien,
             const std::optional<nlohmann::json>& kontext) -> Ergebnis<nlohmann::json> {
        auto anlagen = kel_anlagen_bauen(b, dateien, kontext);
        if (!anlagen) return std::unexpected(anlagen.error());
        return core::json::to_value(*anlagen);
    };
    d.kel_chat_delegieren = [](MitarbeiterDb& db, std::string_view text,
                               const nlohmann::json& kontext,
                               std::int64_t jetzt) -> Ergebnis<std::optional<nlohmann::json>> {
        // The counterpart of to_value() above. Context that does not parse stops the turn with an
        // error instead of sending it without its attachments.
        auto anlagen = core::json::from_value<KelAnlagen>(kontext);
        if (!anlagen) return kontext::ohne_art(std::string(kKelVerbindungUnlesbar));
        return kel_auftrag_abgeben(db, text, *anlagen, jetzt);
    };
    return d;
}

}  // namespace kelvo::mitarbeiter
