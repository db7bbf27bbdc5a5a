// The topic file over a real mitarbeiter.db: what it holds for a topic of two joined
// conversations, which jobs and sections it lists for review, its pages and their cursors, its
// refusals, and one snapshot under a writer that commits while it is read.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
namespace k = kontext;

// Values come in list order, so a comparison also checks the sorting. The list is const, so
// `e[feld]` cannot add a missing key: each element has to carry the field.
std::vector<std::int64_t> ids(const json& liste, const char* feld = "id") {
    std::vector<std::int64_t> r;
    for (const auto& e : liste) r.push_back(e[feld].get<std::int64_t>());
    return r;
}

// nlohmann::json keeps an object's keys sorted by default, so the expected lists in the tests are
// alphabetical and one extra or missing key fails the comparison.
std::vector<std::string> schluessel(const json& objekt) {
    std::vector<std::string> r;
    for (auto it = objekt.begin(); it != objekt.end(); ++it) r.push_back(it.key());
    return r;
}

// A second conversation joined to the topic of conversation 1.
std::int64_t verbinden(test::Faeden& a, const char* titel) {
    // A function with a return value cannot use ASSERT, so a failure is recorded here and 0 goes
    // back to the test.
    auto g = gespraech_im_thema_anlegen(a.db, titel, 1);
    EXPECT_TRUE(g) << (g ? "" : g.error().text);
    return g ? *g : 0;
}

// Memory 1 gets a newer version 3 that contests its current version 1.
void widerspruch(test::Faeden& a) {
    // `aktuell` of memory 1 is left alone: version 1 stays current and only the open conflict row
    // ties version 3 to it.
    a.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(3,1,2,'120'," +
        std::to_string(a.m1) +
        ",'Budget 100','Nutzer',3);"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,status,zeit) "
        "VALUES(1,1,3,'g','offen',3)");
}

void zusage(test::Faeden& a, int id, std::int64_t gespraech, const char* titel, const char* status,
            int faellig) {
    // The title goes into the SQL as it is, so it must not contain a single quote.
    a.sql(
        "INSERT INTO wiedervorlagen(id,gespraech,titel,art,faellig_ms,status,nutzerauftrag,"
        "zeit) VALUES(" +
        std::to_string(id) + "," + std::to_string(gespraech) + ",'" + titel + "','zusage'," +
        std::to_string(faellig) + ",'" + status + "',0,0)");
}

TEST(Themenakte, ErinnerungenGespraecheUndZusagenDesThemas) {
    test::Faeden a;
    const auto zweites = verbinden(a, "Zweites");
    widerspruch(a);
    // Only version 1 gets a reason; version 3 has none, which gives the null expected below.
    // Archiving the second conversation shows that archived ones stay in the list.
    a.sql(
        "INSERT INTO gedaechtnis_begruendungen VALUES(1,'Weil der Nutzer es sagte');"
        "UPDATE gespraeche SET archiviert=1 WHERE id=" +
        std::to_string(zweites));
    // The due times are 30, 10, 5 and 30 for the ids 1 to 4. Order by time puts 2 before 1, the
    // tie at 30 falls to the id, and 3 would lead the list if it were kept.
    zusage(a, 1, 1, "Angebot senden", "offen", 30);
    zusage(a, 2, zweites, "Rückruf", "erledigt", 10);
    zusage(a, 3, 1, "", "offen", 5);  // untitled: not part of the file
    zusage(a, 4, 1, "Frist", "offen", 30);

    auto akte = k::themenakte_bauen(a.db.verbindung, 1);
    ASSERT_TRUE(akte) << akte.error().text;
    EXPECT_EQ(schluessel(*akte),
              (std::vector<std::string>{"erinnerungen", "faeden", "gespraeche", "hinweis",
                                        "prueffolgen", "revision", "thema", "zusagen"}));
    // The size counts UTF-8 bytes, not characters, so any change to the wording of the hint has to
    // change this number too.
    EXPECT_EQ((*akte)["hinweis"].get<std::string>().size(), 283u);
    EXPECT_EQ((*akte)["revision"], a.revision());
    EXPECT_EQ((*akte)["thema"]["id"],
              a.zahl("SELECT thema FROM gespraech_themen WHERE gespraech=1"));
    EXPECT_EQ(
        (*akte)["gespraeche"],
        json::parse(R"([{"archiviert":false,"id":1,"titel":"Allgemein"},{"archiviert":true,"id":)" +
                    std::to_string(zweites) + R"(,"titel":"Zweites"}])"));
    EXPECT_EQ((*akte)["faeden"].size(), 2u);

    // The contested memory once, with both statements, the newer first.
    const auto& erinnerungen = (*akte)["erinnerungen"];
    ASSERT_EQ(ids(erinnerungen), (std::vector<std::int64_t>{1, 2}));
    const auto& erste = erinnerungen[0];
    EXPECT_EQ(schluessel(erste),
              (std::vector<std::string>{"art", "aussagen", "faden", "id", "zustand"}));
    EXPECT_EQ(ids(erste["aussagen"], "version"), (std::vector<std::int64_t>{3, 1}));
    // A statement without a reason still has the key, with null as its value.
    EXPECT_TRUE(erste["aussagen"][0]["begruendung"].is_null());
    EXPECT_EQ(erste["aussagen"][1]["begruendung"], "Weil der Nutzer es sagte");
    // The older side of the conflict is marked as well, not just the statement that contests it.
    EXPECT_EQ(erste["aussagen"][1]["widerspruch"], true);
    EXPECT_EQ(erste["faden"], 1);
    EXPECT_EQ(erste["art"], "fakt");
    EXPECT_EQ(erste["zustand"], "aktiv");
    EXPECT_EQ(erinnerungen[1]["faden"], 2);

    // Due time, then id; done ones stay, untitled ones do not.
    EXPECT_EQ(ids((*akte)["zusagen"]), (std::vector<std::int64_t>{2, 1, 4}));
    const auto& rueckruf = (*akte)["zusagen"][0];
    EXPECT_EQ(rueckruf["status"], "erledigt");
    EXPECT_EQ(rueckruf["gespraech"], zweites);
    EXPECT_EQ(rueckruf["faelligMs"], 10);
    EXPECT_EQ(rueckruf["art"], "zusage");
    EXPECT_EQ(rueckruf["pruefbedarf"]["noetig"], false);
    // The hint text is present even when no review is needed, so `noetig` is the field that
    // decides.
    EXPECT_EQ(rueckruf["pruefbedarf"]["hinweis"], k::kPruefbedarfHinweis);
    EXPECT_EQ((*akte)["prueffolgen"], json::array());

    // Every conversation of the topic reads the same file.
    EXPECT_EQ(*k::themenakte_bauen(a.db.verbindung, zweites), *akte);
    // A read that left its transaction open would keep its snapshot on this connection and make
    // the next BEGIN fail.
    EXPECT_FALSE(a.db.verbindung.in_transaktion());
}

// Which jobs and sections rest on a memory that changed after they used it.
TEST(Themenakte, PrueffolgenNachKorrektur) {
    test::Faeden a;
    auto& v = a.db.verbindung;
    // Read before the correction, so the references recorded below rest on memory 2 as it stood
    // with its first statement.
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    // Two equal jobs, but only the first gets references; the second is the counter-check that a
    // job without any is not listed.
    const auto genutzt = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    const auto ohne = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", genutzt, zeilen));
    // Section 7 covers the evidence of memory 2 without a recorded reference.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(7,1," +
        std::to_string(a.m2) + "," + std::to_string(a.m2) + ",'{}','','',0,0)");
    // The starting point: references and a covering section alone ask for no review as long as
    // nothing has changed.
    EXPECT_EQ((*k::themenakte_bauen(v, 1))["prueffolgen"], json::array());

    // Memory 2 corrected: version 4 is current now.
    a.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(4,2,2,'Paris'," +
        std::to_string(a.m2) +
        ",'Rom','Nutzer',4);UPDATE gedaechtnis_erinnerungen SET aktuell=4 "
        "WHERE id=2");
    auto akte = k::themenakte_bauen(v, 1);
    ASSERT_TRUE(akte) << akte.error().text;
    const auto& folgen = (*akte)["prueffolgen"];
    // One entry comes through the section's message range, which covers the evidence of memory 2,
    // the other through the job's recorded references.
    ASSERT_EQ(folgen.size(), 2u) << folgen.dump();
    EXPECT_EQ(folgen[0]["art"], "abschnitt");  // sections first
    EXPECT_EQ(folgen[0]["id"], 7);
    EXPECT_EQ(folgen[1]["art"], "arbeit");
    EXPECT_EQ(folgen[1]["id"], genutzt);
    EXPECT_EQ(folgen[1]["gespraech"], 1);
    for (const auto& f : folgen) {
        EXPECT_FALSE(f["art"] == "arbeit" && f["id"] == ohne);  // nothing recorded: not listed
        EXPECT_EQ(schluessel(f),
                  (std::vector<std::string>{"art", "gespraech", "id", "pruefbedarf"}));
        EXPECT_EQ(f["pruefbedarf"]["noetig"], true);
        // The job used memories 1 and 2, yet only 2 is named, because memory 1 has not changed.
        // The section's range holds just the message of memory 2.
        EXPECT_EQ(
            f["pruefbedarf"]["gruende"],
            json::parse(
                R"([{"erinnerung":2,"grund":"Eine verwendete Erinnerung wurde korrigiert."}])"));
    }
}

// A topic of 21 memories (11 in thread 1, 10 in thread 2), 25 follow-ups and 3 jobs that need
// review, paged with well-formed and unusable arguments.
TEST(Themenakte, SeitenUndIhreFortsetzung) {
    test::Faeden a;
    auto& v = a.db.verbindung;
    std::string sql;
    // `1 + i % 2` puts even numbers in thread 1 and odd ones in thread 2. Thread 1 holds 1 and 4,
    // 6 to 20, which makes 10, and gets its eleventh with 22. Thread 2 holds 2 and 3, 5 to 21,
    // which makes 11, and drops to 10 when 21 is blocked. Memory and version share the number, so
    // `aktuell` finds its row.
    for (int i = 3; i <= 21; ++i) {
        const auto m = *nachricht_einfuegen(a.db, "nutzer", "Punkt " + std::to_string(i), i);
        const auto n = std::to_string(i);
        sql +=
            "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES(" +
            n + ",1," + std::to_string(1 + i % 2) + ",'k" + n + "'," + n +
            ");INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,"
            "zeit) VALUES(" +
            n + "," + n + ",1,'t'," + std::to_string(m) + ",'z','Nutzer'," + n + ");";
    }
    a.sql(sql);
    // Due time equals id, so position and id run together: a first page of 20 ends at 20 and
    // leaves five.
    for (int i = 1; i <= 25; ++i) zusage(a, i, 1, "Zusage", "offen", i);
    // Has to be read while memory 21 still belongs to the topic: all three jobs then refer to it,
    // and blocking it afterwards is what puts them up for review.
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    for (int j = 0; j < 3; ++j) {
        const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
        ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", job, zeilen));
    }
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1 WHERE id=21");  // leaves the topic
    // All three name a current version, but only 22 gets that row below. If 23 and 24 counted, the
    // page after 20 would hold three memories instead of one.
    a.sql(
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES"
        "(22,1,1,'k22',22),(23,1,2,'k23',23),(24,1,1,'k24',24)");
    a.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(22,22,1,'t'," +
        std::to_string(a.m1) + ",'z','Nutzer',22)");
    // 21 memories now: 1..20 and 22; 23 and 24 have no statement.
    struct Fall {
        const char* argumente;
        std::size_t erinnerungen;
        json erste;
        // Null means that no further page follows; otherwise it is the last id of the page, to be
        // passed as `nach`.
        json weiter_nach;
        std::size_t zusagen;
        std::size_t prueffolgen;
        // One offset serves both follow-ups and review entries: at 20 there are still 5 of 25
        // follow-ups, but none of the 3 jobs.
        json arbeit_weiter_ab;
    };
    // Arguments of the wrong type or below zero count as not given: "5", 5.0, null, -1 and an
    // array all start at the beginning, as does a `nach` of 2^63, which exceeds a signed 64-bit
    // number. The two offsets near 2^64 are valid but past the end. Adding 20 to them in 64 bits
    // would wrap to 19 and 4 and look like a further page, so null is expected. Thread 2 after 10
    // leaves 11, 13, 15, 17 and 19; the unknown thread 99 leaves none.
    const std::vector<Fall> faelle{
        {R"({})", 20, 1, 20, 20, 3, 20},
        {R"({"nach":20})", 1, 22, nullptr, 20, 3, 20},
        {R"({"nach":1})", 20, 2, nullptr, 20, 3, 20},  // exactly 20 matches
        {R"({"nach":"5","arbeitsStart":20})", 20, 1, 20, 5, 0, nullptr},
        {R"({"nach":9223372036854775808,"arbeitsStart":-1})", 20, 1, 20, 20, 3, 20},
        {R"({"nach":-3,"arbeitsStart":"20"})", 20, 1, 20, 20, 3, 20},
        {R"({"arbeitsStart":18446744073709551615})", 20, 1, 20, 0, 0, nullptr},
        {R"({"arbeitsStart":18446744073709551600})", 20, 1, 20, 0, 0, nullptr},
        {R"({"arbeitsStart":5.0,"faden":99})", 0, nullptr, nullptr, 20, 3, 20},
        {R"({"arbeitsStart":null})", 20, 1, 20, 20, 3, 20},
        {R"({"arbeitsStart":-9223372036854775808})", 20, 1, 20, 20, 3, 20},
        {R"({"faden":1})", 11, 1, nullptr, 20, 3, 20},
        {R"({"faden":2,"nach":10})", 5, 11, nullptr, 20, 3, 20},
        {R"({"faden":"2"})", 20, 1, 20, 20, 3, 20},
        {R"([1,2])", 20, 1, 20, 20, 3, 20},
    };
    const auto voll = *k::themenakte_bauen(v, 1);
    for (const auto& f : faelle) {
        auto seite = k::themenakte_seite(v, 1, json::parse(f.argumente));
        ASSERT_TRUE(seite) << f.argumente << ": " << seite.error().text;
        const auto& e = (*seite)["erinnerungen"];
        EXPECT_EQ(e.size(), f.erinnerungen) << f.argumente;
        // The empty check comes first because reading element 0 of an empty const array is
        // undefined behaviour.
        EXPECT_EQ(e.empty() ? json(nullptr) : e[0]["id"], f.erste) << f.argumente;
        EXPECT_EQ((*seite)["weiterNach"], f.weiter_nach) << f.argumente;
        EXPECT_EQ((*seite)["zusagen"].size(), f.zusagen) << f.argumente;
        EXPECT_EQ((*seite)["prueffolgen"].size(), f.prueffolgen) << f.argumente;
        EXPECT_EQ((*seite)["arbeitWeiterAb"], f.arbeit_weiter_ab) << f.argumente;
        // These parts are not paged: each page carries them in full, equal to the unpaged file,
        // whatever the arguments.
        for (const char* ganz : {"faeden", "gespraeche", "hinweis", "revision", "thema"})
            EXPECT_EQ((*seite)[ganz], voll[ganz]) << f.argumente << " " << ganz;
    }
    // The offset counts from zero, so a page from 20 begins with the twenty-first follow-up:
    // nothing is skipped or shown twice between two pages.
    auto zweite = *k::themenakte_seite(v, 1, {{"arbeitsStart", 20}});
    EXPECT_EQ(zweite["zusagen"][0], voll["zusagen"][20]);
    // The three jobs rest on memory 21, which left the topic.
    EXPECT_EQ(voll["prueffolgen"][0]["pruefbedarf"]["gruende"][0]["erinnerung"], nullptr);
}

TEST(Themenakte, OhneThemaFremderKreisUndLeeresThema) {
    test::Faeden a;
    auto& v = a.db.verbindung;
    // The new conversation has a topic of its own without memories, so its file is built and its
    // lists are empty arrays rather than null or missing.
    const auto leer = *gespraech_anlegen(a.db, "Leer", 1);
    auto akte = k::themenakte_seite(v, leer, json::object());
    ASSERT_TRUE(akte) << akte.error().text;
    for (const char* liste : {"erinnerungen", "faeden", "prueffolgen", "zusagen"})
        EXPECT_EQ((*akte)[liste], json::array()) << liste;
    EXPECT_EQ(ids((*akte)["gespraeche"]), (std::vector<std::int64_t>{leer}));
    EXPECT_TRUE((*akte)["weiterNach"].is_null());
    EXPECT_TRUE((*akte)["arbeitWeiterAb"].is_null());

    // Without the topic row the file is refused, with the same text as for a circle of another
    // owner; a caller cannot tell the two apart by it.
    a.sql("DELETE FROM gespraech_themen WHERE gespraech=" + std::to_string(leer));
    auto ohne = k::themenakte_seite(v, leer, json::object());
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text, k::kFremderKreis);
    a.sql("UPDATE gedaechtnis_kreise SET eigentuemer='jemand-anders'");
    auto fremd = k::themenakte_bauen(v, 1);
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text, k::kFremderKreis);
    // The refusals too must end the read transaction, or the connection would stay in it.
    EXPECT_FALSE(v.in_transaktion());
}

// A writer adds a memory with its statement and raises the revision in one transaction, over
// and over, while the file is read on its own connection: its revision fits its memories.
TEST(Themenakte, RevisionGehoertZuDenErinnerungen) {
    test::Faeden a;
    // The fixture starts with two memories; this revision and that number are the zero point for
    // the comparison in the loop.
    const auto basis = a.revision();
    std::atomic<bool> fertig = false;
    // Written by the writer thread alone and read here only after `join`, so it needs no lock.
    std::string fehler;
    auto schreiben = [&](store::Verbindung& v, int i) -> Ergebnis<void> {
        // Immediate takes the write lock at the start, before the first insert.
        auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
        if (!t) return kontext::aus_speicher(t.error());
        const auto n = std::to_string(i);
        if (auto r = v.stapel("INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,"
                              "aktuell) VALUES(" +
                              n + ",1,1,'k" + n + "'," + n +
                              ");INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,"
                              "zitat,quelle,zeit) VALUES(" +
                              n + "," + n + ",1,'t'," + std::to_string(a.m1) + ",'z','N',1)");
            !r)
            return kontext::aus_speicher(r.error());
        // Raised before the commit, so memory and revision become visible together; after it, a
        // reader could see the new memory with the old revision.
        if (auto r = kontext::gedaechtnis_geaendert_melden(v, 1); !r) return r;
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
        return {};
    };
    // The writer opens its own connection, because a SQLite transaction belongs to the connection
    // and would otherwise take in the reader's statements.
    std::thread schreiber([&] {
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        if (!db) fehler = db.error().text;
        // Ids 10 to 399 give up to 390 commits and stay clear of the fixture's 1 and 2. The first
        // error ends the loop.
        for (int i = 10; db && i < 400 && fehler.empty(); ++i)
            if (auto r = schreiben(db->verbindung, i); !r) fehler = r.error().text;
        // Set on failure as well, since the reading loop waits for it and would otherwise not end.
        fertig = true;
    });
    auto leser = mitarbeiter_db_oeffnen(a.ordner.pfad());
    std::size_t gesehen = 0;
    do {
        // Leaves by `break` and not by ASSERT: returning before `join` would destroy a running
        // thread object, which ends the process.
        if (!leser) break;
        auto akte = k::themenakte_bauen(leser->verbindung, 1);
        if (!akte) {
            ADD_FAILURE() << akte.error().text;
            break;
        }
        // Each commit adds one memory and raises the revision by one. After three commits the
        // revision is `basis` + 3 with 5 memories, and 3 = 5 - 2; a read spread over two states
        // would break this.
        EXPECT_EQ((*akte)["revision"].get<std::int64_t>() - basis,
                  static_cast<std::int64_t>((*akte)["erinnerungen"].size()) - 2);
        gesehen = (*akte)["erinnerungen"].size();
    } while (!fertig);
    schreiber.join();
    ASSERT_TRUE(leser);
    EXPECT_EQ(fehler, "");
    // At least one added memory was seen; with only the first two the comparison would hold
    // trivially as 0 = 0.
    EXPECT_GT(gesehen, 2u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
