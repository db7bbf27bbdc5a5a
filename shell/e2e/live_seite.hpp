#pragma once

// The fixture of the live pages: a Dovecot and an SMTP sink (the mail
// fixture), a Radicale over TLS with one calendar and one address book for
// user "anna", and the credential store, all on loopback; a script of ui/e2e
// drives the real program in Chromium and connects the account from the page
// (ui/e2e/konto.mjs) with the arguments of `verbinden_argumente`. Tests look
// at the peers afterwards: doveadm for the mailbox, `radicale.senden` for the
// calendar and the contacts.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/json.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "standards/dav/testdata/radicale.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::shell::test {

template <typename F>
bool warten(F bedingung, std::chrono::seconds frist) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return bedingung();
}

class LiveSeite : public mail::test::Postfach {
  protected:
    static constexpr const char* kKalender = "/anna/kalender/";
    static constexpr const char* kAdressbuch = "/anna/kontakte/";
    static constexpr const char* kKalendername = "Büro Anna";

    explicit LiveSeite(mail::test::DovecotOptionen optionen = {}) : Postfach(std::move(optionen)) {
        platform::test::gemeinsame_sitzung();
        // The connect checks both services before it stores anything: each
        // needs its collection. The calendar carries a name of its own, as
        // the calendar list shows it.
        const auto kalender = radicale.senden(
            "MKCALENDAR", kKalender,
            R"(<?xml version="1.0"?><C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">)"
            R"(<D:set><D:prop><D:displayname>)" +
                std::string(kKalendername) + R"(</D:displayname></D:prop></D:set></C:mkcalendar>)");
        if (kalender.status != 201) throw std::runtime_error("Radicale: kein Kalender");
        const auto buch = radicale.senden(
            "MKCOL", kAdressbuch,
            R"(<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:A="urn:ietf:params:xml:ns:carddav">)"
            R"(<set><prop><resourcetype><collection/><A:addressbook/></resourcetype></prop></set></mkcol>)");
        if (buch.status != 201) throw std::runtime_error("Radicale: kein Adressbuch");
    }

    mail::Einstellungen einstellungen_mit_dav() const {
        auto e = einstellungen();
        e.carddav = dav::DavServer{radicale.basis() + "/", "anna"};
        e.caldav = dav::DavServer{radicale.basis() + "/", "anna"};
        return e;
    }

    std::string verbinden_argumente() const {
        nlohmann::json j = {
            {"adresse", benutzer},
            {"einstellungen", nlohmann::json::parse(core::json::to_json(einstellungen_mit_dav()))},
            {"geheimnisse",
             {{"imap", kennwort},
              {"smtp", "smtp-geheim"},
              {"carddav", "geheim"},
              {"caldav", "geheim"}}},
            {"aufbewahrungTage", nullptr}};
        return j.dump();
    }

    // Runs ui/e2e/<skript> against the real program; the page finds the
    // connect arguments in KELVO_VERBINDEN and the mailbox for its own looks
    // through doveadm in KELVO_DOVEADM (configuration) and KELVO_BENUTZER.
    void seite(const std::string& skript) {
        const char* programm = std::getenv("KELVO_PROGRAMM");
        const char* ui = std::getenv("KELVO_UI");
        const char* node = std::getenv("KELVO_NODE");
        ASSERT_TRUE(programm && ui && node);
        umgebung.setzen("KELVO_VERBINDEN", verbinden_argumente());
        umgebung.setzen("KELVO_DOVEADM", dovecot.konfiguration().string());
        umgebung.setzen("KELVO_BENUTZER", benutzer);
        const std::string befehl = std::string("cd '") + ui + "' && '" + node + "' e2e/" + skript +
                                   " '" + programm + "' '" + (ordner / "bilder").string() + "'";
        ASSERT_EQ(std::system(befehl.c_str()), 0) << skript;
    }

    std::string ordner_inhalt(const std::string& name) {
        return dovecot.doveadm("fetch -u " + benutzer + " text mailbox " + name + " all");
    }
    std::string betreffe(const std::string& name) {
        return dovecot.doveadm("fetch -u " + benutzer + " hdr.subject mailbox " + name + " all");
    }

    dav::test::Radicale radicale{ordner.pfad(),
                                 {.mit_kennwort = true,
                                  .zertifikat = zertifikat.zertifikat,
                                  .schluessel = zertifikat.schluessel}};
};

}  // namespace kelvo::shell::test
