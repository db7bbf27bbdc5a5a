#pragma once

// Small helpers of the sync engine's tests: one account "a" (and "b") in an
// in-memory store next to a test mailbox, and one-line queries.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "store/mail/nachrichten.hpp"
#include "store/schema.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"
#include "sync/kontext.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::sync::test {

inline core::Message post(std::string id, std::string folder = "INBOX",
                          std::int64_t received_at = 1'000) {
    core::Message m;
    m.id = std::move(id);
    m.folder = std::move(folder);
    m.thread = "t-" + m.id;
    m.from = core::Address{"Anna", "anna@x.de"};
    m.subject = "Betreff " + m.id;
    m.received_at = received_at;
    m.body_text = "Text von " + m.id;
    return m;
}

// Inbox, archive, trash, sent and drafts, in this order.
inline void standardordner_anlegen(TestPostfach& postfach) {
    postfach.ordner_anlegen("INBOX", core::FolderRole::inbox, "Posteingang");
    postfach.ordner_anlegen("Archiv", core::FolderRole::archive);
    postfach.ordner_anlegen("Papierkorb", core::FolderRole::trash);
    postfach.ordner_anlegen("Gesendet", core::FolderRole::sent);
    postfach.ordner_anlegen("Entwuerfe", core::FolderRole::drafts);
}

// A store in memory at the schema step before the newest, filled by `sql`, then opened as the
// program opens it: the newest step runs over what that file holds.
inline std::expected<store::Store, store::StoreError> speicher_vom_vorigen_schritt(
    const std::string& sql) {
    auto v = store::Verbindung::oeffnen(":memory:");
    if (!v) return std::unexpected(std::move(v.error()));
    if (auto r = v->textfunktion_anmelden("kelvo_mail_uid", store::store_mail_uid); !r)
        return std::unexpected(std::move(r.error()));
    for (std::size_t i = 0; i + 1 < store::STORE_MIGRATIONS.size(); ++i)
        if (auto r = v->stapel(store::STORE_MIGRATIONS[i]); !r)
            return std::unexpected(std::move(r.error()));
    if (auto r = v->stapel("PRAGMA user_version = " +
                           std::to_string(store::STORE_MIGRATIONS.size() - 1) + "; " + sql);
        !r)
        return std::unexpected(std::move(r.error()));
    return store::store_prepare_connection(std::move(*v), false);
}

struct Umgebung {
    store::Store store = store::test::speicher_mit_konten();
    TestPostfach postfach;
    Kontext ctx{"a", store, postfach};

    Umgebung() { standardordner_anlegen(postfach); }

    std::set<std::string> ids(const std::string& folder = "INBOX") {
        std::set<std::string> r;
        auto a = store.db().vorbereiten_einmalig(
            "SELECT id FROM messages WHERE account='a' AND folder=?1");
        EXPECT_TRUE(a);
        a->binden(folder);
        auto z = a->alle([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(z);
        if (z) r.insert(z->begin(), z->end());
        return r;
    }
    std::int64_t zahl(const std::string& sql) { return store::test::zahl(store, sql); }
    std::string text(const std::string& sql) { return store::test::text(store, sql); }
};

}  // namespace kelvo::sync::test
