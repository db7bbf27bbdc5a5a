// The JMAP provider against Cyrus over TLS, with mailboxes of 10,000 and 50,000 mails put in by
// LMTP (KELVO_BENCH_JMAP=10000,50000 chooses the sizes):
//   - a first sync (`sync_folder` until `has_more` is false, then `fetch_message` by 100) beside
//     the same requests sent raw through `HttpKlient` without parsing, as a ratio;
//   - the largest `Stand` token and the share of the time spent reading and writing it (every
//     step rewrites the whole pending list), measured by repeating that work on the tokens;
//   - an unchanged pass: one Email/changes (median of 9 after a warm-up).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base64url.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/testdata/cyrus.hpp"

using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

// Thrown, so that Cyrus and the sink are stopped on the way out.
[[noreturn]] void abbruch(const std::string& text) { throw std::runtime_error(text); }

// The steady clock never jumps back, so a change of the system time during a long run cannot
// distort a figure. The result keeps its fraction: one and a half milliseconds come back as 1.5.
double ms_seit(Uhr::time_point a) {
    return std::chrono::duration<double, std::milli>(Uhr::now() - a).count();
}

// Splits the list at its commas, so the default gives 10000 and 50000 in that order. A part that
// is empty or starts with no number makes `std::stoul` throw; `main` reports that and returns 1.
std::vector<std::size_t> groessen() {
    const char* wert = std::getenv("KELVO_BENCH_JMAP");
    std::vector<std::size_t> g;
    std::stringstream ein(wert ? wert : "10000,50000");
    for (std::string teil; std::getline(ein, teil, ',');) g.push_back(std::stoul(teil));
    return g;
}

// Only the subject and the Message-ID depend on `i`, so the mails of one mailbox differ in size by
// a few digits at most and each has a Message-ID of its own. The body is a single line of 600
// characters.
std::string mail(std::size_t i) {
    return "From: Absender <absender@example.org>\r\nTo: bench@example.org\r\nSubject: Nachricht " +
           std::to_string(i) + "\r\nDate: Wed, 01 May 2024 08:00:00 +0000\r\nMessage-ID: <b" +
           std::to_string(i) +
           "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
           std::string(600, 'x') + "\r\n";
}

// The same requests as the provider's first sync, sent raw and not parsed beyond finding ids.
double roh_messen(const jmap::JmapZugang& z, const jmap::JmapSitzung& s,
                  const std::string& postfach, const std::vector<std::string>& email_ids,
                  const std::vector<std::string>& blob_ids) {
    const auto basis = *core::Url::lesen(s.adresse);
    const std::string api = core::Url::lesen("/jmap/", basis)->text();
    // The order matters: `k[0]` is the Authorization line, which the GET requests below send
    // alone, while every POST sends both entries.
    platform::Kopfzeilen k{
        {"Authorization",
         "Basic " + core::base64_kodieren(z.einstellungen.benutzer + ":" + z.geheimnis)},
        {"Content-Type", "application/json"}};
    // Both parameters are pasted into the JSON text as they are, so `argumente` has to be a
    // complete JSON object with its braces and quotes already in place.
    const auto post = [&](const std::string& methode, const std::string& argumente) {
        platform::HttpAnfrage a;
        a.methode = "POST";
        a.url = api;
        a.kopfzeilen = k;
        a.body =
            R"({"using":["urn:ietf:params:jmap:core","urn:ietf:params:jmap:mail"],"methodCalls":[[")" +
            methode + R"(",)" + argumente + R"(,"kelvo"]]})";
        if (!z.http.senden(a)) abbruch("roher Aufruf gescheitert");
    };
    // A fragment without braces; each call opens its object with it and appends its own members
    // after a comma.
    const std::string konto = R"("accountId":")" + s.account_id + R"(")";
    const auto start = Uhr::now();
    // The two GETs repeat the session fetch, first the well-known address and then the session's
    // own. They lie inside the timed span because the fresh adapter in `laufen` has to fetch its
    // session there too.
    if (!z.http.get(core::Url::lesen("/.well-known/jmap", basis)->text(), {k[0]}))
        abbruch("Sitzung");
    if (!z.http.get(s.adresse, {k[0]})) abbruch("Sitzung");
    post("Email/get", "{" + konto + R"(,"ids":[],"properties":["id"]})");
    // `p == 0` lets an empty mailbox still cost one query. With 250 ids the positions are 0, 100
    // and 200.
    for (std::size_t p = 0; p == 0 || p < email_ids.size(); p += 100) {
        post(
            "Email/query",
            "{" + konto + R"(,"filter":{"inMailbox":")" + postfach + R"("},"position":)" +
                std::to_string(p) +
                R"(,"limit":100,"sort":[{"property":"receivedAt","isAscending":true}],"calculateTotal":true})");
    }
    // The outer step of 100 matches the blocks `laufen` hands to `fetch_message`; the inner one
    // keeps each Email/get within the session's limit. With a limit of 40, a full block would be
    // asked for as 40, 40 and 20 ids. The limit must be above 0, or `g` would not advance.
    for (std::size_t ab = 0; ab < email_ids.size(); ab += 100) {
        const auto bis = std::min(email_ids.size(), ab + 100);
        for (std::size_t g = ab; g < bis; g += s.max_objects_in_get) {
            std::string ids;
            for (std::size_t i = g; i < std::min(bis, g + s.max_objects_in_get); ++i)
                ids += (ids.empty() ? "\"" : ",\"") + email_ids[i] + "\"";
            post(
                "Email/get",
                "{" + konto + R"(,"ids":[)" + ids +
                    R"(],"properties":["id","blobId","threadId","mailboxIds","keywords","receivedAt","size"]})");
        }
        // `blob_ids` is read with the index of `email_ids`, so the caller has to pass both with an
        // entry for each mail. The ids are percent-encoded because they become parts of the path.
        for (std::size_t i = ab; i < bis; ++i) {
            const std::string url =
                core::Url::lesen("/jmap/download/" + jmap::prozent_kodieren(s.account_id) + "/" +
                                     jmap::prozent_kodieren(blob_ids[i]) +
                                     "/nachricht.eml?accept=message%2Frfc822",
                                 basis)
                    ->text();
            if (!z.http.get(url, {k[0]})) abbruch("Download");
        }
    }
    return ms_seit(start);
}

}  // namespace

int laufen() {
    // The last argument 0 of `setenv` leaves a KELVO_SOURCE_DIR that is already set untouched.
    const char* quelle = KELVO_QUELLORDNER;
    ::setenv("KELVO_SOURCE_DIR", quelle, 0);
    // The order of these locals counts: they are destroyed in reverse, so `cyrus` goes first,
    // while its certificate, the environment and the folder still exist.
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    const platform::test::TlsZertifikat zertifikat(ordner.pfad());
    umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
    jmap::test::CyrusOptionen optionen;
    // The same number as the block size of the fetches below, so that a block fits into one
    // Email/get.
    optionen.max_objekte_get = 100;
    jmap::test::Cyrus cyrus(ordner.pfad(), zertifikat, optionen);

    std::printf("%-8s %10s %12s %12s %7s %12s %10s %12s %14s\n", "Mails", "LMTP s", "Sync ms",
                "roh ms", "Faktor", "Stand max B", "Stand %", "leer ms", "Stand ganz ms");
    for (const std::size_t n : groessen()) {
        // Each size gets its own user, so the mails of an earlier row do not show up in a later
        // mailbox.
        const std::string benutzer = "bench" + std::to_string(n) + "@example.org";
        cyrus.benutzer_anlegen(benutzer, "geheim1");
        // The clock starts before the mails are built, so the LMTP column includes making their
        // texts.
        const auto lmtp_start = Uhr::now();
        std::vector<std::string> mails;
        mails.reserve(n);
        for (std::size_t i = 0; i < n; ++i) mails.push_back(mail(i));
        cyrus.einliefern(mails, benutzer);
        const double lmtp_s = ms_seit(lmtp_start) / 1000;

        jmap::JmapEinstellungen e;
        e.url = cyrus.basis();
        e.benutzer = benutzer;
        auto neu = jmap::jmap_adapter_neu(benutzer, e, jmap::JmapGeheimnisse{"geheim1", "", ""},
                                          ordner / "journal");
        if (!neu) abbruch(neu.error().debug());
        auto& a = **neu;
        auto ordnerliste = a.list_folders();
        if (!ordnerliste || ordnerliste->empty()) abbruch("keine Ordner");
        // The first folder listed serves the whole row: its id goes into the timed sync and the
        // unchanged passes, and the raw queries take their mailbox from it.
        const auto inbox = ordnerliste->front();

        // Ours: a fresh adapter, so that the session fetch counts as in the raw run.
        auto frisch = std::move(*jmap::jmap_adapter_neu(
            benutzer, e, jmap::JmapGeheimnisse{"geheim1", "", ""}, ordner / "journal"));
        std::vector<std::string> tokens;
        std::vector<std::string> ids;
        const auto start = Uhr::now();
        core::SyncAnfrage anfrage;
        // Each answer's token becomes the state of the next request, and all tokens are kept for
        // the Stand measurement below. `std::get` throws on a change that is no Upsert, which ends
        // the run. After the loop `anfrage` holds the last token, from which the unchanged passes
        // start.
        for (bool weiter = true; weiter;) {
            auto b = frisch->sync_folder(inbox.id, anfrage);
            if (!b) abbruch(b.error().debug());
            for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
            tokens.push_back(b->new_state);
            anfrage.stand = b->new_state;
            weiter = b->has_more;
        }
        std::vector<std::string> blob_ids;
        blob_ids.reserve(ids.size());
        // 250 ids are fetched as 100, 100 and 50. An answer with fewer items than ids ends the
        // run, since the time would then cover less work than the raw half does.
        for (std::size_t ab = 0; ab < ids.size(); ab += 100) {
            const std::vector<std::string> teil(
                ids.begin() + static_cast<std::ptrdiff_t>(ab),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), ab + 100)));
            auto items = frisch->fetch_message(teil);
            if (!items || items->size() != teil.size()) abbruch("Abruf unvollständig");
        }
        const double ours = ms_seit(start);

        // The Stand work of the steps, repeated on the same tokens: as the adapter does it (the
        // listing's entries written once, each token it gets back compared with the one it
        // handed out and the next cut from the entries), and read and written whole per step.
        std::size_t groesster = 0;
        for (const auto& t : tokens) groesster = std::max(groesster, t.size());
        const auto stand_start = Uhr::now();
        // The sync loop stores a token before it tests `weiter`, so `front()` exists. The walk
        // stops before the last token, which no further step follows, and also at the first token
        // that differs from the one handed out.
        if (auto erster = jmap::stand_lesen(tokens.front()); erster && !erster->pending.empty()) {
            jmap::Standausgabe ausgabe(std::move(*erster));
            for (std::size_t i = 0; i + 1 < tokens.size() && ausgabe.gleich(tokens[i]); ++i)
                (void)ausgabe.naechster_schritt(false);
        }
        const double stand_ms = ms_seit(stand_start);
        const auto ganz_start = Uhr::now();
        for (const auto& t : tokens) {
            auto s = jmap::stand_lesen(t);
            if (s && !s->pending.empty()) (void)jmap::stand_stapel_abtrennen(std::move(*s), false);
        }
        const double ganz_ms = ms_seit(ganz_start);

        const auto sitzung = *frisch->sitzung();
        // This lookup of the blob ids runs between the two timed spans and counts in neither. The
        // raw run then downloads by these ids without having to read them out of its own answers.
        std::vector<std::string> email_ids;
        for (const auto& id : ids) email_ids.push_back(jmap::jmap_kennung_lesen(id)->email);
        auto objekte = jmap::jmap_mails_abrufen(frisch->zugang(), sitzung, email_ids);
        if (!objekte) abbruch(objekte.error().debug());
        for (const auto& o : *objekte) blob_ids.push_back(o["blobId"].get<std::string>());
        const auto postfach = jmap::jmap_kennung_lesen(inbox.id)->folder;
        const double roh = roh_messen(frisch->zugang(), sitzung, postfach, email_ids, blob_ids);

        std::vector<double> leer;
        // The first of the ten passes is the warm-up and is not stored. `anfrage` is left
        // unchanged, so each pass asks from the same state. The nine stored times are sorted
        // below, and index 9 / 2 = 4 is their median.
        for (int i = 0; i < 10; ++i) {
            const auto s = Uhr::now();
            auto b = frisch->sync_folder(inbox.id, anfrage);
            if (!b || !b->changes.empty()) abbruch("leerer Durchgang bringt Änderungen");
            if (i > 0) leer.push_back(ms_seit(s));
        }
        std::sort(leer.begin(), leer.end());
        // With 3000 ms for the provider and 2000 ms raw, the factor is 1.50; 30 ms of Stand work
        // would then show as 1.0%.
        std::printf("%-8zu %10.1f %12.0f %12.0f %7.2f %12zu %9.1f%% %12.2f %14.0f\n", n, lmtp_s,
                    ours, roh, ours / roh, groesster, 100.0 * stand_ms / ours,
                    leer[leer.size() / 2], ganz_ms);
        // Flushed per row, so the sizes already measured stay visible if a later one fails.
        std::fflush(stdout);
    }
    return 0;
}

int main() {
    // The handler is needed for the cleanup: for an uncaught exception C++ does not promise to
    // unwind the stack, and the destructors of the locals in `laufen` might not run.
    try {
        return laufen();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo_bench_standards_jmap: %s\n", e.what());
        return 1;
    }
}
