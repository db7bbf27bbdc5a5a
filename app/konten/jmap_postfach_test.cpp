// The application's sync pass and the outbox over the real JMAP provider and a real Cyrus.
#include <gtest/gtest.h>

#include <chrono>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

TEST(JmapPostfach, AbgleichUndPostausgang) {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    const platform::test::TlsZertifikat zertifikat(ordner.pfad());
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);
    cyrus.einliefern({jmap::test::Cyrus::mail("Nr1"), jmap::test::Cyrus::mail("Nr2"),
                      jmap::test::Cyrus::mail("Nr3")});
    jmap::JmapEinstellungen e;
    e.url = cyrus.basis();
    e.benutzer = "max@example.org";
    auto neu = jmap::jmap_adapter_neu("a", e, jmap::JmapGeheimnisse{"geheim1", "", ""},
                                      ordner / "journal");
    ASSERT_TRUE(neu) << neu.error().debug();
    std::shared_ptr<jmap::JmapAdapter> adapter = std::move(*neu);
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 3u);
    EXPECT_EQ(store::test::text(kern.haupt.speicher,
                                "SELECT group_concat(subject, ',') FROM (SELECT subject FROM "
                                "messages ORDER BY subject)"),
              "Nr1,Nr2,Nr3");

    const std::string id =
        store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Nr2'");
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, "lesen", "a",
                                                core::mutation::MarkRead{id, true}, jetzt));
    sync::Kontext ctx{"a", kern.haupt.speicher, *adapter};
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto items = adapter->fetch_message({id});
    ASSERT_TRUE(items) << items.error().debug();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_TRUE(std::get<core::Message>((*items)[0]).is_read);

    // A move names the mail's new id, by which it moves back (the undo of the interface).
    auto archiv = adapter->create_folder("Archiv", std::nullopt);
    ASSERT_TRUE(archiv) << archiv.error().debug();
    const std::string eingang =
        store::test::text(kern.haupt.speicher, "SELECT folder FROM messages WHERE id='" + id + "'");
    auto hin = sync::outbox_mutation_einreihen(kern.haupt.speicher, "zug", "a",
                                               core::mutation::Move{id, archiv->id}, jetzt + 2);
    ASSERT_TRUE(hin);
    lauf = sync::reconcile_outbox(ctx, jetzt + 3, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto stand = store::store_get_outbox_result(kern.haupt.speicher, *hin);
    ASSERT_TRUE(stand && *stand && (*stand)->new_id);
    auto im_archiv = adapter->fetch_message({*(*stand)->new_id});
    ASSERT_TRUE(im_archiv) << im_archiv.error().debug();
    EXPECT_EQ(std::get<core::Message>(im_archiv->at(0)).folder, archiv->id);
    ASSERT_TRUE(sync::outbox_mutation_einreihen(
        kern.haupt.speicher, "zug", "a", core::mutation::Move{*(*stand)->new_id, eingang},
        jetzt + 4));
    lauf = sync::reconcile_outbox(ctx, jetzt + 5, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    auto zurueck = adapter->fetch_message({id});
    ASSERT_TRUE(zurueck) << zurueck.error().debug();
    EXPECT_EQ(std::get<core::Message>(zurueck->at(0)).folder, eingang);
    auto alt = adapter->sync_folder(archiv->id, {});
    ASSERT_TRUE(alt);
    EXPECT_TRUE(alt->changes.empty());
}

}  // namespace
}  // namespace kelvo::app
