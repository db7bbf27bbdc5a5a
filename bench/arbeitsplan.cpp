// The work plan's two frequent reads: the condition check of 100 due follow-ups against a
// tarvex.db of 200,000 messages beside its bare reply and freshness statements (every 30 s while
// the co-worker runs), and hiding stale briefings in the 150 messages the state poll loads (50
// answers of jobs that used the briefing) beside the load alone; best of KELVO_BENCH_RUNDEN=10
// runs with the ratio.

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bestzeit.hpp"
#include "bench/leserbetrieb.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using bench::pruefen;

namespace {

// A fixed now in January 2027, far beyond the seeded mail times, which end 200,000 s after the
// epoch. Follow-ups due at 1 are therefore overdue.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

void mailbestand(store::Verbindung& v) {
    // Every fifth mail is in sent, which leaves 160,000 in the inbox. The 20,000 threads have ten
    // mails each, the senders are p0 to p499, and mail i arrives i seconds after the epoch.
    pruefen(
        v.stapel("BEGIN;"
                 "INSERT INTO accounts VALUES('a','A','a@x.de','imap');"
                 "INSERT INTO folders(id,account,name,role) VALUES('inbox','a','Posteingang',"
                 "'inbox'),('sent','a','Gesendet','sent');"
                 "INSERT INTO sync_state VALUES('a','inbox','s',0,NULL);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000) "
                 "INSERT INTO messages(id,account,folder,thread,from_email,subject,received_at) "
                 "SELECT 'm'||i,'a',CASE i%5 WHEN 0 THEN 'sent' ELSE 'inbox' END,'t'||(i%20000),"
                 "'p'||(i%500)||'@x.de','Betreff '||i,i*1000 FROM n;"
                 "COMMIT;")
            .has_value(),
        "Mailbestand");
}

void wiedervorlagen(store::Verbindung& v) {
    std::string sql = "BEGIN;";
    for (int i = 1; i <= 100; ++i) {
        // Follow-up i belongs to mail i * 7: for i = 3 that is m21 in thread t21, and appending
        // 000 to 21 gives afterMs 21,000, the very time mailbestand gave m21.
        const auto n = std::to_string(i * 7);
        sql +=
            "INSERT INTO wiedervorlagen(id,gespraech,titel,art,faellig_ms,status,nutzerauftrag,"
            "zeit) VALUES(" +
            std::to_string(i) + ",1,'W','wiedervorlage',1,'offen',1,1);";
        sql += "INSERT INTO follow_up_conditions(reminder_id,definition) VALUES(" +
               std::to_string(i) + ",'{\"account\":\"a\",\"afterMs\":" + n +
               "000,\"basis\":\"explicit_user_reminder\",\"createdAtMs\":1,\"expectedSender\":"
               "\"nie@y.de\",\"kind\":\"no_reply\",\"sourceMessageId\":\"m" +
               n + "\",\"threadId\":\"t" + std::to_string((i * 7) % 20000) + "\"}');";
    }
    pruefen(v.stapel(sql + "COMMIT;").has_value(), "Wiedervorlagen");
}

// The four statements of one condition, with nothing around them.
void nackt(store::Verbindung& v, int i, std::int64_t jetzt) {
    // Has to derive mail and thread as wiedervorlagen does, otherwise the bare statements would
    // ask about other mails than the check.
    const auto n = i * 7;
    const std::string quelle = "m" + std::to_string(n);
    const std::string faden = "t" + std::to_string(n % 20000);
    auto a = v.vorbereiten("SELECT thread,received_at FROM messages WHERE account=? AND id=?");
    pruefen(a && a->binden("a", quelle).ausfuehren(), "Quelle");
    // Looks for the first reply: same thread, expected sender, later than the source and not later
    // than jetzt, outside sent, drafts, trash and junk. With the seeded mails it finds no row.
    auto b = v.vorbereiten(
        "SELECT m.id,m.received_at FROM messages m JOIN folders f ON f.account=m.account AND "
        "f.id=m.folder WHERE m.account=?1 AND m.thread=?2 AND lower(trim(m.from_email))=?3 AND "
        "m.received_at>?4 AND m.received_at<=?5 AND m.id!=?6 AND f.role NOT IN "
        "('sent','drafts','trash','junk') ORDER BY m.received_at,m.id LIMIT 1");
    pruefen(
        b && b->binden("a", faden, "nie@y.de", std::int64_t{n} * 1000, jetzt, quelle).ausfuehren(),
        "Antwort");
    // The left join keeps folders that have no sync state yet, and COALESCE turns a missing
    // ordner_bestand row into 0.
    auto c = v.vorbereiten(
        "SELECT f.id,s.completed_at,f.total,COALESCE((SELECT b.anzahl FROM ordner_bestand b "
        "WHERE b.account=f.account AND b.folder=f.id),0) FROM folders f LEFT JOIN sync_state s ON "
        "s.account=f.account AND s.collection=f.id WHERE f.account=? AND f.role NOT IN "
        "('sent','drafts','trash','junk')");
    pruefen(c && c->binden("a").ausfuehren(), "Ordner");
    // Counts mails without a usable time, and those later than the source that lack sender or
    // thread; the seeded mails give 0. The last bracket already follows from the one before and
    // leaves the count as it is. SQLite, however, uses a partial index only if the WHERE clause
    // implies its condition, so the wording can matter for the plan.
    auto d = v.vorbereiten(
        "SELECT count(*) FROM messages m JOIN folders f ON f.account=m.account AND f.id=m.folder "
        "WHERE m.account=? AND f.role NOT IN ('sent','drafts','trash','junk') AND "
        "(m.received_at<=0 OR (m.received_at>? AND (trim(m.from_email)='' OR "
        "trim(m.thread)=''))) AND (m.received_at <= 0 OR trim(m.from_email) = '' OR "
        "trim(m.thread) = '')");
    pruefen(d && d->binden("a", std::int64_t{n} * 1000).ausfuehren(), "Kopfzeilen");
}

void nachrichten(mitarbeiter::MitarbeiterDb& db) {
    // The raw string keeps the backslashes, so ergebnis is a string that itself holds JSON. It has
    // no single quote, which is why it can go into the SQL literal unescaped.
    const std::string inhalt =
        R"({"dialog":[{"werkzeug":"buero.briefing"},{"ergebnis":"{\"konten\":[\"a\"],\"termine\":[],\"aufgaben\":[]}"}]})";
    std::string sql = "BEGIN;";
    for (int i = 1; i <= 150; ++i) {
        // Messages 3, 6 and so on up to 150 are answers, 50 in all. Each gets a job with its own
        // id, so message 6 refers to job 6; the user's messages carry 0 instead.
        const bool antwort = i % 3 == 0;
        if (antwort)
            sql += "INSERT INTO arbeit(id,art,inhalt,status,zeit,gespraech) VALUES(" +
                   std::to_string(i) + ",'chat','" + inhalt + "','erledigt',1,1);";
        sql += "INSERT INTO nachrichten(id,rolle,text,zeit,gespraech,arbeit) VALUES(" +
               std::to_string(i) + ",'" + (antwort ? "assistent" : "nutzer") + "','Text " +
               std::to_string(i) + "'," + std::to_string(i) + ",1," +
               (antwort ? std::to_string(i) : "0") + ");";
    }
    auto r = db.verbindung.stapel(sql + "COMMIT;");
    if (!r) std::fprintf(stderr, "%s\n", r.error().text().c_str());
    pruefen(r.has_value(), "Nachrichten");
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const int runden = bench::runden_lesen(10);
    const auto ordner =
        fs::temp_directory_path() / ("kelvo_bench_arbeitsplan_" + std::to_string(getpid()));
    fs::create_directories(ordner);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner);
        pruefen(db.has_value(), "Oeffnen");
        auto b = bench::leserbetrieb(ordner);
        {
            // The lock ends with this block, before check_due_conditions gets the same b and its
            // reader.
            auto leser = b.leser->sperren();
            mailbestand((*leser)->db());
        }
        wiedervorlagen(db->verbindung);
        std::int64_t jetzt = kJetzt;
        const double pruefung = bench::bestzeit_ms(runden, [&] {
            // Moves the clock on by just over 30 s per round, so no two rounds check with the same
            // time.
            jetzt += 30'001;
            auto r = mitarbeiter::check_due_conditions(*db, b, jetzt);
            pruefen(r.has_value() && *r == 0, "Pruefung");
        });
        pruefen(db->verbindung.stapel("SELECT 1").has_value(), "Stand");
        const double bloss = bench::bestzeit_ms(runden, [&] {
            // One lock covers all 100 conditions, and jetzt stands where the last checked round
            // left it.
            auto leser = b.leser->sperren();
            for (int i = 1; i <= 100; ++i) nackt((*leser)->db(), i, jetzt);
        });
        std::printf(
            "check_due_conditions (100 Bedingungen, 200.000 Mails): %.1f ms, nackte "
            "Abfragen: %.1f ms, Faktor %.2f (Ziel hoechstens 2)\n",
            pruefung, bloss, pruefung / bloss);

        // Written only now, so the conditions above are measured without these messages and jobs.
        nachrichten(*db);
        const double laden = bench::bestzeit_ms(runden, [&] {
            pruefen(mitarbeiter::gespraech_nachrichten_laden(*db, 150).has_value(), "Laden");
        });
        const double ausblenden = bench::bestzeit_ms(runden, [&] {
            // Loaded anew each round, so each hiding starts from a fresh list. The time thus holds
            // load and hiding together, and the factor shows what hiding adds.
            auto n = mitarbeiter::gespraech_nachrichten_laden(*db, 150);
            pruefen(n.has_value(), "Laden");
            pruefen(mitarbeiter::briefing_nachricht_ausblenden(*db, b, *n).has_value(),
                    "Ausblenden");
        });
        std::printf(
            "Laden mit briefing_nachricht_ausblenden (150 Nachrichten): %.2f ms, Laden "
            "allein: %.2f ms, Faktor %.2f (Ziel hoechstens 1.5)\n",
            ausblenden, laden, ausblenden / laden);
    }
    fs::remove_all(ordner);
    return 0;
}
