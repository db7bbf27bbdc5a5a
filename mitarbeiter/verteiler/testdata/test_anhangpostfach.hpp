#pragma once

// A mail with attachments in a real Dovecot: put in with doveadm, synchronised by the program's
// own pass, its attachments reached through the provider's real download, and the router's calls
// on mitarbeiter.db beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/abgleich/abgleich.hpp"
#include "core/base64url.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mitarbeiter::test {

class Anhangpostfach : public mail::test::Postfach {
  protected:
    // One attachment part of the mail `einlegen` writes.
    static std::string teil(std::string_view typ, std::string_view name, std::string_view inhalt) {
        const std::string b64 = core::base64_kodieren(inhalt);
        std::string zeilen;
        for (std::size_t i = 0; i < b64.size(); i += 76) zeilen += b64.substr(i, 76) + "\r\n";
        return "--grenze\r\nContent-Type: " + std::string(typ) + "; name=\"" + std::string(name) +
               "\"\r\nContent-Disposition: attachment; filename=\"" + std::string(name) +
               "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + zeilen;
    }

    // Puts a mail of a text and `teile` into INBOX as `betreff`, synchronises account "a" and
    // opens mitarbeiter.db; `id` is the mail's id then.
    void einlegen(std::string_view betreff, const std::string& teile) {
        betreff_ = betreff;
        ablegen("INBOX",
                "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\nSubject: " +
                    betreff_ + "\r\nMessage-ID: <" + betreff_ +
                    "@k>\r\nDate: Fri, 01 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
                    "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei.\r\n" +
                    teile + "--grenze--\r\n");
        mail::Grenzen g;
        g.imap = std::chrono::seconds(20);
        b.emplace(betrieb_mit(daten.pfad(), adapter(einstellungen(), g, "a")));
        {
            auto kern = b->kern->sperren();
            ASSERT_TRUE(kern);
            auto r = app::postfaecher_abgleichen((*kern)->api, {}, core::jetzt_ms());
            ASSERT_TRUE(r) << r.error().text();
        }
        s.emplace(datenspeicher(daten.pfad()));
        id = store::test::text(*s, "SELECT id FROM messages WHERE subject='" + betreff_ + "'");
        auto d = mitarbeiter_db_oeffnen(daten.pfad());
        ASSERT_TRUE(d) << d.error();
        db = std::move(*d);
    }

    // The id of the mail's attachment `i`.
    std::string anhang(int i) {
        return store::test::text(*s, "SELECT json_extract(anhaenge, '$[" + std::to_string(i) +
                                         "].id') FROM messages WHERE subject='" + betreff_ + "'");
    }

    // "Fehler: …" or the value's compact text.
    std::string ruf(std::string_view name, const nlohmann::json& a) {
        Verteilerkontext k{*db, *b, delegaten, schale, nullptr};
        auto r = werkzeugruf_verteilen(k, name, a);
        if (const auto* f = r.als_fehler()) return "Fehler: " + f->text;
        return core::json::dump(*r.als_wert());
    }

    platform::test::Testordner daten;
    std::optional<app::Betrieb> b;
    std::optional<store::Store> s;
    std::optional<MitarbeiterDb> db;
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    std::string id;

  private:
    std::string betreff_;
};

}  // namespace kelvo::mitarbeiter::test
