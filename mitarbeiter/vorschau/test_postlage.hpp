#pragma once

// For the preview tests: tarvex.db in a data directory with two accounts,
// nested folders, mails, a draft and pending outbox orders.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::mitarbeiter::test {

using nlohmann::json;

// tarvex.db in a data directory. Account "k": Posteingang / Projekte (m1),
// a trash folder, a parent loop (s1 <-> s2, m3 in s1), a folder whose parent
// is missing; account "j" with its own folder and draft. Pending outbox
// orders of both accounts.
struct Postlage {
    Postlage() {
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s);
        speicher.emplace(std::move(*s));
        EXPECT_TRUE(store::store_add_account(*speicher, "k", "K", "k@x.de", "imap"));
        EXPECT_TRUE(store::store_add_account(*speicher, "j", "J", "j@x.de", "imap"));
        using R = core::FolderRole;
        ordner_setzen("k", {{"in", std::nullopt, "Posteingang", R::inbox},
                            {"pr", "in", "Projekte", R::other},
                            {"pk", std::nullopt, "Papierkorb", R::trash},
                            {"s1", "s2", "Schleife1", R::other},
                            {"s2", "s1", "Schleife2", R::other},
                            {"lose", "fehlt", "Lose", R::other}});
        ordner_setzen("j", {{"jf", std::nullopt, "Fremd", R::other},
                            {"jd", std::nullopt, "Entwürfe", R::drafts}});
        auto m1 = store::test::nachricht("m1", 1000, "pr", "k");
        m1.subject = "Lieferung";
        m1.from = core::Address{"Anna Berg", "anna@x.de"};
        m1.has_attachments = true;
        m1.attachments = {{"a1", "Rech:nung.pdf", "application/pdf", 2048},
                          {"a1", "zweiter.pdf", "application/pdf", 1},
                          {"a2", "bild.png", "image/png", 10}};
        EXPECT_TRUE(store::store_upsert_message(*speicher, m1));
        auto m3 = store::test::nachricht("m3", 3000, "s1", "k");
        m3.subject = "  ";
        EXPECT_TRUE(store::store_upsert_message(*speicher, m3));
        auto entwurf = store::test::nachricht("d1", 4000, "jd", "j");
        entwurf.subject = "Angebot";
        EXPECT_TRUE(store::store_upsert_message(*speicher, entwurf));
        const std::string payload = sync::mutation_als_json(core::mutation::Flag{"m1", true});
        EXPECT_TRUE(store::store_enqueue_outbox(*speicher, "tk", "k", payload, 10));
        EXPECT_TRUE(store::store_enqueue_outbox(*speicher, "tj", "j", payload, 11));
    }
    struct O {
        std::string id;
        std::optional<std::string> parent;
        std::string name;
        core::FolderRole role;
    };
    void ordner_setzen(const std::string& konto, const std::vector<O>& liste) {
        std::vector<core::Folder> f;
        for (const auto& o : liste)
            f.push_back({.id = o.id,
                         .account = konto,
                         .parent = o.parent,
                         .name = o.name,
                         .role = o.role,
                         .total = 7});
        EXPECT_TRUE(store::store_replace_folders(*speicher, konto, f));
    }
    // The refusal text, or "" when the preparation passed.
    std::string vorbereiten(std::string_view werkzeug, json& argumente) {
        auto r = aktion_vorschau_vorbereiten(*speicher, werkzeug, argumente);
        return r ? std::string() : r.error();
    }
    platform::test::Testordner ordner;
    std::optional<store::Store> speicher;
};

// A builder's answer for a table: its rows as {label: value} in order, the
// refusal text, or "nicht zuständig".
inline json zeilen_oder_text(const Vorschauausgang& v) {
    if (!v) return "nicht zuständig";
    if (!*v) return v->error();
    json z = json::array();
    for (const auto& r : (*v)->rows) z.push_back({{r.label, r.value}});
    return z;
}

}  // namespace kelvo::mitarbeiter::test
