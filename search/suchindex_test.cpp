#include "search/suchindex.hpp"

#include <gtest/gtest.h>
#include <xapian.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "platform/testdata/mountnamensraum.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;

class TempOrdner {
  public:
    TempOrdner() {
        std::string muster = (fs::temp_directory_path() / "kelvo-suchindex-XXXXXX").string();
        pfad_ = ::mkdtemp(muster.data());
    }
    ~TempOrdner() {
        std::error_code ec;
        fs::remove_all(pfad_, ec);
    }
    [[nodiscard]] const fs::path& pfad() const { return pfad_; }

  private:
    fs::path pfad_;
};

Vektoreinstellungen mit_breite(std::size_t breite) {
    Vektoreinstellungen e;
    e.breite = breite;
    return e;
}

Suchdokument mail(std::string key, std::string subject = "Rechnung", std::string body = "Hallo") {
    Suchdokument d;
    d.account = key.substr(0, key.find('/'));
    d.key = std::move(key);
    d.subject = std::move(subject);
    d.body = std::move(body);
    d.sender = "Erika Muster <erika@example.com>";
    d.received_at = 1'700'000'000'000;
    return d;
}

std::vector<float> zufallsvektor(std::mt19937& gen, std::size_t breite) {
    std::normal_distribution<float> verteilung;
    std::vector<float> v(breite);
    for (auto& x : v) x = verteilung(gen);
    return v;
}

std::string datei_lesen(const fs::path& pfad) {
    std::ifstream in(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void datei_schreiben(const fs::path& pfad, std::string_view text) {
    std::ofstream out(pfad, std::ios::binary | std::ios::trunc);
    out << text;
}

Suchindex oeffnen(const fs::path& ordner, std::size_t breite = 8) {
    auto index = suchindex_am_ordner_oeffnen(ordner, mit_breite(breite));
    EXPECT_TRUE(index.has_value()) << index.error().text();
    return std::move(*index);
}

// --- full-text part -----------------------------------------------------------------------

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

// --- vector part --------------------------------------------------------------------------

TEST(Vektoren, SavedAndLoadedAnswerTheSameNeighbours) {
    TempOrdner tmp;
    std::mt19937 gen(7);
    std::vector<std::vector<float>> anfragen;
    for (int i = 0; i < 10; ++i) anfragen.push_back(zufallsvektor(gen, 16));
    std::vector<std::vector<std::pair<std::string, float>>> vorher;
    {
        auto index = oeffnen(tmp.pfad(), 16);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(
                suchindex_vektor_setzen(index, "a/" + std::to_string(i), zufallsvektor(gen, 16)));
        }
        for (const auto& q : anfragen) vorher.push_back(*suchindex_vektorsuche(index, q, 10));
        auto gesichert = suchindex_vektoren_sichern_bei_bedarf(index, true);
        ASSERT_TRUE(gesichert.has_value()) << gesichert.error().text();
        EXPECT_TRUE(*gesichert);
        EXPECT_EQ(suchindex_ausstehend(index), 0u);
    }
    EXPECT_FALSE(fs::exists(tmp.pfad() / "vektoren.usearch.neu"));
    for (const auto& e : fs::directory_iterator(tmp.pfad()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".kelvo-")) << e.path();

    auto index = oeffnen(tmp.pfad(), 16);
    EXPECT_EQ(suchindex_ladestand(index),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 300, {}}));
    EXPECT_EQ(suchindex_ladestand(index).name(), "geladen");
    EXPECT_EQ(suchindex_vektoranzahl(index), 300u);
    for (std::size_t i = 0; i < anfragen.size(); ++i) {
        auto nachher = suchindex_vektorsuche(index, anfragen[i], 10);
        ASSERT_TRUE(nachher.has_value());
        EXPECT_EQ(*nachher, vorher[i]) << "Anfrage " << i;
        EXPECT_EQ(nachher->size(), 10u);
    }
}

TEST(Vektoren, RemovedKeyLeavesResultsAndKeyMap) {
    TempOrdner tmp;
    std::mt19937 gen(11);
    const auto v1 = zufallsvektor(gen, 8);
    const auto v2 = zufallsvektor(gen, 8);
    {
        auto index = oeffnen(tmp.pfad());
        ASSERT_TRUE(suchindex_dokument_setzen(index, [&] {
            auto d = mail("a/1");
            d.vector = v1;
            return d;
        }()));
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", v2));
        auto treffer = suchindex_vektorsuche(index, v1, 2);
        ASSERT_TRUE(treffer.has_value());
        ASSERT_EQ(treffer->size(), 2u);
        EXPECT_EQ((*treffer)[0].first, "a/1");
        EXPECT_NEAR((*treffer)[0].second, 1.0f, 1e-5);

        const auto vorher = suchindex_ausstehend(index);
        suchindex_entfernen(index, "a/1");
        EXPECT_EQ(suchindex_ausstehend(index), vorher + 1);
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/1"));
        EXPECT_TRUE(suchindex_hat_vektor(index, "a/2"));
        EXPECT_EQ(suchindex_vektoranzahl(index), 1u);
        auto danach = suchindex_vektorsuche(index, v1, 5);
        ASSERT_TRUE(danach.has_value());
        ASSERT_EQ(danach->size(), 1u);
        EXPECT_EQ((*danach)[0].first, "a/2");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    const auto zuordnung =
        nlohmann::json::parse(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"));
    EXPECT_EQ(zuordnung, nlohmann::json::parse(R"([[1,"a/2"]])"));
    auto index = oeffnen(tmp.pfad());
    EXPECT_FALSE(suchindex_hat_vektor(index, "a/1"));
    EXPECT_EQ(suchindex_vektoranzahl(index), 1u);
}

TEST(Vektoren, SameKeyKeepsItsIdAndOneEntry) {
    TempOrdner tmp;
    {
        auto index = oeffnen(tmp.pfad(), 4);
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/x", std::vector<float>{1, 0, 0, 0}));
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/y", std::vector<float>{0, 1, 0, 0}));
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/x", std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(suchindex_vektoranzahl(index), 2u);
        auto treffer = suchindex_vektorsuche(index, std::vector<float>{0, 0, 1, 0}, 1);
        ASSERT_TRUE(treffer.has_value());
        ASSERT_EQ(treffer->size(), 1u);
        EXPECT_EQ((*treffer)[0].first, "a/x");
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    EXPECT_EQ(nlohmann::json::parse(datei_lesen(tmp.pfad() / "vektoren.schluessel.json")).size(),
              2u);
    const auto text = datei_lesen(tmp.pfad() / "vektoren.schluessel.json");
    EXPECT_TRUE(text == R"([[0,"a/x"],[1,"a/y"]])" || text == R"([[1,"a/y"],[0,"a/x"]])") << text;
}

TEST(Vektoren, WrongLengthIsRefusedBeforeAnythingChanges) {
    auto index = std::move(*suchindex_anlegen(mit_breite(64)));
    const std::vector<float> drei = {1, 2, 3};
    auto d = mail("a/1");
    d.vector = drei;

    std::vector<SearchError> fehler;
    fehler.push_back(suchindex_dokument_setzen(index, d).error());
    fehler.push_back(suchindex_vektor_setzen(index, "a/1", drei).error());
    fehler.push_back(suchindex_vektorsuche(index, drei, 3).error());
    for (const auto& f : fehler) {
        EXPECT_EQ(f, SearchError::dimension(64, 3));
        EXPECT_EQ(f.text(), "Falsche Vektorlänge: erwartet 64, bekommen 3");
    }
    ASSERT_TRUE(suchindex_commit(index));
    EXPECT_EQ(suchindex_dokumentanzahl(index), 0u);
    EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
}

TEST(Vektoren, EmptySearchesAndRemovalsOfNothing) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    auto leer = suchindex_vektorsuche(index, std::vector<float>{1, 0, 0, 0}, 5);
    ASSERT_TRUE(leer.has_value());
    EXPECT_TRUE(leer->empty());

    suchindex_entfernen(index, "a/nichts");
    EXPECT_EQ(suchindex_ausstehend(index), 0u);

    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", std::vector<float>{1, 0, 0, 0}));
    auto null = suchindex_vektorsuche(index, std::vector<float>{1, 0, 0, 0}, 0);
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->empty());
}

TEST(Vektoren, GrowsPastItsFirstCapacity) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    std::mt19937 gen(3);
    for (int i = 0; i < 2500; ++i) {
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/" + std::to_string(i), zufallsvektor(gen, 4)))
            << i;
    }
    EXPECT_EQ(suchindex_vektoranzahl(index), 2500u);
}

TEST(Vektoren, SavesWhenNeededOnlyFromFiveThousandPending) {
    TempOrdner tmp;
    auto index = oeffnen(tmp.pfad(), 4);
    const std::vector<float> v = {1, 2, 3, 4};
    for (int i = 0; i < 4999; ++i) ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    EXPECT_EQ(suchindex_ausstehend(index), 4999u);
    auto nein = suchindex_vektoren_sichern_bei_bedarf(index, false);
    ASSERT_TRUE(nein.has_value());
    EXPECT_FALSE(*nein);
    EXPECT_FALSE(fs::exists(tmp.pfad() / "vektoren.usearch"));

    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    auto ja = suchindex_vektoren_sichern_bei_bedarf(index, false);
    ASSERT_TRUE(ja.has_value());
    EXPECT_TRUE(*ja);
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    EXPECT_TRUE(fs::exists(tmp.pfad() / "vektoren.usearch"));
    EXPECT_TRUE(fs::exists(tmp.pfad() / "vektoren.schluessel.json"));

    // Nothing pending: even a forced save writes nothing.
    auto nichts = suchindex_vektoren_sichern_bei_bedarf(index, true);
    ASSERT_TRUE(nichts.has_value());
    EXPECT_FALSE(*nichts);
}

TEST(Vektoren, InMemoryEverySaveSucceedsAndWritesNothing) {
    auto index = std::move(*suchindex_anlegen(mit_breite(4)));
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", std::vector<float>{1, 2, 3, 4}));
    auto gesichert = suchindex_vektoren_sichern_bei_bedarf(index, true);
    ASSERT_TRUE(gesichert.has_value());
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    auto breite = suchindex_vektorbreite_setzen(index, 8);
    ASSERT_TRUE(breite.has_value());
    EXPECT_TRUE(*breite);
    EXPECT_EQ(suchindex_ladestand(index).name(), "verworfen");
}

// Prepares a directory holding the vector files of two keys a/0 (id 0) and a/1 (id 1).
void zwei_vektoren_sichern(const fs::path& ordner, std::size_t breite = 4) {
    auto index = oeffnen(ordner, breite);
    std::vector<float> v(breite, 0.0f);
    v[0] = 1;
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/0", v));
    v[1] = 1;
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
}

TEST(Vektoren, LoadStateOfTheVectorFiles) {
    struct Fall {
        const char* name;
        std::function<void(const fs::path&)> vorbereiten;
        Vektorladestand::Kind erwartet;
        std::size_t anzahl;           // vectors in the index after opening
        std::string meldung_beginnt;  // Verworfen
    };
    const Fall faelle[] = {
        {"keine_dateien", [](const fs::path&) {}, Vektorladestand::Kind::Neu, 0, ""},
        {"nur_vektordatei",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             fs::remove(o / "vektoren.schluessel.json");
         },
         Vektorladestand::Kind::Neu, 0, ""},
        {"beide", [](const fs::path& o) { zwei_vektoren_sichern(o); },
         Vektorladestand::Kind::Geladen, 2, ""},
        {"zuordnung_ist_objekt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"({"0":"a/0"})");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"zuordnung_mit_bruchzahl",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0.0,"a/0"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"zuordnung_kein_json",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", "[[0,\"a/0\"]");
         },
         Vektorladestand::Kind::Verworfen, 0, "Zuordnung unlesbar: "},
        {"vektordatei_kaputt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.usearch", "kein Index");
         },
         Vektorladestand::Kind::Verworfen, 0, "Vektoren unlesbar: "},
        {"vektordatei_andere_breite", [](const fs::path& o) { zwei_vektoren_sichern(o, 6); },
         Vektorladestand::Kind::Verworfen, 0,
         "Vektoren unlesbar: die Datei hat die Vektorbreite 6 statt 4"},
        // Files of two different saves (a crash between the two renames):
        // the vector part starts empty and is embedded again.
        {"zuordnung_nennt_fremde_id",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"],[7,"a/7"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
        {"zuordnung_aelter_als_vektoren",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
        {"zuordnung_doppelt",
         [](const fs::path& o) {
             zwei_vektoren_sichern(o);
             datei_schreiben(o / "vektoren.schluessel.json", R"([[0,"a/0"],[0,"a/1"]])");
         },
         Vektorladestand::Kind::Verworfen, 0, std::string(vektoren_unpassend)},
    };
    for (const auto& f : faelle) {
        TempOrdner tmp;
        f.vorbereiten(tmp.pfad());
        auto index = suchindex_am_ordner_oeffnen(tmp.pfad(), mit_breite(4));
        ASSERT_TRUE(index.has_value()) << f.name << ": " << index.error().text();
        const auto& stand = suchindex_ladestand(*index);
        EXPECT_EQ(stand.kind, f.erwartet) << f.name;
        EXPECT_EQ(suchindex_vektoranzahl(*index), f.anzahl) << f.name;
        EXPECT_TRUE(stand.meldung.starts_with(f.meldung_beginnt))
            << f.name << ": " << stand.meldung;
        if (f.erwartet == Vektorladestand::Kind::Verworfen) {
            EXPECT_FALSE(suchindex_hat_vektor(*index, "a/0")) << f.name;
        }
    }
}

// A key map of another save than the vector file is not trusted in part:
// the vector part starts empty, says so on standard error, and the next
// save writes two files that belong together again.
TEST(Vektoren, FilesOfDifferentSavesStartEmpty) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    datei_schreiben(tmp.pfad() / "vektoren.schluessel.json", R"([[0,"a/0"],[7,"a/7"]])");
    {
        testing::internal::CaptureStderr();
        auto index = oeffnen(tmp.pfad(), 4);
        // The count waits for the files, read after the opening.
        EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Vektorindex: " + std::string(vektoren_unpassend) + "\n");
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/0"));

        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/neu", std::vector<float>{0, 0, 1, 0}));
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
        EXPECT_EQ(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"), R"([[0,"a/neu"]])");
    }
    auto wieder = oeffnen(tmp.pfad(), 4);
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 1, {}}));
}

// The vector files are read after the opening: a search by meaning, a
// lookup and a change asked at once wait for them, so none sees a part
// without its saved vectors.
TEST(Vektoren, UsesRightAfterTheOpeningWaitForTheFiles) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    {
        auto index = oeffnen(tmp.pfad(), 4);
        auto treffer = suchindex_vektorsuche(index, std::vector<float>{0, 1, 0, 0}, 1);
        ASSERT_TRUE(treffer);
        ASSERT_EQ(treffer->size(), 1u);
        EXPECT_EQ((*treffer)[0].first, "a/1");
    }
    {
        auto index = oeffnen(tmp.pfad(), 4);
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", std::vector<float>{0, 0, 1, 0}));
        EXPECT_TRUE(suchindex_hat_vektor(index, "a/0"));
        EXPECT_EQ(suchindex_vektoranzahl(index), 3u);
        ASSERT_TRUE(suchindex_vektoren_sichern_bei_bedarf(index, true));
    }
    {
        // Dropped before anything asked for the vectors: the close waits for the read.
        auto index = oeffnen(tmp.pfad(), 4);
    }
    auto wieder = oeffnen(tmp.pfad(), 4);
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 3, {}}));
}

TEST(Vektoren, WidthChangeEmptiesAndWritesAtOnce) {
    TempOrdner tmp;
    zwei_vektoren_sichern(tmp.pfad());
    {
        auto index = oeffnen(tmp.pfad(), 4);
        ASSERT_EQ(suchindex_vektoranzahl(index), 2u);

        for (std::size_t gleich : {std::size_t{0}, std::size_t{4}}) {
            auto nein = suchindex_vektorbreite_setzen(index, gleich);
            ASSERT_TRUE(nein.has_value());
            EXPECT_FALSE(*nein) << gleich;
            EXPECT_EQ(suchindex_vektoranzahl(index), 2u);
        }

        auto ja = suchindex_vektorbreite_setzen(index, 8);
        ASSERT_TRUE(ja.has_value()) << ja.error().text();
        EXPECT_TRUE(*ja);
        EXPECT_EQ(suchindex_vektorbreite(index), 8u);
        EXPECT_EQ(suchindex_vektoranzahl(index), 0u);
        EXPECT_EQ(suchindex_ausstehend(index), 0u);
        EXPECT_FALSE(suchindex_hat_vektor(index, "a/0"));
        EXPECT_EQ(suchindex_ladestand(index), (Vektorladestand{Vektorladestand::Kind::Verworfen, 0,
                                                               "Vektorbreite auf 8 umgestellt"}));
        EXPECT_EQ(suchindex_ladestand(index).name(), "verworfen");
        EXPECT_EQ(datei_lesen(tmp.pfad() / "vektoren.schluessel.json"), "[]");
        ASSERT_TRUE(suchindex_vektor_setzen(index, "a/0", std::vector<float>(8, 1.0f)));
    }
    // The empty part of the new width was written at once; the later vector was not saved.
    auto wieder = oeffnen(tmp.pfad(), 8);
    EXPECT_EQ(suchindex_ladestand(wieder),
              (Vektorladestand{Vektorladestand::Kind::Geladen, 0, {}}));
    EXPECT_EQ(suchindex_vektoranzahl(wieder), 0u);
}

// --- writes carried out after the core -------------------------------------------------

// A prepared write lets the core go: a command that takes the core meanwhile
// reads counts and neighbours without waiting for it, a change of the part
// being written lands after it, and closing the index (a core replaced)
// waits for it, so the files hold what was prepared.
TEST(Indexschreibung, BefehleLaufenWaehrendDesSchreibens) {
    using namespace std::chrono_literals;
    struct Fall {
        const char* name;
        bool commit;
    };
    for (const Fall& fall : {Fall{"commit", true}, Fall{"vektoren", false}}) {
        SCOPED_TRACE(fall.name);
        TempOrdner tmp;
        std::mutex kern;  // stands for the core's lock
        std::optional<Suchindex> index(oeffnen(tmp.pfad(), 4));
        std::mt19937 gen(3);
        for (int i = 0; i < 50; ++i) {
            auto d = mail("a/" + std::to_string(i));
            d.vector = zufallsvektor(gen, 4);
            ASSERT_TRUE(suchindex_dokument_setzen(*index, d));
        }
        if (!fall.commit) {
            ASSERT_TRUE(suchindex_commit(*index));
        }
        Indexschreibung schreibung;
        {
            std::lock_guard k(kern);
            schreibung = fall.commit ? suchindex_commit_vorbereiten(*index)
                                     : suchindex_vektorsicherung_vorbereiten(*index, true);
        }
        ASSERT_TRUE(schreibung);

        std::mutex m;
        std::condition_variable cv;
        bool gelesen = false;
        std::thread befehl([&] {
            std::lock_guard k(kern);
            EXPECT_EQ(suchindex_dokumentanzahl(*index), fall.commit ? 0u : 50u);
            EXPECT_EQ(suchindex_vektoranzahl(*index), 50u);
            EXPECT_TRUE(suchindex_hat_vektor(*index, "a/7"));
            auto nah = suchindex_vektorsuche(*index, zufallsvektor(gen, 4), 3);
            EXPECT_TRUE(nah && nah->size() == 3u);
            if (!fall.commit) {
                EXPECT_TRUE(*suchindex_hat_dokument(*index, "a/7"));
            }
            {
                std::lock_guard l(m);
                gelesen = true;
            }
            cv.notify_all();
            // Waits for the save, which thus keeps this vector.
            if (!fall.commit) suchindex_entfernen(*index, "a/7");
        });
        {
            std::unique_lock l(m);
            EXPECT_TRUE(cv.wait_for(l, 60s, [&] { return gelesen; }))
                << "der Befehl wartete auf das Schreiben";
        }
        std::thread schliessen([&] {
            std::lock_guard k(kern);
            index.reset();
        });
        auto r = schreibung.ausfuehren();
        EXPECT_TRUE(r) << r.error().text();
        EXPECT_FALSE(schreibung);
        befehl.join();
        schliessen.join();

        auto wieder = oeffnen(tmp.pfad(), 4);
        // The removal took the document as well, after the save.
        EXPECT_EQ(suchindex_dokumentanzahl(wieder), fall.commit ? 50u : 49u);
        if (!fall.commit) {
            EXPECT_EQ(suchindex_vektoranzahl(wieder), 50u);
            EXPECT_TRUE(suchindex_hat_vektor(wieder, "a/7"));
        }
    }
}

// A save made apart counts only once it has run (the queue deletes its rows
// by that count); one dropped unrun leaves its changes pending.
TEST(Indexschreibung, VektorsicherungZaehltErstNachDemSchreiben) {
    TempOrdner tmp;
    auto index = oeffnen(tmp.pfad(), 4);
    const std::vector<float> v = {1, 2, 3, 4};
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/1", v));
    EXPECT_FALSE(suchindex_vektorsicherung_vorbereiten(index, false));
    auto s = suchindex_vektorsicherung_vorbereiten(index, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(suchindex_ausstehend(index), 1u);
    EXPECT_EQ(suchindex_vektorsicherungen(index), 0u);
    ASSERT_TRUE(s.ausfuehren());
    EXPECT_EQ(suchindex_ausstehend(index), 0u);
    EXPECT_EQ(suchindex_vektorsicherungen(index), 1u);
    EXPECT_FALSE(suchindex_vektorsicherung_vorbereiten(index, true));
    ASSERT_TRUE(suchindex_vektor_setzen(index, "a/2", v));
    auto verworfen = suchindex_vektorsicherung_vorbereiten(index, true);
    ASSERT_TRUE(verworfen);
    verworfen = Indexschreibung();
    EXPECT_EQ(suchindex_ausstehend(index), 1u);
    EXPECT_TRUE(suchindex_vektorsicherung_vorbereiten(index, true));
}

TEST(Suchfehler, DisplayTexts) {
    EXPECT_EQ(SearchError::text_fehler("x").text(), "Volltextindex: x");
    EXPECT_EQ(SearchError::vektor("x").text(), "Vektorindex: x");
    EXPECT_EQ(SearchError::dimension(64, 3).text(), "Falsche Vektorlänge: erwartet 64, bekommen 3");
    EXPECT_EQ(SearchError::io("x").text(), "Ein-/Ausgabe: x");
    EXPECT_EQ(suchfehler_text(SearchError::dir("x")), "Indexverzeichnis: x");
}

}  // namespace
}  // namespace kelvo::search
