// Topic cards and the routing of chat messages. Every send is routed: the routing of a short
// answer beside `nutzernachricht_verarbeiten` alone (target at most 1.5×). Every state poll
// loads the card list: `themenkarten_laden` with 200 topics and 500 open jobs beside its bare
// SELECTs (target at most 3×). Best of KELVO_BENCH_RUNDEN=10 runs.

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "mitarbeiter/chateingang/eingang.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// Fills a temporary database with 200 topic conversations, 500 waiting jobs and the 200 mails they
// come from, then times two pairs and prints each pair with its ratio. Topics and jobs are written
// as SQL through the connection of db, the mails through the locked reader, and both must be in
// place before the first measurement. The card list is timed first, ahead of the sends. The
// routing pair shares two running values, a clock that starts at this constant and a conversation
// counter, and sets db->gespraech before each send.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

// Conversation 1 is not created here but has to exist: its row in gespraech_themen supplies the
// thema of the new conversations 2 to 201, and it is their origin in agent_topics. The jobs are
// spread by 1+i%201, so job 200 goes to conversation 201 and job 201 to conversation 1, which
// leaves each conversation with two or three. All of it is one transaction.
void bestand(store::Verbindung& v) {
    pruefen(
        v.stapel("BEGIN;"
                 "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<201) "
                 "INSERT INTO gespraeche(id,titel,zeit) SELECT i,'Thema '||i,i FROM n;"
                 "INSERT INTO gespraech_themen SELECT id,(SELECT thema FROM gespraech_themen "
                 "WHERE gespraech=1) FROM gespraeche WHERE id>1;"
                 "INSERT INTO agent_topics(conversation,origin_conversation,source_account,"
                 "source_id,source_context,summary,created_at) SELECT id,1,'a','m'||id,"
                 "json_object('art','mail','konto','a','kennung','m'||id,'titel','Betreff '||id,"
                 "'resolved',json('true')),'',0 FROM gespraeche WHERE id>1;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<500) "
                 "INSERT INTO arbeit(art,inhalt,status,zeit,gespraech) SELECT 'chat',"
                 "'{\"text\":\"Auftrag '||i||'\",\"kontext\":null}','wartet',i,1+i%201 FROM n;"
                 "INSERT INTO agent_card_closures VALUES('topic:7',1,1);"
                 "COMMIT;")
            .has_value(),
        "Bestand");
}

// The card list's statements alone, rows read and dropped.
void nackt(store::Verbindung& v) {
    // The first statement relies on an SQLite rule: beside max(id), the bare column status comes
    // from the row holding that maximum, so l.status is the status of the newest chat job of the
    // conversation.
    for (const char* sql :
         {"SELECT g.id,g.titel,t.source_context,g.zeit,l.status FROM gespraeche g LEFT JOIN "
          "agent_topics t ON t.conversation=g.id LEFT JOIN (SELECT gespraech,status,max(id) FROM "
          "arbeit WHERE art='chat' AND coalesce(json_extract(inhalt,'$.bereinigt'),0)=0 GROUP BY "
          "gespraech) l ON l.gespraech=g.id WHERE g.archiviert=0 AND g.id!=1 ORDER BY g.id DESC "
          "LIMIT 50",
          "SELECT a.id,a.gespraech,a.status,a.inhalt,a.zeit FROM arbeit a JOIN gespraeche g ON "
          "g.id=a.gespraech WHERE g.archiviert=0 AND a.art='chat' AND a.status IN "
          "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pending_actions',"
          "'pausiert','fehler') AND coalesce(json_extract(a.inhalt,'$.bereinigt'),0)=0 ORDER BY "
          "a.id DESC LIMIT 50",
          "SELECT c.card_id FROM agent_card_conversations c JOIN gespraeche g ON "
          "g.id=c.conversation WHERE g.archiviert=0",
          "SELECT card_id FROM agent_card_closures"}) {
        // Preparing happens inside the timed part, so its cost counts towards the floor. The
        // result is tested before it is used, so a failed prepare ends in the check and not in a
        // dereference.
        auto a = v.vorbereiten(sql);
        pruefen(a && a->ausfuehren(), "Abfrage");
    }
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    // The process id in the name keeps two runs at the same time out of each other's files.
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_themen_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        auto b = bench::leserbetrieb(ordner);
        bestand(db->verbindung);
        {
            // The guard lives just for this block, because the timed lambda below locks the reader
            // again for itself.
            auto leser = mitarbeiter::leser_sperren(b);
            pruefen(
                leser && store::store_add_account(**leser, "a", "A", "a@x.de", "imap").has_value(),
                "Konto");
            // Ids and subjects repeat what bestand wrote into agent_topics: topic 2 names source
            // m2 with the title Betreff 2, and that mail is stored here, up to m201.
            for (int i = 2; i <= 201; ++i) {
                core::Message m;
                m.id = "m" + std::to_string(i);
                m.account = "a";
                m.folder = "inbox";
                m.subject = "Betreff " + std::to_string(i);
                m.received_at = i;
                pruefen(store::store_upsert_message(**leser, m).has_value(), "Mail");
            }
        }
        const auto [karten, bloss] = bench::bestzeiten_ms(
            runden,
            [&] {
                // The lock is taken within the measurement, so waiting for the reader is part of
                // the printed time.
                auto leser = mitarbeiter::leser_sperren(b);
                pruefen(leser.has_value(), "Leser");
                auto k = mitarbeiter::themenkarten_laden(*db, &**leser);
                pruefen(k.has_value(), "Karten");
            },
            [&] { nackt(db->verbindung); });
        std::printf(
            "themenkarten_laden (200 Themen, 500 offene Auftraege): %.2f ms, nackte "
            "Abfragen: %.2f ms, Faktor %.2f (Ziel hoechstens 3)\n",
            karten, bloss, karten / bloss);

        // Each message in a conversation of its own, so that no open question answers it.
        std::int64_t jetzt = kJetzt;
        // Both lambdas advance this one counter, so each block of 50 goes on where the previous
        // block stopped, whichever side ran it.
        std::int64_t gespraech = 2;
        const auto [geroutet, direkt] = bench::bestzeiten_ms(
            runden,
            [&] {
                for (int i = 0; i < 50; ++i) {
                    // Yields 2 to 201 and thus never conversation 1: the counter starts at 2 and
                    // gives conversation 4, 199 gives 201, and 200 wraps round to 2. A
                    // conversation comes up again after 200 sends, so never twice within a block
                    // of 50.
                    db->gespraech = 2 + (gespraech++ % 200);
                    const mitarbeiter::Routingumgebung u{b, nullptr, ++jetzt};
                    pruefen(mitarbeiter::nutzernachricht_routen(*db, u, "Ok, danke", std::nullopt)
                                .has_value(),
                            "Routing");
                }
            },
            [&] {
                // Same text, same choice of conversation and same advancing clock as on the routed
                // side, so that the two differ in the function called.
                for (int i = 0; i < 50; ++i) {
                    db->gespraech = 2 + (gespraech++ % 200);
                    pruefen(mitarbeiter::nutzernachricht_verarbeiten(*db, "Ok, danke", std::nullopt,
                                                                     ++jetzt)
                                .has_value(),
                            "Eingang");
                }
            });
        // Both times are for a block of 50, so 10 ms means 0.2 ms per message; 15 ms routed
        // against 10 ms direct prints 1.50.
        std::printf(
            "Routing einer Kurzantwort (50 Nachrichten): %.2f ms, Eingang allein %.2f ms, "
            "Faktor %.2f (Ziel hoechstens 1.5)\n",
            geroutet, direkt, geroutet / direkt);
    }
    // db and b went out of scope with the block above, so they are destroyed before their files
    // are deleted.
    fs::remove_all(ordner);
    return 0;
}
