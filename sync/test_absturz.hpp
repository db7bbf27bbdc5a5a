#pragma once

// The crash harness of the outbox and the sync pass: a child process runs two
// flushes and a pass over a real tarvex.db and is killed with SIGKILL at the
// n-th event, where an event is every write to the store's write-ahead log
// (every commit, page by page) and every provider boundary (before a
// mutation is carried out and after it acted, before its answer). Then a new
// process, here the caller, rebuilds the mailbox from the mutations the child
// carried out, runs the recovery (flushes and passes) over the same file and
// checks: no move, draft or send reached the mailbox twice, and the local copy
// equals the mailbox (ids and flags per folder), including a flag set right
// after a move. Header only, free of GoogleTest; for the sync tests and the
// full sweep in bench/.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/volltext.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "store/test_synczaehler.hpp"
#include "sync/auftrag.hpp"
#include "sync/mail_move_refresh.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"
#include "sync/test_postfach.hpp"
#include "sync/test_suchindex.hpp"

namespace kelvo::sync::test {

struct Absturzfall {
    TestPostfach::Zugart art = TestPostfach::Zugart::neue_id;
    bool still = false;  // unknown ids answer success
};

class Absturzlauf {
  public:
    Absturzlauf(std::filesystem::path ordner, Absturzfall fall)
        : ordner_(std::move(ordner)), fall_(fall) {}

    // One kill point (the n-th event, or the n-th provider boundary with
    // `nur_anbieter`): false once the child finished without reaching it.
    // What went wrong is appended to `fehler`.
    bool punkt(std::uint64_t n, bool nur_anbieter, std::vector<std::string>& fehler) {
        // The starting point is built once and copied for every point.
        const auto vorlage = ordner_.string() + "-vorlage";
        if (!std::filesystem::exists(vorlage)) {
            const std::size_t vorher = fehler.size();
            ausgangslage(fehler);
            if (fehler.size() != vorher) return false;
            std::filesystem::copy(ordner_, vorlage);
        }
        std::filesystem::remove_all(ordner_);
        std::filesystem::copy(vorlage, ordner_);
        const pid_t kind = ::fork();
        if (kind == 0) kind_laufen(n, nur_anbieter);
        int status = 0;
        ::waitpid(kind, &status, 0);
        const bool getoetet = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!getoetet && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            fehler.push_back("Punkt " + std::to_string(n) + ": Kind endete unerwartet");
            return false;
        }
        pruefen(n, fehler);
        return getoetet;
    }

  private:
    static constexpr std::array<const char*, 4> ORDNER{"INBOX", "Archiv", "Gesendet", "Entwuerfe"};

    std::filesystem::path datei() const { return ordner_ / "tarvex.db"; }
    std::filesystem::path protokoll() const { return ordner_ / "angewandt.txt"; }

    void postfach_anlegen(TestPostfach& p) const {
        standardordner(p);
        p.zugart_setzen(fall_.art);
        p.unbekannte_still_setzen(fall_.still);
        for (const char* id : {"m1", "m2"}) {
            core::Message m;
            m.id = id;
            m.folder = "INBOX";
            m.thread = id;
            m.from = core::Address{"Anna", "anna@x.de"};
            m.subject = std::string("Betreff ") + id;
            m.received_at = 1'000;
            p.ablegen(std::move(m));
        }
    }
    static void standardordner(TestPostfach& p) {
        p.ordner_anlegen("INBOX", core::FolderRole::inbox);
        p.ordner_anlegen("Archiv", core::FolderRole::archive);
        p.ordner_anlegen("Papierkorb", core::FolderRole::trash);
        p.ordner_anlegen("Gesendet", core::FolderRole::sent);
        p.ordner_anlegen("Entwuerfe", core::FolderRole::drafts);
    }

    static bool alle_ordner(Kontext& ctx, std::int64_t jetzt) {
        for (const char* f : ORDNER)
            if (!sync_folder_step(std::nullopt, ctx, f, jetzt, true)) return false;
        return true;
    }
    static bool flush(Kontext& ctx, TestSuchindex& index, std::int64_t jetzt) {
        if (!reconcile_outbox(ctx, jetzt, 50)) return false;
        (void)mail_move_refresh(ctx, index, jetzt);
        return true;
    }

    // The local copy in sync, then the user's move and flag of m1, a flag of
    // m2 and a sent mail, queued as the mail commands queue them.
    void ausgangslage(std::vector<std::string>& fehler) const {
        std::filesystem::remove_all(ordner_);
        std::filesystem::create_directories(ordner_);
        auto s = store::store_oeffnen(datei());
        if (!s || !store::store_add_account(*s, "a", "A", "a@x.de", "imap")) {
            fehler.push_back("Ausgangslage: Speicher");
            return;
        }
        TestPostfach p;
        postfach_anlegen(p);
        Kontext ctx{"a", *s, p};
        bool ok =
            bool(store::store_replace_folders(*s, "a", *p.list_folders())) && alle_ordner(ctx, 100);
        ok = ok && s->db().stapel(
                       "UPDATE messages SET folder = 'Archiv', is_flagged = 1 WHERE id "
                       "= 'm1'; UPDATE messages SET is_flagged = 1 WHERE id = 'm2'");
        const std::string mime = "Subject: Hallo\r\n\r\nText";
        for (const auto& [m, wann] : std::vector<std::pair<core::Mutation, std::int64_t>>{
                 {core::mutation::Move{"m1", "Archiv"}, 200},
                 {core::mutation::Flag{"m1", true}, 201},
                 {core::mutation::Send{"kp-1", {mime.begin(), mime.end()}}, 202},
                 {core::mutation::Flag{"m2", true}, 203}})
            ok = ok && bool(outbox_mutation_einreihen(*s, "x", "a", m, wann));
        if (!ok) fehler.push_back("Ausgangslage");
    }

    [[noreturn]] void kind_laufen(std::uint64_t n, bool nur_anbieter) const {
        store::test::synczaehler_einschalten();
        store::test::abbruch_bei(n, nur_anbieter);
        auto s = store::store_oeffnen(datei());
        if (!s) std::_Exit(3);
        TestPostfach p;
        postfach_anlegen(p);
        const std::string pfad = protokoll().string();
        p.vor_aufruf(Op::apply_mutation, [](const auto&) { store::test::ereignis(); });
        p.nach_aufruf([pfad](const std::vector<core::Mutation>& ms) {
            // Written before the event: the kill must not lose what the mailbox did.
            std::ofstream aus(pfad, std::ios::app);
            for (const auto& m : ms) aus << mutation_als_json(m) << '\n';
            aus.close();
            store::test::ereignis();
        });
        Kontext ctx{"a", *s, p};
        TestSuchindex index;
        if (!flush(ctx, index, 1'000) || !flush(ctx, index, 2'000) || !alle_ordner(ctx, 3'000))
            std::_Exit(4);
        std::_Exit(0);
    }

    void pruefen(std::uint64_t n, std::vector<std::string>& fehler) const {
        const std::string punkt = "Punkt " + std::to_string(n) + ": ";
        TestPostfach p;
        postfach_anlegen(p);
        std::ifstream ein(protokoll());
        for (std::string zeile; std::getline(ein, zeile);) {
            auto m = mutation_aus_json(zeile);
            if (m) (void)p.apply_mutation({*m});
        }
        auto s = store::store_oeffnen(datei());
        if (!s) {
            fehler.push_back(punkt + "Speicher nicht lesbar");
            return;
        }
        Kontext ctx{"a", *s, p};
        TestSuchindex index;
        for (int runde = 0; runde < 3; ++runde) {
            if (!flush(ctx, index, 10'000 + runde) || !alle_ordner(ctx, 20'000 + runde))
                fehler.push_back(punkt + "Erholung scheiterte");
        }

        int zuege = 0;
        int sendungen = 0;
        for (const auto& m : p.angewandt()) {
            zuege += std::holds_alternative<core::mutation::Move>(m) ? 1 : 0;
            sendungen += std::holds_alternative<core::mutation::Send>(m) ? 1 : 0;
        }
        if (zuege > 1) fehler.push_back(punkt + "Verschieben doppelt");
        if (sendungen > 1) fehler.push_back(punkt + "Senden doppelt");

        for (const char* f : ORDNER) {
            std::set<std::pair<std::string, bool>> dort;
            for (const auto& m : p.inhalt(f)) dort.emplace(m.id, m.is_flagged);
            std::set<std::pair<std::string, bool>> hier;
            auto a = s->db().vorbereiten_einmalig(
                "SELECT id, is_flagged FROM messages WHERE account = 'a' AND folder = ?1");
            if (!a) continue;
            a->binden(f);
            auto zeilen =
                a->alle([](const store::Zeile& z)
                            -> std::expected<std::pair<std::string, bool>, store::StoreError> {
                    auto id = z.text(0);
                    auto flag = z.flag(1);
                    if (!id || !flag) return std::unexpected(store::StoreError::db("Zeile"));
                    return std::pair{*id, *flag};
                });
            if (zeilen) hier.insert(zeilen->begin(), zeilen->end());
            if (hier != dort) fehler.push_back(punkt + "lokale Kopie weicht ab in " + f);
        }
        // Every stored message is in the full-text index or waits for it as a note; once the
        // index thread applied the notes, every one is in it and the index matches the rows.
        const auto zahl = [&](const char* sql) -> std::int64_t {
            auto a = s->db().vorbereiten_einmalig(sql);
            if (!a) return -1;
            auto n = a->erste([](const store::Zeile& z) { return z.i64(0); });
            return n && *n ? **n : -1;
        };
        if (zahl("SELECT count(*) FROM messages WHERE rowid NOT IN (SELECT id FROM "
                 "mail_fts_docsize) AND rowid NOT IN (SELECT zeile FROM volltext_notizen WHERE "
                 "nr > (SELECT CAST(value AS INTEGER) FROM volltext.stand WHERE key = 'bis'))") !=
            0)
            fehler.push_back(punkt + "Mail weder im Volltextindex noch vorgemerkt");
        for (;;) {
            auto rest = store::store_volltext_anwenden(*s, 500, true);
            if (!rest) fehler.push_back(punkt + "Notizen: " + rest.error().text());
            if (!rest || *rest == 0) break;
        }
        if (zahl("SELECT count(*) FROM messages WHERE rowid NOT IN (SELECT id FROM "
                 "mail_fts_docsize)") != 0 ||
            zahl("SELECT count(*) FROM volltext_notizen") != 0 ||
            zahl("SELECT count(*) FROM (SELECT m.rowid, subject, b.body_text FROM messages m "
                 "LEFT JOIN message_bodies b ON b.zeile = m.rowid EXCEPT SELECT rowid, subject, "
                 "body_text FROM volltext.inhalt)") != 0 ||
            !s->db().stapel("INSERT INTO mail_fts(mail_fts, rank) VALUES('integrity-check', 1)"))
            fehler.push_back(punkt + "Volltextindex weicht ab");
        // Every row has its bodies, and no bodies outlive their row.
        if (zahl("SELECT (SELECT count(*) FROM messages WHERE rowid NOT IN (SELECT zeile FROM "
                 "message_bodies)) + (SELECT count(*) FROM message_bodies WHERE zeile NOT IN "
                 "(SELECT rowid FROM messages)) + (SELECT count(*) FROM messages m JOIN "
                 "message_bodies b ON b.zeile = m.rowid WHERE m.vorschau IS NOT "
                 "substr(b.body_text, 1, 160))") != 0)
            fehler.push_back(punkt + "Nachrichtentexte weichen von den Zeilen ab");
        // m1 was flagged right after its move: the flag reached it wherever it went.
        bool markiert = false;
        for (const char* f : ORDNER)
            for (const auto& m : p.inhalt(f))
                if (m.subject == "Betreff m1") markiert = m.is_flagged;
        if (!markiert) fehler.push_back(punkt + "Markierung nach dem Verschieben verloren");
    }

    std::filesystem::path ordner_;
    Absturzfall fall_;
};

// Every `schritt`-th kill point until the child runs through; answers the
// number of points tried. With `nur_anbieter` the points are the provider
// boundaries alone.
inline std::uint64_t absturz_durchlaufen(const std::filesystem::path& ordner, Absturzfall fall,
                                         std::uint64_t schritt, bool nur_anbieter,
                                         std::vector<std::string>& fehler) {
    std::filesystem::remove_all(ordner.string() + "-vorlage");
    Absturzlauf lauf(ordner, fall);
    std::uint64_t punkte = 0;
    for (std::uint64_t n = 1;; n += schritt) {
        ++punkte;
        if (!lauf.punkt(n, nur_anbieter, fehler)) break;
    }
    std::filesystem::remove_all(ordner);
    std::filesystem::remove_all(ordner.string() + "-vorlage");
    return punkte;
}

}  // namespace kelvo::sync::test
