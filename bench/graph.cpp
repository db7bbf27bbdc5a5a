// The Microsoft 365 provider against the Graph fake on loopback, mailboxes of
// 10,000 and 50,000 messages in delta pages of 100: a first sync of the inbox
// (every page, the way the sync pass loops) and reading every message by id in
// batches of 20, each beside the same requests sent raw with HttpKlient and
// parsed by nlohmann; then the message model beside nlohmann's bare parse of
// the same JSON. Prints the best time of each and the ratio ours / raw.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 3).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bestzeit.hpp"
#include "core/json.hpp"
#include "graph/backend.hpp"
#include "graph/modell.hpp"
#include "graph/testdata/graph_fake.hpp"

using namespace kelvo;
using nlohmann::json;

namespace {

// Ends the whole process with status 1, also from inside the timed lambdas. Because it never
// returns, callers can dereference a result right after their check.
[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_graph: %s\n", text.c_str());
    std::exit(1);
}

// The content depends on i alone, so repeated builds are identical. Integer division puts three
// neighbours in one conversation: 3, 4 and 5 all get "C1". Even numbers are read, multiples of 7
// are flagged. json::array is spelled out because nlohmann turns a brace list of string-keyed
// pairs into an object.
json nachricht(int i) {
    return {{"id", "AAMk-" + std::to_string(i)},
            {"conversationId", "C" + std::to_string(i / 3)},
            {"subject", "Betreff " + std::to_string(i)},
            {"receivedDateTime", "2026-03-01T10:00:00Z"},
            {"isRead", i % 2 == 0},
            {"hasAttachments", false},
            {"parentFolderId", "AAMk-inbox"},
            {"flag", {{"flagStatus", i % 7 == 0 ? "flagged" : "notFlagged"}}},
            {"from", {{"emailAddress", {{"address", "anna@example.org"}, {"name", "Anna"}}}}},
            {"toRecipients",
             json::array({{{"emailAddress", {{"address", "max@example.com"}, {"name", "Max"}}}}})},
            {"ccRecipients", json::array()},
            {"body",
             {{"contentType", "html"}, {"content", "<p>Hallo " + std::string(400, 'x') + "</p>"}}},
            {"bodyPreview", "Hallo"},
            {"categories", json::array({"Rot"})},
            {"internetMessageId", "<m" + std::to_string(i) + "@example.org>"},
            {"internetMessageHeaders",
             json::array({{{"name", "Return-Path"}, {"value", "<anna@example.org>"}}})}};
}

// Measures one mailbox size. The order matters: the sync measurement fills ids, and both read
// measurements take their ids from it.
void messen(int anzahl, int runden, const std::filesystem::path& ordner) {
    const auto datei = ordner / ("postfach-" + std::to_string(anzahl) + ".json");
    {
        // The enclosing block frees the whole JSON tree, up to 50,000 messages, before any timing
        // starts.
        json liste = json::array();
        for (int i = 0; i < anzahl; ++i) liste.push_back(nachricht(i));
        json postfach{
            {"seite", 100},
            {"bekannt", {{"inbox", "AAMk-inbox"}}},
            {"ordner", json::array({{{"id", "AAMk-inbox"}, {"displayName", "Posteingang"}}})},
            {"nachrichten", {{"AAMk-inbox", liste}}}};
        // The temporary stream is flushed and closed at the end of this statement, before the fake
        // is given the path.
        std::ofstream(datei) << postfach.dump();
    }
    graph::test::GraphFake fake(datei.string());
    if (!fake.bereit()) abbruch("der Graph-Fake startet nicht");
    // The token callback answers a fixed word, the same one the raw requests send in their
    // Authorization header.
    auto transport = graph::graph_transport_neu(
        [] { return std::expected<std::string, std::string>("token"); }, fake.wurzel());
    if (!transport) abbruch(transport.error().text());
    auto adapter =
        graph::graph_adapter_neu("max@example.com", std::nullopt, *transport, ordner / "journal");
    const platform::HttpKlient roh;
    const platform::Kopfzeilen kopf{{"Authorization", "Bearer token"}};
    const std::string erste = "/me/mailFolders/AAMk-inbox/messages/delta?$select=" +
                              std::string(graph::graph_mail_select);

    std::vector<std::string> ids;
    const double sync = bench::bestzeit_ms(runden, [&] {
        // Without clearing, three rounds over 10,000 messages would leave 30,000 ids and the count
        // check below would abort.
        ids.clear();
        core::SyncAnfrage a;
        for (;;) {
            auto schritt = adapter->sync_folder("AAMk-inbox", a);
            if (!schritt) abbruch(schritt.error().text());
            // std::get throws on any change that is not an Upsert, so the loop relies on a first
            // sync reporting nothing else.
            for (const auto& c : schritt->changes)
                ids.push_back(std::get<core::change::Upsert>(c).id);
            if (!schritt->has_more) break;
            // Carrying the state forward is what moves the loop to the next page; each round
            // starts over with a fresh SyncAnfrage.
            a.stand = schritt->new_state;
        }
    });
    const double sync_roh = bench::bestzeit_ms(runden, [&] {
        std::string url = fake.wurzel() + erste;
        for (;;) {
            auto antwort = roh.get(url, kopf);
            if (!antwort) abbruch(antwort.error().text());
            const auto seite = json::parse(antwort->body);
            // The last page has no nextLink, which ends the loop. Graph's nextLink is a complete
            // URL, so it replaces url whole, without the root in front.
            if (!seite.contains("@odata.nextLink")) break;
            url = seite["@odata.nextLink"].get<std::string>();
        }
    });
    if (ids.size() != static_cast<std::size_t>(anzahl))
        abbruch("der Abgleich fand nicht alle Nachrichten");

    const double lesen = bench::bestzeit_ms(runden, [&] {
        // The adapter gets up to 100 ids per call, while the raw side posts 20 at a time, the most
        // Graph accepts in one $batch. For 10,000 messages that makes 100 calls here and 500 raw
        // posts.
        for (std::size_t i = 0; i < ids.size(); i += 100) {
            std::vector<std::string> teil(
                ids.begin() + static_cast<std::ptrdiff_t>(i),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + 100)));
            auto r = adapter->fetch_message(teil);
            if (!r || r->size() != teil.size()) abbruch("der Stapelabruf scheiterte");
        }
    });
    const double lesen_roh = bench::bestzeit_ms(runden, [&] {
        for (std::size_t i = 0; i < ids.size(); i += 20) {
            // Request ids count from 0 within each batch: with i = 40, ids[43] goes out as "3".
            // They need to be unique only inside one $batch.
            json requests = json::array();
            for (std::size_t k = i; k < std::min(ids.size(), i + 20); ++k)
                requests.push_back(
                    {{"id", std::to_string(k - i)},
                     {"method", "GET"},
                     {"url", "/me/messages/" + graph::graph_escape_segment(ids[k]) +
                                 "?$select=" + std::string(graph::graph_mail_select)}});
            auto antwort =
                roh.post_json(fake.wurzel() + "/$batch", json{{"requests", requests}}.dump(), kopf);
            if (!antwort) abbruch(antwort.error().text());
            // With exceptions switched off, invalid JSON comes back as a discarded value and ends
            // the run with a message.
            if (json::parse(antwort->body, nullptr, false).is_discarded()) abbruch("Antwort");
        }
    });
    // A ratio of 1.50 means ours took 150 ms where the raw requests took 100 ms.
    std::printf("%6d Nachrichten  erster Abgleich %8.1f ms  roh %8.1f ms  Verhaeltnis %.2f\n",
                anzahl, sync, sync_roh, sync / sync_roh);
    std::printf("%6d Nachrichten  Stapelabruf     %8.1f ms  roh %8.1f ms  Verhaeltnis %.2f\n",
                anzahl, lesen, lesen_roh, lesen / lesen_roh);
}

}  // namespace

int main() {
    // A value already in the environment wins. This runs before messen creates the first fake.
    if (!std::getenv("KELVO_SOURCE_DIR")) ::setenv("KELVO_SOURCE_DIR", KELVO_QUELLORDNER, 1);
    const char* r = std::getenv("KELVO_BENCH_RUNDEN");
    // atoi answers 0 for text that is not a number, and max lifts that to one round: "abc" and
    // "-2" both give 1.
    const int runden = r ? std::max(1, std::atoi(r)) : 3;
    platform::test::Testordner ordner;
    for (const int anzahl : {10'000, 50'000}) messen(anzahl, runden, ordner.pfad());

    // Serialised once up front, so only parsing is timed below.
    const std::string text = nachricht(1).dump();
    constexpr int n = 20'000;
    const double modell = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < n; ++i) {
            auto wert = core::json::parse(text);
            // The short circuit keeps a failed parse from being dereferenced.
            if (!wert || !graph::graph_message_model(*wert, "k")) abbruch("Modell");
        }
    });
    const double nackt = bench::bestzeit_ms(runden, [&] {
        for (int i = 0; i < n; ++i)
            if (json::parse(text, nullptr, false).is_discarded()) abbruch("Modell");
    });
    // The times cover all n passes: 200 ms means 10 microseconds per message.
    std::printf("Nachrichtenmodell %d x  %8.1f ms  nlohmann nackt %8.1f ms  Verhaeltnis %.2f\n", n,
                modell, nackt, modell / nackt);
    return 0;
}
