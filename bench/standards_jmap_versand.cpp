// JMAP sends against Cyrus over TLS (its SMTP sink up): `KELVO_BENCH_SENDUNGEN` (100) Sends
// through `apply_mutation`, beside the same upload, Email/import and EmailSubmission/set sent raw
// through `HttpKlient` (identity and mailboxes looked up once beforehand), as a ratio; and the
// share of the send journal's writes (each one synced file and folder), measured by making the
// same five writes a send makes on the journal's file system.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/base64url.hpp"
#include "platform/journaldatei.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/jmap/ordner.hpp"
#include "standards/jmap/testdata/cyrus.hpp"

using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

// Thrown, so that Cyrus and the sink are stopped on the way out.
[[noreturn]] void abbruch(const std::string& text) { throw std::runtime_error(text); }

double ms_seit(Uhr::time_point a) {
    return std::chrono::duration<double, std::milli>(Uhr::now() - a).count();
}

// About 2 KB of text in lines SMTP allows.
std::string nachricht(const std::string& von, std::size_t i) {
    // 28 lines of 70 characters plus CRLF give 28 × 72 = 2016 bytes.
    std::string zeilen;
    for (int z = 0; z < 28; ++z) zeilen += std::string(70, 'x') + "\r\n";
    return "From: " + von +
           "\r\nTo: anna@example.org\r\nBcc: geheim@example.org\r\nSubject: Sendung " +
           std::to_string(i) + "\r\nMessage-ID: <s" + std::to_string(i) + "-" + von +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + zeilen +
           "\r\n";
}

}  // namespace

int laufen() {
    ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 0);
    // A value that starts with no number makes `std::stoul` throw, which ends in `main` with
    // return value 1.
    const char* wert = std::getenv("KELVO_BENCH_SENDUNGEN");
    const std::size_t n = wert ? std::stoul(wert) : 100;
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    const platform::test::TlsZertifikat zertifikat(ordner.pfad());
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat);

    // Creates the user, delivers one mail and only then builds the adapter. Each half calls it
    // with its own address, so neither works in a mailbox the other has filled. The journal folder
    // is the same for both.
    const auto adapter = [&](const std::string& benutzer) {
        cyrus.benutzer_anlegen(benutzer, "geheim1");
        cyrus.einliefern({jmap::test::Cyrus::mail("Start")}, benutzer);
        jmap::JmapEinstellungen e;
        e.url = cyrus.basis();
        e.benutzer = benutzer;
        auto a = jmap::jmap_adapter_neu(benutzer, e, jmap::JmapGeheimnisse{"geheim1", "", ""},
                                        ordner / "journal");
        if (!a) abbruch(a.error().debug());
        return std::move(*a);
    };

    // Ours.
    auto unser = adapter("versand@example.org");
    // Asked for before the clock starts, so that fetching the session does not count as part of
    // the first send. The raw half likewise does its lookups ahead of its clock.
    if (!unser->sitzung()) abbruch("Sitzung");
    const auto start = Uhr::now();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string m = nachricht("versand@example.org", i);
        // One mutation per call, so its outcome is at index 0. The first field differs for each
        // send: "t0", "t1" and so on.
        auto r = unser->apply_mutation({core::mutation::Send{
            "t" + std::to_string(i), std::vector<std::uint8_t>(m.begin(), m.end())}});
        // Failure shows on two levels: the call as a whole can return an error, or it succeeds and
        // the outcome of this one send is `Failed`. Either ends the run, so that a failed send is
        // not timed as a good one.
        if (!r) abbruch(r.error().debug());
        if (const auto* f = std::get_if<core::outcome::Failed>(&(*r)[0])) abbruch(f->message);
    }
    const double ours = ms_seit(start);

    // Raw: the same three requests of each send, with what they need looked up once.
    auto roh_konto = adapter("roh@example.org");
    const auto s = *roh_konto->sitzung();
    const auto& z = roh_konto->zugang();
    auto identitaeten = jmap::jmap_methode_aufrufen(z, s, "Identity/get", nlohmann::json::object());
    auto entwuerfe = jmap::jmap_rollenordner_holen(z, s, "drafts");
    auto gesendet = jmap::jmap_rollenordner_holen(z, s, "sent");
    if (!identitaeten || !entwuerfe || !gesendet) abbruch("Vorbereitung");
    // The first identity of the list is used for every raw submission.
    const std::string identitaet = (*identitaeten)["list"][0]["id"];
    const std::string api = jmap::jmap_dienst_adresse(z, s, "apiUrl")->text();
    const std::string hoch = jmap::jmap_dienst_adresse(z, s, "uploadUrl")->text();
    const std::string anmeldung =
        "Basic " + core::base64_kodieren(z.einstellungen.benutzer + ":" + z.geheimnis);
    // Stops the run on a failed transfer or a status outside 200 to 299; a body that is not JSON
    // makes `parse` throw. The parsed answer goes back because the next request of a send needs
    // ids from it.
    const auto post = [&](const std::string& url, std::string body, const char* art) {
        platform::HttpAnfrage a;
        a.methode = "POST";
        a.url = url;
        a.kopfzeilen = {{"Authorization", anmeldung}, {"Content-Type", art}};
        a.body = std::move(body);
        auto r = z.http.senden(a);
        if (!r || r->status < 200 || r->status > 299) abbruch("roher Aufruf gescheitert");
        return nlohmann::json::parse(r->body);
    };
    // `argumente` is taken by value, so the account id is added to a copy of its own. In
    // nlohmann::json a brace list becomes an object only if every entry is a pair that starts with
    // a string; the call with its three parts therefore stays an array, as JMAP wants it.
    const auto aufruf = [&](const std::string& methode, nlohmann::json argumente) {
        argumente["accountId"] = s.account_id;
        return post(api,
                    nlohmann::json{{"using",
                                    {"urn:ietf:params:jmap:core", "urn:ietf:params:jmap:mail",
                                     "urn:ietf:params:jmap:submission"}},
                                   {"methodCalls", {{methode, argumente, "k"}}}}
                        .dump(),
                    "application/json");
    };
    const auto roh_start = Uhr::now();
    for (std::size_t i = 0; i < n; ++i) {
        // The three requests cannot be reordered or overlapped: the upload yields the blob id for
        // the import, and the import yields the email id for the submission. Building the message
        // is timed here as it is in the provider's loop.
        const auto blob = post(hoch, nachricht("roh@example.org", i), "message/rfc822");
        const auto import =
            aufruf("Email/import", {{"emails",
                                     {{"neu",
                                       {{"blobId", blob["blobId"]},
                                        {"mailboxIds", {{*entwuerfe, true}}},
                                        {"keywords", {{"$draft", true}, {"$seen", true}}}}}}}});
        // A JMAP response is a triple of name, arguments and call id, so `[0][1]` is the arguments
        // of the only call. "neu" is the creation key chosen in the import above.
        const auto email = import["methodResponses"][0][1]["created"]["neu"]["id"];
        // The envelope names both the To and the Bcc address of `nachricht`. "#neu" refers to the
        // submission created in this same call; once it succeeds, the server applies the patch to
        // the mail, where null removes the draft keyword and the drafts mailbox and true adds the
        // sent one.
        aufruf("EmailSubmission/set",
               {{"create",
                 {{"neu",
                   {{"identityId", identitaet},
                    {"emailId", email},
                    {"envelope",
                     {{"mailFrom", {{"email", "roh@example.org"}}},
                      {"rcptTo",
                       {{{"email", "anna@example.org"}}, {{"email", "geheim@example.org"}}}}}}}}}},
                {"onSuccessUpdateEmail",
                 {{"#neu",
                   {{"keywords/$draft", nullptr},
                    {"mailboxIds/" + *entwuerfe, nullptr},
                    {"mailboxIds/" + *gesendet, true}}}}}});
    }
    const double roh = ms_seit(roh_start);

    // The five durable writes of one send's journal, n times, on the same file system.
    const auto journal = ordner / "journal-probe";
    // The folder is made before the clock starts, so only the writes to the files are timed.
    if (!platform::journalordner_sichern(journal)) abbruch("Journalordner");
    const std::string eintrag(110, 'j');
    const auto j_start = Uhr::now();
    for (std::size_t i = 0; i < n; ++i) {
        // A file of its own per round, so that each round begins with a creation. One creation and
        // four overwrites make five writes, 500 for the default of 100 sends.
        const auto datei = journal / ("jmap-" + std::to_string(i));
        if (!platform::journaldatei_anlegen(datei, eintrag)) abbruch("Journal anlegen");
        for (int k = 0; k < 4; ++k) {
            if (!platform::journaldatei_ueberschreiben(datei, eintrag))
                abbruch("Journal schreiben");
        }
    }
    const double journal_ms = ms_seit(j_start);

    std::printf("%-10s %12s %12s %8s %14s %10s\n", "Sendungen", "unser ms", "roh ms", "Faktor",
                "Journal ms", "Journal %");
    // The journal time comes from the separate loop above and is not taken out of `ours`; the
    // percentage sets one against the other. 200 ms of journal beside 4000 ms of sends would print
    // 5.0%.
    std::printf("%-10zu %12.0f %12.0f %8.2f %14.1f %9.1f%%\n", n, ours, roh, ours / roh, journal_ms,
                100.0 * journal_ms / ours);
    return 0;
}

int main() {
    // Catching here makes sure that the stack is unwound and the locals of `laufen` are destroyed
    // before the message is printed.
    try {
        return laufen();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo_bench_standards_jmap_versand: %s\n", e.what());
        return 1;
    }
}
