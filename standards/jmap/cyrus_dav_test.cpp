// Calendars and contacts over a real Cyrus 3.6's CalDAV and CardDAV, and its event source.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/nginx.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/formats/vcard.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/ordner.hpp"
#include "standards/jmap/testdata/cyrus.hpp"
#include "standards/jmap/testdata/cyrusumfeld.hpp"
#include "standards/jmap/versand.hpp"

namespace kelvo::jmap {
namespace {

using namespace cyrustest;

std::unique_ptr<JmapAdapter> mit_dav(const std::string& name) {
    const std::string benutzer = name + "@example.org";
    cyrus().benutzer_anlegen(benutzer, "geheim1");
    cyrus().einliefern({test::Cyrus::mail(name)}, benutzer);
    JmapEinstellungen e;
    e.url = cyrus().basis();
    e.benutzer = benutzer;
    e.caldav = dav::DavServer{cyrus().basis(), benutzer};
    e.carddav = dav::DavServer{cyrus().basis(), benutzer};
    auto a = jmap_adapter_neu(benutzer, e, JmapGeheimnisse{"geheim1", "geheim1", "geheim1"}, "");
    if (!a) throw std::runtime_error(a.error().debug());
    return std::move(*a);
}

// Cyrus 3.6 names an event source in its session but answers it with 204 and
// no stream: the watcher falls back to the poll, once per interval, for good.
TEST(JmapCyrus, AnEventSourceWithoutAStreamIsPolledFromThenOn) {
    auto a = konto("push");
    a->abfragetakt_setzen(std::chrono::milliseconds(1));
    auto sitzung = a->sitzung();
    ASSERT_TRUE(sitzung) << sitzung.error().debug();
    ASSERT_TRUE(sitzung->dokument.contains("eventSourceUrl"));
    auto erst = a->watch_changes("ordner");
    ASSERT_TRUE(erst);
    ASSERT_NE(dynamic_cast<JmapPushSignal*>(erst->get()), nullptr);
    auto hinweis = (*erst)->next({});
    ASSERT_TRUE(hinweis && *hinweis) << (hinweis ? "Ende" : hinweis.error().debug());
    EXPECT_EQ((*hinweis)->folder, "ordner");
    auto dann = a->watch_changes("ordner");
    ASSERT_TRUE(dann);
    EXPECT_EQ(dynamic_cast<JmapPushSignal*>(dann->get()), nullptr);
}

TEST(JmapCyrus, EventsAndContactsGoOverDavUnderTheirETags) {
    auto a = mit_dav("pim");
    EXPECT_TRUE(a->capabilities().kalender);
    EXPECT_TRUE(a->capabilities().kontakte);
    core::CalendarEvent t;
    t.title = "Serie";
    t.starts_at = 1'714'550'400'000;  // 2024-05-01 08:00 UTC
    t.ends_at = t.starts_at + 3'600'000;
    t.recurrence = "FREQ=DAILY;COUNT=3";
    auto id = a->save_event(t);
    ASSERT_TRUE(id) << id.error().debug();
    auto auszug = a->list_events(t.starts_at - 86'400'000, t.starts_at + 5 * 86'400'000);
    ASSERT_TRUE(auszug) << auszug.error().debug();
    ASSERT_EQ(auszug->events.size(), 3u);
    // The first occurrence, too, belongs to the series.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(auszug->events[i].extensions.at("dav.serientermin"), *id);
    }

    // A stale id changes nothing.
    auto gelesen = a->get_event(*id);
    ASSERT_TRUE(gelesen && *gelesen);
    auto neu = **gelesen;
    neu.title = "Geändert";
    auto zweite = a->save_event(neu);
    ASSERT_TRUE(zweite) << zweite.error().debug();
    neu.title = "Veraltet";
    auto veraltet = a->save_event(neu);
    ASSERT_FALSE(veraltet);
    EXPECT_EQ(veraltet.error().text(),
              "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die "
              "Änderung erneut prüfen.");
    auto jetzt = a->get_event(*zweite);
    ASSERT_TRUE(jetzt && *jetzt);
    EXPECT_EQ((*jetzt)->title, "Geändert");

    core::Contact c;
    c.display_name = "Anna Beispiel";
    c.emails = {"anna@example.org"};
    auto kontakt = a->save_contact(c);
    ASSERT_TRUE(kontakt) << kontakt.error().debug();
    auto buecher = a->list_contact_folders();
    ASSERT_TRUE(buecher) << buecher.error().debug();
    ASSERT_FALSE(buecher->empty());
    auto bleibt = a->move_contact(*kontakt, (*buecher)[0].id, (*buecher)[0].id);
    ASSERT_TRUE(bleibt) << bleibt.error().debug();
    EXPECT_EQ(*bleibt, *kontakt);
    auto kontakte = a->list_contacts_in((*buecher)[0].id);
    ASSERT_TRUE(kontakte);
    ASSERT_EQ(kontakte->size(), 1u);
    EXPECT_EQ((*kontakte)[0].id, *kontakt);
    ASSERT_TRUE(a->delete_contact(*kontakt, (*buecher)[0].id));
    EXPECT_TRUE(a->delete_contact(*kontakt, (*buecher)[0].id)) << "schon weg gilt als gelöscht";
}

// A card written straight to the server in `version` (3.0 or 4.0), listed and edited through
// the adapter: read back in `annehmen` (none: the server's default form), every line the form
// does not touch, the version and the photo above all, is as it was, and the name is the new one.
void karte_bearbeiten(const std::string& benutzer, std::string_view version, std::string_view foto,
                      std::optional<std::string> annehmen) {
    auto a = mit_dav(benutzer);
    auto buecher = a->list_contact_folders();
    ASSERT_TRUE(buecher && !buecher->empty()) << (buecher ? "keins" : buecher.error().debug());
    const auto zugang =
        dav::dav_zugang_bauen(dav::DavServer{cyrus().basis(), benutzer + "@example.org"}, "geheim1",
                              dav::DavArt::adressbuch);
    ASSERT_TRUE(zugang && *zugang);
    const std::string karte =
        "BEGIN:VCARD\r\nVERSION:" + std::string(version) +
        "\r\nUID:foto-1\r\nFN:Frida Foto\r\nN:Foto;Frida;;;\r\n" + std::string(foto) +
        "\r\nBDAY:19800102\r\nX-EIGEN;TYPE=x:bleibt\r\nEMAIL:frida@example.org\r\nEND:VCARD\r\n";
    const auto adresse = *core::Url::lesen((*buecher)[0].id + "frida.vcf");
    ASSERT_TRUE(dav::dav_eintrag_schreiben(
        adresse, **zugang, karte,
        version == "4.0" ? "text/vcard; charset=utf-8; version=4.0" : "text/vcard; charset=utf-8",
        nullptr));

    const auto zeilen = [&](const core::Url& wo) {
        const auto gelesen = dav::dav_ressource_holen(**zugang, wo, annehmen);
        if (!gelesen) throw std::runtime_error(gelesen.error().debug());
        auto props = formats::vcard_lesen(gelesen->text);
        if (!props) throw std::runtime_error(props.error().debug());
        return std::move(*props);
    };
    const auto vorher = zeilen(adresse);
    const auto gleich = [&](const std::vector<formats::Property>& nachher) {
        for (const std::string_view name : {"PHOTO", "BDAY", "X-EIGEN", "UID", "VERSION"}) {
            SCOPED_TRACE(std::string(name));
            const auto finden = [&](const std::vector<formats::Property>& l) {
                return std::find_if(l.begin(), l.end(),
                                    [&](const formats::Property& p) { return p.name == name; });
            };
            ASSERT_NE(finden(vorher), vorher.end());
            ASSERT_NE(finden(nachher), nachher.end());
            EXPECT_EQ(*finden(nachher), *finden(vorher));
        }
    };

    auto kontakte = a->list_contacts_in((*buecher)[0].id);
    ASSERT_TRUE(kontakte) << kontakte.error().debug();
    ASSERT_EQ(kontakte->size(), 1u);
    auto k = (*kontakte)[0];
    k.display_name = "Frida Foto-Neu";
    auto neu = a->save_contact(k);
    ASSERT_TRUE(neu) << neu.error().debug();
    const auto nachher = zeilen(adresse);
    gleich(nachher);
    const auto fn = std::find_if(nachher.begin(), nachher.end(),
                                 [](const formats::Property& p) { return p.name == "FN"; });
    ASSERT_NE(fn, nachher.end());
    EXPECT_EQ(fn->value, "Frida Foto-Neu");
}

constexpr std::string_view kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
    "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Cyrus keeps a card stored as vCard 4.0 but serves it as 3.0 unless asked, and 3.0 drops a
// "data:" photo: an edit asks for 4.0 and writes 4.0 back, so the photo stays.
TEST(JmapCyrus, AVcard4PhotoSurvivesAnEdit) {
    karte_bearbeiten("karte", "4.0", "PHOTO:data:image/png;base64," + std::string(kPng),
                     "text/vcard; version=4.0");
}

// A card stored as 3.0 is written back as 3.0: Cyrus's default view, which other clients read,
// keeps its photo byte for byte.
TEST(JmapCyrus, AVcard3PhotoKeepsItsVersionThroughAnEdit) {
    karte_bearbeiten("karte3", "3.0", "PHOTO;ENCODING=b;TYPE=PNG:" + std::string(kPng),
                     std::nullopt);
}

}  // namespace
}  // namespace kelvo::jmap
