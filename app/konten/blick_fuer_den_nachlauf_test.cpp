// The look the new-mail watcher hands to a running pass stores the mail that
// arrived and makes it searchable there, but builds no documents and embeds
// nothing under the pass's hold: that is the drain's after the pass, and the
// next look handed in would wait for it. Over the real standard-account
// provider and a real Dovecot; afterwards the drain brings the document and
// the vector of the new mail, so nothing is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/zeit/zeit.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/mailkennung.hpp"
#include "store/mail/indexwarte.hpp"
#include "store/mail/volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::GrosserOrdner;

TEST_F(GrosserOrdner, DerUebergebeneBlickLaesstDokumenteUndVektorenDemNachlauf) {
    struct Fall {
        std::string name;
        bool im_schritt;
    };
    for (const auto& f :
         {Fall{"im Schritt des Abgleichs", true}, Fall{"nach dem Abgleich", false}}) {
        SCOPED_TRACE(f.name);
        const auto daten = ordner.pfad() / ("daten_" + std::to_string(f.im_schritt));
        Betrieb b = betrieb_im_datenordner(daten);
        // The core stays with the test, as with a pass that runs.
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& api = (**z).api;
        auto& speicher = api.haupt.speicher;
        b.zwischenblicke->beginnen();
        Abgleichgrenzen grenzen;
        grenzen.seiten_je_ordner = 3;
        auto r = postfaecher_abgleichen(api, {}, core::jetzt_ms(), grenzen);
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_EQ(search::suchindex_dokumentanzahl(api.index), 0u);
        ASSERT_EQ(search::suchindex_vektoranzahl(api.index), 0u);
        const auto vom_abgleich = store::test::zahl(speicher, "SELECT count(*) FROM messages");
        ablegen("INBOX", mail::test::testnachricht("Blickmarke", "neu@k"));
        const std::uint32_t neue = server_uids().back();

        auto wache = blick_uebergeben(b, daten, api, f.im_schritt);
        const auto gespeichert = store::test::zahl(speicher, "SELECT count(*) FROM messages");
        ASSERT_GT(gespeichert, vom_abgleich);
        ASSERT_TRUE(std::ranges::binary_search(gespeicherte_uids(speicher), neue));

        // Searchable as the look stored it, once the index thread applied its notes.
        while (*store::store_volltext_anwenden(speicher, 1000, true) > 0) {
        }
        EXPECT_EQ(store::test::zahl(speicher,
                                    "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH "
                                    "'subject:Blickmarke'"),
                  1);
        EXPECT_EQ(search::suchindex_dokumentanzahl(api.index), 0u) << "Dokumente im Blick gebaut";
        EXPECT_EQ(search::suchindex_vektoranzahl(api.index), 0u) << "im Blick eingebettet";
        // Every mail the look stored waits for the drain, beside the pass's.
        auto wartend = store::store_indexwarte_lesen(speicher, 100'000);
        ASSERT_TRUE(wartend) << wartend.error().text();
        EXPECT_EQ(static_cast<std::int64_t>(wartend->size()), gespeichert);

        // The drain after the pass brings the new mail's document and vector.
        for (bool weiter = true; weiter;) {
            auto s = suchindex_weiterfuehren(api, {});
            ASSERT_TRUE(s) << s.error().text();
            weiter = *s;
        }
        for (bool weiter = true; weiter;) {
            auto s = einbettung_weiterfuehren(api, core::jetzt_ms());
            ASSERT_TRUE(s) << s.error().text();
            weiter = *s;
        }
        const auto id =
            store::test::text(speicher, "SELECT id FROM messages WHERE subject = 'Blickmarke'");
        const auto schluessel = "a/" + id;
        auto dokument = search::suchindex_hat_dokument(api.index, schluessel);
        ASSERT_TRUE(dokument);
        EXPECT_TRUE(*dokument) << "kein Dokument nach dem Nachlauf";
        EXPECT_TRUE(search::suchindex_hat_vektor(api.index, schluessel))
            << "kein Vektor nach dem Nachlauf";
        EXPECT_EQ(search::suchindex_dokumentanzahl(api.index),
                  static_cast<std::uint64_t>(gespeichert));
        b.zwischenblicke->beenden(api);
    }
}

}  // namespace
}  // namespace kelvo::app
