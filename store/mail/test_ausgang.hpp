#pragma once

// An outbox claim let go while another connection reads its row: a flush that finds its server
// gone releases the claim and ends its run between that reader's read of the row and its look at
// the running claims. The reader's `outbox` is a temporary view over the table whose condition,
// met while the statement reads from its snapshot, lets the claim go once from the writer's
// connection, so the interleaving is the same in every run.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/testdata/testordner.hpp"
#include "store/mail/ausgangsfehler.hpp"
#include "store/mail/outbox.hpp"
#include "store/store.hpp"

namespace kelvo::store::test {

// tarvex.db of a test folder through two connections, the flush's and a reader's, with the
// imap account "a".
struct KernUndLeser {
    platform::test::Testordner daten;
    Store kern = oeffnen(daten);
    Store leser = oeffnen(daten);
    KernUndLeser() {
        EXPECT_TRUE(kern.db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'imap')"));
    }

  private:
    static Store oeffnen(const platform::test::Testordner& d) {
        auto s = store_open_in_data_dir(d.pfad());
        if (!s) throw std::runtime_error("tarvex.db: " + s.error().text());
        return std::move(*s);
    }
};

class FreigabeBeimLesen {
  public:
    // `marke` is a pending order of `konto` in `schreiber`'s database, which `leser` reads too.
    FreigabeBeimLesen(Store& schreiber, Store& leser, std::string konto, std::string marke)
        : schreiber_(schreiber), konto_(std::move(konto)), marke_(std::move(marke)) {
        aktuell() = this;
        EXPECT_TRUE(leser.db().textfunktion_anmelden("kelvo_test_dazwischen", &dazwischen));
        EXPECT_TRUE(
            leser.db().stapel("CREATE TEMP VIEW outbox AS SELECT * FROM main.outbox WHERE "
                              "kelvo_test_dazwischen(client_token)>=0"));
        leser_ = &leser;
    }
    ~FreigabeBeimLesen() {
        EXPECT_TRUE(leser_->db().stapel("DROP VIEW temp.outbox"));
        aktuell() = nullptr;
    }
    FreigabeBeimLesen(const FreigabeBeimLesen&) = delete;
    FreigabeBeimLesen& operator=(const FreigabeBeimLesen&) = delete;

    // Claimed by this process as a flush claims it, let go at the reader's next read of its row.
    void beanspruchen() {
        laeuft_.emplace(marke_);
        auto n = store_mark_outbox_started(schreiber_, konto_, marke_, 5);
        EXPECT_TRUE(n && *n == 1);
        bereit_ = true;
    }
    [[nodiscard]] bool freigegeben() const { return freigegeben_; }

  private:
    static FreigabeBeimLesen*& aktuell() {
        static FreigabeBeimLesen* f = nullptr;
        return f;
    }
    static std::int64_t dazwischen(std::string_view marke) {
        auto* f = aktuell();
        if (f == nullptr || !f->bereit_ || marke != f->marke_) return 0;
        f->bereit_ = false;
        // The server was not reached: the claim goes back with the reason, and the run ends.
        EXPECT_TRUE(store_set_outbox_attempts(f->schreiber_, f->marke_, "Netz weg", 0));
        f->laeuft_.reset();
        f->freigegeben_ = true;
        return 0;
    }

    Store& schreiber_;
    Store* leser_ = nullptr;
    std::string konto_, marke_;
    std::optional<LaufenderAuftrag> laeuft_;
    bool bereit_ = false, freigegeben_ = false;
};

}  // namespace kelvo::store::test
