/*
 * Runs the account commands against a started program state, with the account kind "graph"
 * replaced by one that reaches in-memory handles held by the fixture. A test stores accounts,
 * starts, calls commands and steers the mailbox, the change stream or a thrown error through the
 * account's `Testkonto`. Providers are built anew when needed but share these handles, so what a
 * test changes reaches the running ones. Watchers and commands work on other threads, hence the
 * mutexes and the waiting by polling.
 */
#pragma once

// The fixture of the account command tests: a runtime whose accounts of the test kind share one
// test mailbox with a change stream the test drives, over a real Dovecot.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/dateien/herunterladen.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontoarten.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/mail/mail_seite.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/kontenumgebung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/jmap_attrappe.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/termine.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::shell::kontotest {

namespace fs = std::filesystem;
using test::Ergebnis;
using ::testing::HasSubstr;

// Until `bedingung` holds, with no bound of its own (a loaded machine can outlast any; the
// suite's per-test timeout ends a hang); true then, so the callers' checks read as before.
inline bool bis(const std::function<bool()>& bedingung,
                std::string_view was = "die Bedingung des Kontentests") {
    core::test::abwarten_bis(bedingung, was, std::chrono::milliseconds(10));
    return true;
}

// A change stream the test drives: each poke names one folder, then the stream ends.
class Klingel {
  public:
    // Whether a stream waits for a poke.
    [[nodiscard]] bool wartet() {
        // A count and not a flag, because several streams can wait on the same bell.
        std::lock_guard lock(m_);
        return wartende_ > 0;
    }
    // A poke without a waiting stream is not lost: the name stays queued until a stream takes it.
    void anstossen(std::string ordner) {
        {
            std::lock_guard lock(m_);
            ordner_.push_back(std::move(ordner));
        }
        // Called after the lock is released, so a woken stream can take the mutex at once. One
        // poke serves one stream; the others find the queue empty and wait on.
        cv_.notify_all();
    }

    class Strom final : public core::ChangeSignal {
      public:
        explicit Strom(std::shared_ptr<Klingel> k) : k_(std::move(k)) {}
        core::BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override {
            // Belongs to this stream alone and so needs no lock. Having delivered its one hint,
            // the stream reports its end; a further poke needs a new stream.
            if (fertig_) return std::nullopt;
            std::unique_lock lock(k_->m_);
            ++k_->wartende_;
            // Gives up the mutex while waiting and holds it again on return, so both changes of
            // the counter are guarded. False means stop was requested with an empty queue; a name
            // already queued is still delivered.
            const bool angestossen = k_->cv_.wait(lock, stop, [&] { return !k_->ordner_.empty(); });
            --k_->wartende_;
            if (!angestossen) return std::nullopt;
            fertig_ = true;
            // The name has to be taken out before `pop_front` destroys it.
            core::ChangeHint h{k_->ordner_.front()};
            k_->ordner_.pop_front();
            return h;
        }

      private:
        std::shared_ptr<Klingel> k_;
        bool fertig_ = false;
    };

  private:
    std::mutex m_;
    // The `_any` variant is needed for the wait that takes a stop token.
    std::condition_variable_any cv_;
    std::deque<std::string> ordner_;
    int wartende_ = 0;
};

// The provider of an account of the test kind: the mail operations of a shared test mailbox.
class Durchreiche final : public core::Backend {
  public:
    Durchreiche(std::shared_ptr<sync::test::TestPostfach> p,
                std::shared_ptr<std::atomic<bool>> werfen)
        : p_(std::move(p)), werfen_(std::move(werfen)) {}
    core::Faehigkeiten capabilities() const override { return p_->capabilities(); }
    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        // Throws instead of returning an error, to show how callers cope with an exception from a
        // provider. The flag is read at each call, so a test can switch it during a run; only
        // listing the folders is affected.
        if (*werfen_) throw std::runtime_error("kaputt");
        return p_->list_folders();
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view f,
                                                     core::SyncAnfrage a) override {
        return p_->sync_folder(f, std::move(a));
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        return p_->fetch_message(ids);
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> m) override {
        return p_->apply_mutation(std::move(m));
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view f) override {
        return p_->watch_changes(f);
    }

  private:
    std::shared_ptr<sync::test::TestPostfach> p_;
    std::shared_ptr<std::atomic<bool>> werfen_;
};

// Held by shared pointers because providers and change streams keep using the parts while the test
// holds the same ones.
struct Testkonto {
    std::shared_ptr<sync::test::TestPostfach> postfach =
        std::make_shared<sync::test::TestPostfach>();
    std::shared_ptr<Klingel> klingel = std::make_shared<Klingel>();
    std::shared_ptr<std::atomic<bool>> werfen = std::make_shared<std::atomic<bool>>(false);
};

class Kontobefehle : public mail::test::Postfach {
  protected:
    Kontobefehle() : laufzeit_(2) {
        // Accounts without `protokoll` are of the test kind here; every build of one reaches
        // the same mailbox.
        app::Kontenbetrieb b = app::kontenbetrieb_dieser_fassung();
        // The key must match the kind that `testkonten_starten` stores. The function runs whenever
        // a provider is built, possibly beside the test, so it looks the account up under the
        // lock. An account never passed to `testkonto` fails with "unbekannt".
        b.arten["graph"] = app::Kontoart{
            [this](const auth::MsAnmeldung&, const fs::path&, const app::GemerktesPostfach& k)
                -> std::expected<std::unique_ptr<core::Backend>, std::string> {
                std::lock_guard lock(testkonten_m_);
                auto it = testkonten_.find(app::gemerktes_konto(k));
                if (it == testkonten_.end()) return std::unexpected("unbekannt");
                return std::make_unique<Durchreiche>(it->second.postfach, it->second.werfen);
            },
            {},
            true};
        // Collects notifications as "title: text" instead of showing them.
        b.wege.zeigen = [this](std::string_view titel, std::string_view text) {
            std::lock_guard lock(meldungen_m_);
            meldungen_.emplace_back(std::string(titel) + ": " + std::string(text));
        };
        // Short pauses, 10 ms to 1 s, assigned by position: their order must follow the fields of
        // `pausen`.
        b.pausen = {std::chrono::milliseconds(50), std::chrono::milliseconds(20),
                    std::chrono::milliseconds(20), std::chrono::milliseconds(1'000),
                    std::chrono::milliseconds(10)};
        betrieb_ = std::make_shared<const app::Kontenbetrieb>(std::move(b));
    }

    // The first call for an account sets up its mailbox, later ones return the same entry. The
    // reference stays valid after the lock is released, since a map does not move its entries when
    // others are added.
    Testkonto& testkonto(const std::string& konto) {
        std::lock_guard lock(testkonten_m_);
        auto [it, neu] = testkonten_.try_emplace(konto);
        if (neu) {
            sync::test::standardordner_anlegen(*it->second.postfach);
            // Captures the bell itself and not the map entry, so a stream can keep it alive. The
            // folder argument is ignored: watches on different folders wait on the same bell.
            it->second.postfach->wache_setzen([k = it->second.klingel](std::string_view) {
                return core::BackendResult<std::unique_ptr<core::ChangeSignal>>(
                    std::make_unique<Klingel::Strom>(k));
            });
        }
        return it->second;
    }

    // Stores accounts of the test kind, the first as the main account, and starts again.
    void testkonten_starten(std::initializer_list<const char*> ids) {
        {
            // This connection closes with the block, before `starten` opens the store again. The
            // start made by `SetUp` is still running meanwhile.
            auto db = store::store_open_in_data_dir(datenordner_);
            ASSERT_TRUE(db);
            for (const char* id : ids) {
                ASSERT_TRUE(store::store_add_account(*db, id, id, id, "graph"));
                // One message per mailbox, named after its account: "a" gets "a-1".
                testkonto(id).postfach->ablegen(sync::test::post(std::string(id) + "-1"));
            }
            // Reads the first id, so the list must not be empty.
            ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", *ids.begin()));
        }
        starten();
    }

    // Returns a copy, because notifications can arrive while the test looks at them.
    std::vector<std::string> meldungen() {
        std::lock_guard lock(meldungen_m_);
        return meldungen_;
    }

    void SetUp() override {
        // The start builds the sign-in over the session keyring, so that must be ready first; if
        // it is not, the test body does not run.
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        starten();
    }

    // As the program starts: the core with the stored main account, the reader, the commands.
    void starten() {
        // Replaces `state_`, `zustaende_` and `dispatcher_` and waits without a bound until the
        // previous core is released. A test that keeps its own shared pointer to that core across
        // this call would hang here.
        test::konten_befehle_aufbauen(
            datenordner_,
            {.betrieb = betrieb_, .microsoft = app::ms_login_config(), .aufgaben = true}, laufzeit_,
            state_, zustaende_, dispatcher_);
    }

    Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }
    // A watcher just started may hold the core for its first look, which
    // removal rightly refuses as a running pass: ask again then.
    Ergebnis ohne_abgleich_rufen(const std::string& befehl, const std::string& argumente = "{}") {
        auto a = rufen(befehl, argumente);
        // Dumped to JSON so that it carries the quotes the answer has.
        const auto besetzt = nlohmann::json(app::kEntfernenWaehrendAbgleich).dump();
        (void)bis([&] {
            // Any other answer ends the loop, other errors included. After a repeated call the new
            // answer is checked only after the polling pause.
            if (a.json != besetzt) return true;
            a = rufen(befehl, argumente);
            return false;
        });
        return a;
    }

    nlohmann::json verbinden_argumente(const std::string& adresse, mail::Einstellungen e,
                                       const std::string& imap_kennwort,
                                       const std::string& smtp_kennwort) {
        // The settings go through their own JSON writer and are parsed back, so they nest as an
        // object and not as a string.
        return {{"adresse", adresse},
                {"einstellungen", nlohmann::json::parse(core::json::to_json(e))},
                {"geheimnisse", {{"imap", imap_kennwort}, {"smtp", smtp_kennwort}}},
                {"aufbewahrungTage", nullptr}};
    }

    // Empty when nothing is stored for the account; a keyring that cannot be read also fails the
    // test.
    std::optional<std::string> schluessel(const std::string& konto) {
        auto s = platform::schluesselbund_secret_service()->lesen(auth::kAnmeldeDienst, konto);
        EXPECT_TRUE(s);
        return s ? *s : std::nullopt;
    }

    // Opens the store itself instead of asking `state_`, so it sees what is really stored.
    std::optional<std::string> meta_hauptkonto() {
        auto db = store::store_open_in_data_dir(datenordner_);
        EXPECT_TRUE(db);
        auto w = store::store_get_meta(*db, "ms_konto");
        return w ? *w : std::nullopt;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // dispatcher, the states and the runtime go before the maps and mutexes that the functions in
    // `betrieb_` reach through `this`.
    std::shared_ptr<const app::Kontenbetrieb> betrieb_;
    std::mutex testkonten_m_;
    std::map<std::string, Testkonto> testkonten_;
    std::mutex meldungen_m_;
    std::vector<std::string> meldungen_;
    core::Laufzeit laufzeit_;
    // `ordner` comes from the base class, which is built before this member and destroyed after
    // it.
    fs::path datenordner_ = ordner / "TARVEX";
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_;
    std::optional<Dispatcher> dispatcher_;
};

}  // namespace kelvo::shell::kontotest
