/*
 * Drives the single-folder step against test mailboxes, one for the main account "a" and one for
 * the shared account "team", which has its own store. A test files mail with the provider, calls
 * the step and compares the number stored, then what reached the search index. The step looks
 * folders up in the store, so the setup must write the folder lists before any call.
 */
#include "app/abgleich/einzelordner.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

using core::FolderRole;
using sync::test::Op;
using sync::test::TestPostfach;

constexpr std::int64_t jetzt = 1'700'000'000'000;
constexpr std::int64_t tag = 86'400'000;

// Names no account, since mail for both mailboxes is made here; the step's caller names it.
core::Message post(std::string id, std::string folder, std::int64_t zeit) {
    auto m = store::test::nachricht(std::move(id), zeit, std::move(folder));
    m.account.clear();
    return m;
}

// `kern` is built from `postfach` and so must stay declared after it.
struct Einzel : ::testing::Test {
    std::shared_ptr<TestPostfach> postfach = std::make_shared<TestPostfach>();
    std::shared_ptr<TestPostfach> geteilt = std::make_shared<TestPostfach>();
    Kern kern = test::kern_mit(postfach);

    void SetUp() override {
        for (auto* p : {postfach.get(), geteilt.get()}) {
            p->ordner_anlegen("INBOX", FolderRole::inbox);
            p->ordner_anlegen("Spam", FolderRole::junk);
        }
        kern.geteilte_postfaecher.emplace_back(
            "team", Kontozugang{store::test::speicher_mit_konten(), geteilt});
        store::test::sql(kern.geteilte_postfaecher[0].second.speicher,
                         "INSERT INTO accounts VALUES ('team', 'T', 't@x.de', 'ews')");
        // One provider's list serves both stores because both mailboxes were given the same two
        // folders.
        auto ordner = postfach->list_folders().value();
        ASSERT_TRUE(store::store_replace_folders(kern.haupt.speicher, "a", ordner));
        ASSERT_TRUE(store::store_replace_folders(kern.geteilte_postfaecher[0].second.speicher,
                                                 "team", ordner));
    }
};

TEST_F(Einzel, UnbekanntesErgibtNullOhneAnbieter) {
    struct Fall {
        const char* konto;
        const char* ordner;
    };
    // "A" differs from the main account only in case, so names must match exactly.
    const Fall faelle[] = {{"A", "INBOX"}, {"x", "INBOX"}, {"a", "Nix"}};
    for (const auto& f : faelle) {
        EXPECT_EQ(einzelordner_abgleichen(kern, f.konto, f.ordner, jetzt), 0u) << f.konto;
    }
    // The inbox is empty, so a real sync would also have given 0; only the call count shows that
    // the provider was not asked.
    EXPECT_EQ(postfach->aufrufe(Op::sync_folder), 0);
    auto leer = test::kern_ohne_postfach();
    EXPECT_EQ(einzelordner_abgleichen(leer, "", "INBOX", jetzt), 0u);
}

TEST_F(Einzel, AufbewahrungUndSpamWieImPass) {
    // "+7" must be read as seven days: mail six days old is stored, mail eight days old is not.
    ASSERT_TRUE(
        store::store_set_account_setting(kern.haupt.speicher, "a", "aufbewahrung_tage", "+7"));
    postfach->ablegen(post("neu", "INBOX", jetzt - 6 * tag));
    postfach->ablegen(post("alt", "INBOX", jetzt - 8 * tag));
    postfach->ablegen(post("spam", "Spam", jetzt));
    EXPECT_EQ(einzelordner_abgleichen(kern, "a", "INBOX", jetzt), 1u);
    EXPECT_EQ(einzelordner_abgleichen(kern, "a", "Spam", jetzt), 1u);
    ASSERT_TRUE(search::suchindex_commit(kern.index));
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index),
              1u);  // the junk folder is not searchable
    // The junk mail was stored, yet it got neither a document nor a vector.
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 1u);
}

TEST_F(Einzel, GeteiltesPostfachMitEigenerAblage) {
    geteilt->ablegen(post("g1", "INBOX", jetzt));
    ASSERT_TRUE(store::store_set_account_setting(kern.geteilte_postfaecher[0].second.speicher,
                                                 "team", "aufbewahrung_tage", "1"));
    geteilt->ablegen(post("g2", "INBOX", jetzt - 2 * tag));
    EXPECT_EQ(einzelordner_abgleichen(kern, "team", "INBOX", jetzt), 1u);
    // No drain runs here: the step itself embedded the mail it stored.
    EXPECT_TRUE(search::suchindex_hat_vektor(kern.index, "team/g1"));

    geteilt->fehler(Op::sync_folder, core::BackendError::auth("abgelaufen"));
    auto r = einzelordner_abgleichen(kern, "team", "INBOX", jetzt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Synchronisierung: Adapter: Anmeldung erforderlich: abgelaufen");
}

}  // namespace
}  // namespace kelvo::app
