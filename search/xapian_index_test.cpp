// The Xapian index through the search index: documents by key, schema, damage, a full disk.

#include "search/xapian_index.hpp"

#include <gtest/gtest.h>
#include <xapian.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "platform/testdata/mountnamensraum.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search {
namespace {

using namespace suchtest;

TEST(XapianIndex, OnDiskCountSurvivesCommitAndReopen) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad());
        for (int i = 0; i < 25; ++i) {
            ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/" + std::to_string(i))));
        }
        // Nothing is visible before the commit.
        EXPECT_EQ(suchindex_dokumentanzahl(index), 0u);
        ASSERT_TRUE(suchindex_commit(index));
        EXPECT_EQ(suchindex_dokumentanzahl(index), 25u);
    }
    auto wieder = oeffnen(tmp.pfad());
    EXPECT_EQ(suchindex_dokumentanzahl(wieder), 25u);
}

TEST(XapianIndex, ReplacedAndRemovedByKeyInBothForms) {
    for (const bool auf_platte : {true, false}) {
        SCOPED_TRACE(auf_platte ? "auf Platte" : "im Speicher");
        TempOrdner tmp;
        auto index =
            auf_platte ? oeffnen(tmp.pfad()) : std::move(*suchindex_anlegen(mit_breite(8)));

        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/1", "Alt")));
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/1", "Neu")));
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/2")));
        // A key longer than any term the engine takes is named by its hash.
        const std::string lang = "a/" + std::string(400, 'x');
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail(lang, "eins")));
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail(lang, "zwei")));
        ASSERT_TRUE(suchindex_commit(index));
        EXPECT_EQ(suchindex_dokumentanzahl(index), 3u);

        suchindex_entfernen(index, "a/1");
        suchindex_entfernen(index, lang);
        suchindex_entfernen(index, "a/gibt-es-nicht");
        EXPECT_EQ(suchindex_dokumentanzahl(index), 3u);
        ASSERT_TRUE(suchindex_commit(index));
        EXPECT_EQ(suchindex_dokumentanzahl(index), 1u);
    }
}

TEST(XapianIndex, FilesSubjectAndBodyUnderTheMailsLanguage) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad());
        ASSERT_TRUE(suchindex_dokument_setzen(
            index, mail("k/de", "Rechnungen", "Sehr geehrte Frau Muster, die Häuser")));
        ASSERT_TRUE(suchindex_dokument_setzen(
            index, mail("k/en", "Invoices", "Dear Sir, please find the meetings")));
        ASSERT_TRUE(suchindex_commit(index));
    }
    Xapian::Database db(tmp.pfad().string());
    struct Fall {
        const char* term;
        bool da;
    };
    const Fall faelle[] = {
        {"Qk/de", true},      {"Qk/en", true},          {"XAk", true},
        {"XLde", true},       {"XLen", true},           {"XSDrechnung", true},
        {"XBDhaus", true},    {"XBDdie", true},         {"XSEinvoic", true},
        {"XBEmeet", true},    {"XBEthe", true},         {"XSErechnung", false},
        {"XSDinvoic", false}, {"XFerika", true},        {"XFexample", true},
        {"XFmuster", true},   {"XBDrechnungen", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(db.term_exists(f.term), f.da) << f.term;

    // Stored values: key, account, language and the receive time.
    Xapian::PostingIterator p = db.postlist_begin("Qk/en");
    ASSERT_NE(p, db.postlist_end("Qk/en"));
    const Xapian::Document doc = db.get_document(*p);
    EXPECT_EQ(doc.get_value(0), "k/en");
    EXPECT_EQ(doc.get_value(1), "k");
    EXPECT_EQ(doc.get_value(2), "en");
    EXPECT_EQ(doc.get_value(3).size(), 8u);
    // Positions are kept for subject and body, not for the sender.
    EXPECT_NE(db.positionlist_begin(*p, "XBEmeet"), db.positionlist_end(*p, "XBEmeet"));
    EXPECT_EQ(db.positionlist_begin(*p, "XFexample"), db.positionlist_end(*p, "XFexample"));
}

TEST(XapianIndex, DirectoryWithAnotherSchemaIsRefused) {
    TempOrdner tmp;
    {
        Suchschema anders = suchindex_schema();
        anders.felder.pop_back();
        auto fremd = XapianIndex::im_ordner(tmp.pfad(), anders);
        ASSERT_TRUE(fremd.has_value()) << fremd.error().text();
    }
    auto index = suchindex_am_ordner_oeffnen(tmp.pfad(), mit_breite(8));
    ASSERT_FALSE(index.has_value());
    EXPECT_EQ(index.error().kind, SearchError::Kind::Text);
    EXPECT_EQ(index.error().text(), "Volltextindex: Der Index in " + tmp.pfad().string() +
                                        " wurde mit einem anderen Schema angelegt");

    // A full-text index of another schema handed over directly is refused as well.
    Suchschema anders = suchindex_schema();
    anders.felder[3].tokenisierer = "kp_en";
    auto im_speicher = XapianIndex::im_speicher(anders);
    ASSERT_TRUE(im_speicher.has_value());
    auto direkt = suchindex_oeffnen(std::move(*im_speicher), mit_breite(8), std::nullopt);
    ASSERT_FALSE(direkt.has_value());
    EXPECT_EQ(direkt.error().kind, SearchError::Kind::Text);
}

TEST(XapianIndex, DirectoryProblemsHaveTheirKind) {
    TempOrdner tmp;
    const fs::path datei = tmp.pfad() / "eine-datei";
    datei_schreiben(datei, "x");
    auto unter_datei = suchindex_am_ordner_oeffnen(datei / "index", mit_breite(8));
    ASSERT_FALSE(unter_datei.has_value());
    EXPECT_EQ(unter_datei.error().kind, SearchError::Kind::Io);

    auto keine_mappe = XapianIndex::im_ordner(datei, suchindex_schema());
    ASSERT_FALSE(keine_mappe.has_value());
    EXPECT_EQ(keine_mappe.error().kind, SearchError::Kind::Dir);

    // The writer holds the engine's lock for as long as the index lives.
    auto erster = oeffnen(tmp.pfad() / "index");
    auto zweiter = suchindex_am_ordner_oeffnen(tmp.pfad() / "index", mit_breite(8));
    ASSERT_FALSE(zweiter.has_value());
    EXPECT_EQ(zweiter.error().kind, SearchError::Kind::Gesperrt);
    EXPECT_TRUE(zweiter.error().text().starts_with(
        "Volltextindex: Der Index ist schon von einem anderen Prozess geöffnet"))
        << zweiter.error().text();
}

// A key of an account without documents is added without a lookup; every
// other write replaces. Either way, within one writer and across a reopen, a
// key ends with one document that its key still reaches.
TEST(XapianIndex, EachKeyKeepsOneDocumentWhetherAddedOrReplaced) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad());
        for (const char* key : {"a/1", "a/2", "a/1", "b/1"})
            ASSERT_TRUE(suchindex_dokument_setzen(index, mail(key)));
        suchindex_entfernen(index, "a/2");
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/2", "Wieder")));
        ASSERT_TRUE(suchindex_commit(index));
        EXPECT_EQ(suchindex_dokumentanzahl(index), 3u);
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/3")));
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/2", "Noch einmal")));
        ASSERT_TRUE(suchindex_commit(index));
        EXPECT_EQ(suchindex_dokumentanzahl(index), 4u);
    }
    auto index = oeffnen(tmp.pfad());
    for (const char* key : {"a/1", "a/3", "b/1", "c/1", "c/1"})
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail(key)));
    ASSERT_TRUE(suchindex_commit(index));
    EXPECT_EQ(suchindex_dokumentanzahl(index), 5u);
    EXPECT_EQ(*suchindex_dokumentschluessel(index),
              (std::vector<std::string>{"a/1", "a/2", "a/3", "b/1", "c/1"}));
    for (const char* key : {"a/1", "a/2", "c/1"}) suchindex_entfernen(index, key);
    ASSERT_TRUE(suchindex_commit(index));
    EXPECT_EQ(suchindex_dokumentanzahl(index), 2u);
}

// Each document's terms with their positions, by key.
std::map<std::string, std::vector<std::pair<std::string, std::vector<Xapian::termpos>>>>
terme_je_dokument(const fs::path& ordner) {
    Xapian::Database db(ordner.string());
    std::map<std::string, std::vector<std::pair<std::string, std::vector<Xapian::termpos>>>> aus;
    for (auto d = db.postlist_begin(""); d != db.postlist_end(""); ++d) {
        auto& terme = aus[db.get_document(*d).get_value(0)];
        for (auto t = db.termlist_begin(*d); t != db.termlist_end(*d); ++t)
            terme.emplace_back(
                *t, std::vector<Xapian::termpos>(t.positionlist_begin(), t.positionlist_end()));
    }
    return aus;
}

// Documents built on many threads at once file the terms and positions that the same
// documents built one after another file: each build has tokenisers of its own for its
// time, and the texts bring more words than a tokeniser keeps, so kept words are dropped
// while other builds run.
TEST(XapianIndex, AufVielenFaedenZugleichGebautWieNacheinander) {
    std::vector<Suchdokument> mails;
    for (int i = 0; i < 240; ++i) {
        std::string text = i % 2 ? "the invoice and the meeting of the week "
                                 : "die Rechnung und der Termin der Woche ";
        for (int j = 0; j < 250; ++j) {
            std::string code;
            for (int n = i * 250 + j; n > 0 || code.empty(); n /= 26)
                code += static_cast<char>('a' + n % 26);
            text += (j % 3 == 0 ? "Übung" : j % 3 == 1 ? "haus" : "GRÖSSE") + code + ' ';
        }
        text += std::string(45, 'x');
        mails.push_back(mail("a/" + std::to_string(i), i % 2 ? "Invoice Ärger" : "Rechnung Ärger",
                             std::move(text)));
    }
    TempOrdner nacheinander;
    {
        auto index = oeffnen(nacheinander.pfad());
        for (const auto& m : mails) ASSERT_TRUE(suchindex_dokument_setzen(index, m));
        ASSERT_TRUE(suchindex_commit(index));
    }
    TempOrdner zugleich;
    {
        auto index = oeffnen(zugleich.pfad());
        constexpr std::size_t faeden = 8;
        std::vector<std::optional<GebautesSuchdokument>> gebaut(mails.size());
        {
            std::vector<std::jthread> bauer;
            for (std::size_t t = 0; t < faeden; ++t)
                bauer.emplace_back([&, t] {
                    for (std::size_t i = t; i < mails.size(); i += faeden)
                        if (auto d = suchindex_dokument_bauen(index, mails[i]))
                            gebaut[i].emplace(std::move(*d));
                });
        }
        for (auto& d : gebaut) {
            ASSERT_TRUE(d);
            ASSERT_TRUE(suchindex_dokument_einfuegen(index, std::move(*d)));
        }
        ASSERT_TRUE(suchindex_commit(index));
    }
    const auto erwartet = terme_je_dokument(nacheinander.pfad());
    ASSERT_EQ(erwartet.size(), mails.size());
    EXPECT_EQ(terme_je_dokument(zugleich.pfad()), erwartet);
}

// A group is filed in order under one take of the lock: of a key given twice
// the later document stays, on a fresh account (added without a lookup) and
// on one with documents (replaced), also when the writer's budget makes it
// commit between the group's documents.
TEST(XapianIndex, GroupFiledInOrderTheLaterDocumentOfAKeyStays) {
    for (const std::uint64_t budget : {std::uint64_t{50'000'000}, std::uint64_t{1}}) {
        SCOPED_TRACE(budget);
        TempOrdner tmp;
        {
            auto e = mit_breite(8);
            e.speicherbudget = budget;
            auto geoeffnet = suchindex_am_ordner_oeffnen(tmp.pfad(), e);
            ASSERT_TRUE(geoeffnet);
            auto& index = *geoeffnet;
            ASSERT_TRUE(suchindex_dokument_setzen(index, mail("b/1", "zz0")));
            ASSERT_TRUE(suchindex_commit(index));
            const std::pair<const char*, const char*> faelle[] = {
                {"a/1", "zz1"}, {"b/1", "zz2"}, {"a/2", "zz3"}, {"a/1", "zz4"}, {"b/1", "zz5"}};
            std::vector<GebautesSuchdokument> gruppe;
            for (const auto& [key, betreff] : faelle) {
                auto g = suchindex_dokument_bauen(index, mail(key, betreff));
                ASSERT_TRUE(g);
                gruppe.push_back(std::move(*g));
            }
            ASSERT_TRUE(suchindex_dokumente_einfuegen(index, gruppe));
            ASSERT_TRUE(suchindex_commit(index));
            EXPECT_EQ(suchindex_dokumentanzahl(index), 3u);
            EXPECT_EQ(*suchindex_dokumentschluessel(index),
                      (std::vector<std::string>{"a/1", "a/2", "b/1"}));
        }
        Xapian::Database db(tmp.pfad().string());
        const std::pair<const char*, bool> terme[] = {{"XSDzz0", false}, {"XSDzz1", false},
                                                      {"XSDzz2", false}, {"XSDzz3", true},
                                                      {"XSDzz4", true},  {"XSDzz5", true}};
        for (const auto& [term, da] : terme) EXPECT_EQ(db.term_exists(term), da) << term;
    }
}

// Keys an earlier version queued in the index's own metadata are handed on
// once (a key too long for the engine came back whole) and gone after the
// next commit; a named note stays where it was.
TEST(XapianIndex, KeysQueuedByAnEarlierVersionAreHandedOnOnce) {
    TempOrdner tmp;
    const std::string lang = "a/" + std::string(300, 'x');
    {
        auto index = oeffnen(tmp.pfad());
        ASSERT_TRUE(suchindex_vermerken(index, "neuaufbau", "1"));
        ASSERT_TRUE(suchindex_commit(index));
    }
    {
        // As the earlier version wrote them: the key itself, or its hash when too long.
        Xapian::WritableDatabase db(tmp.pfad().string(), Xapian::DB_OPEN);
        db.set_metadata("kelvo.warte/a/1", "a/1");
        db.set_metadata("kelvo.warte/a/3", "a/3");
        db.set_metadata("kelvo.warte/\xff" + std::string(64, 'f'), lang);
        db.commit();
    }
    {
        auto index = oeffnen(tmp.pfad());
        auto alt = suchindex_alte_vormerkungen_nehmen(index);
        ASSERT_TRUE(alt) << alt.error().text();
        std::ranges::sort(*alt);
        EXPECT_EQ(*alt, (std::vector<std::string>{"a/1", "a/3", lang}));
        ASSERT_TRUE(suchindex_commit(index));
    }
    auto index = oeffnen(tmp.pfad());
    EXPECT_TRUE(suchindex_alte_vormerkungen_nehmen(index)->empty());
    EXPECT_EQ(*suchindex_vermerk(index, "neuaufbau"), "1");
}

// Keys told done are handed back only by a commit that ran; one queued anew
// meanwhile is not, whether its commit is still to come or has run.
TEST(XapianIndex, DoneKeysAreConfirmedByTheirCommit) {
    auto index = std::move(*suchindex_anlegen({}));
    for (const char* key : {"a/1", "a/2", "a/3"}) {
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail(key)));
        suchindex_vormerkung_erledigt(index, key);
    }
    EXPECT_TRUE(suchindex_unbestaetigt(index, "a/2"));
    EXPECT_EQ(suchindex_unbestaetigte(index), 3u);
    const std::vector<std::string> wieder{"a/2"};
    suchindex_vormerkung_erneuert(index, wieder);
    EXPECT_TRUE(suchindex_bestaetigte_nehmen(index).empty());
    ASSERT_TRUE(suchindex_commit(index));
    EXPECT_EQ(suchindex_unbestaetigte(index), 0u);
    suchindex_vormerkung_erneuert(index, std::vector<std::string>{"a/3"});
    EXPECT_EQ(suchindex_bestaetigte_nehmen(index), std::vector<std::string>{"a/1"});
    EXPECT_TRUE(suchindex_bestaetigte_nehmen(index).empty());
}

// A commit that finds the disk full: the user reads the system's German
// sentence, never the engine's English; the writer lost what it held (the
// keys told done are not confirmed, the loss is counted) and is opened again
// from its last commit at its next use (reads go on while the disk is full);
// once there is room the documents filed then are committed and counted. A small tmpfs in a mount
// namespace of a child's own.
TEST(XapianIndex, FullDiskLosesTheWritersChangesAndReopensWithRoom) {
    TempOrdner tmp;
    const fs::path ordner = tmp.pfad() / "index";
    fs::create_directories(ordner);
    const auto antwort = platform::test::im_mountnamensraum(
        [&] { return ::mount("tmpfs", ordner.c_str(), "tmpfs", 0, "size=2m") == 0; },
        [&]() -> std::string {
            std::string bericht;
            const auto melden = [&](std::string_view was) {
                bericht += was;
                bericht += '\n';
            };
            auto index = suchindex_am_ordner_oeffnen(ordner, mit_breite(8));
            if (!index) return "Öffnen: " + index.error().text();
            if (!suchindex_dokument_setzen(*index, mail("a/vorher")) || !suchindex_commit(*index))
                return "erster Commit scheiterte";
            const fs::path fuellung = ordner / "fuellung";
            {
                std::ofstream aus(fuellung, std::ios::binary);
                const std::string block(4096, 'x');
                while (aus.write(block.data(), block.size())) {
                }
            }
            std::mt19937 gen(7);
            const auto text = [&] {
                std::string t;
                for (int w = 0; w < 2000; ++w) t += "wort" + std::to_string(gen() % 100000) + ' ';
                return t;
            };
            std::expected<void, SearchError> commit;
            for (int i = 0; i < 50 && commit; ++i) {
                const std::string key = "a/" + std::to_string(i);
                if (!suchindex_dokument_setzen(*index, mail(key, "Betreff", text()))) break;
                suchindex_vormerkung_erledigt(*index, key);
                commit = suchindex_commit(*index);
            }
            if (commit) return "die Platte wurde nicht voll";
            melden(commit.error().text());
            melden("verluste " + std::to_string(suchindex_verluste(*index)));
            melden("unbestaetigt " + std::to_string(suchindex_unbestaetigte(*index)));
            auto voll = suchindex_hat_dokument(*index, "a/vorher");
            melden(voll ? "voll offen" : "voll: " + voll.error().text());
            fs::remove(fuellung);
            auto da = suchindex_hat_dokument(*index, "a/vorher");
            melden(da && *da ? "vorher da" : "vorher fehlt");
            if (!suchindex_dokument_setzen(*index, mail("a/danach")) || !suchindex_commit(*index))
                return bericht + "Commit mit Platz scheiterte";
            std::uint64_t frueher = 0;  // committed before the disk was full
            for (int i = 0; i < 50; ++i)
                if (*suchindex_hat_dokument(*index, "a/" + std::to_string(i))) ++frueher;
            melden("dokumente " + std::to_string(suchindex_dokumentanzahl(*index) - frueher));
            return bericht;
        });
    if (!antwort) GTEST_SKIP() << "kein Mount-Namensraum";
    EXPECT_EQ(*antwort,
              "Volltextindex: Auf dem Datenträger ist kein Platz mehr\n"
              "verluste 1\n"
              "unbestaetigt 0\n"
              "voll offen\n"
              "vorher da\n"
              "dokumente 2\n");
}

// Cut full-text files are damage of derived data, told apart from a lock or
// another schema; moved aside, the folder opens as a new empty index.
TEST(XapianIndex, DamagedFilesAreMovedAside) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad());
        ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/1")));
        ASSERT_TRUE(suchindex_commit(index));
    }
    fs::resize_file(tmp.pfad() / "iamglass", 10);
    auto kaputt = suchindex_am_ordner_oeffnen(tmp.pfad(), mit_breite(8));
    ASSERT_FALSE(kaputt.has_value());
    EXPECT_EQ(kaputt.error().kind, SearchError::Kind::Beschaedigt) << kaputt.error().text();
    auto weg = suchindex_beiseitelegen(tmp.pfad());
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_TRUE(fs::exists(*weg / "iamglass"));
    auto neu = oeffnen(tmp.pfad());
    EXPECT_EQ(suchindex_dokumentanzahl(neu), 0u);
}

// Files overwritten under the open writer: the engine's next call finds them damaged, and from
// then on nothing of this process writes into them, not the later calls, not the drop of the
// index (Xapian's close commits what the writer holds, and committing into the damaged files
// read past their blocks: a memory fault under the sanitizers).
TEST(XapianIndex, FilesOverwrittenWhileOpenAreNeverWrittenAgain) {
    TempOrdner tmp;
    std::map<fs::path, std::string> kaputt;
    {
        auto index = oeffnen(tmp.pfad());
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(suchindex_dokument_setzen(index, mail("a/" + std::to_string(i))));
        ASSERT_TRUE(suchindex_commit(index));
        for (const auto& e : fs::directory_iterator(tmp.pfad()))
            if (e.path().extension() == ".glass" || e.path().filename() == "iamglass") {
                const std::string x(fs::file_size(e.path()), 'x');
                std::ofstream(e.path(), std::ios::binary | std::ios::in | std::ios::out) << x;
                kaputt[e.path()] = x;
            }
        ASSERT_FALSE(kaputt.empty());
        for (int runde = 0; runde < 4; ++runde) {
            SCOPED_TRACE(runde);
            for (int i = 0; i < 5; ++i)
                (void)suchindex_dokument_setzen(index, mail("b/" + std::to_string(runde * 5 + i)));
            auto c = suchindex_commit(index);
            ASSERT_FALSE(c.has_value());
            EXPECT_EQ(c.error().kind, SearchError::Kind::Beschaedigt) << c.error().text();
            EXPECT_TRUE(suchindex_beschaedigt(index));
        }
    }
    for (const auto& [datei, inhalt] : kaputt) {
        std::ifstream f(datei, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), inhalt) << datei;
    }
    auto weg = suchindex_beiseitelegen(tmp.pfad());
    ASSERT_TRUE(weg) << weg.error().text();
    auto neu = oeffnen(tmp.pfad());
    ASSERT_TRUE(suchindex_dokument_setzen(neu, mail("c/1")));
    ASSERT_TRUE(suchindex_commit(neu));
    EXPECT_EQ(suchindex_dokumentanzahl(neu), 1u);
}

}  // namespace
}  // namespace kelvo::search
