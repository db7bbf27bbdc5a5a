// The application's sync pass and the outbox over the real JMAP provider and a real Cyrus.
#include <gtest/gtest.h>

#include <chrono>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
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
}

}  // namespace
}  // namespace kelvo::app
