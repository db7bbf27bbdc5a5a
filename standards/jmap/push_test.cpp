#include "standards/jmap/push.hpp"

#include <gtest/gtest.h>

namespace kelvo::jmap {
namespace {

using E = Ereignisstrom::Ereignis;

// Every way a server may write its lines, each cut at every byte: the same events.
TEST(Ereignisstrom, ZeilenendenKommentareUndTeilungGebenDieselbenEreignisse) {
    struct Fall {
        std::string name, text;
        std::vector<E> erwartet;
    };
    const std::vector<Fall> faelle{
        {"LF", "event: state\ndata: {\"a\":1}\n\n", {{"state", "{\"a\":1}"}}},
        {"CRLF", "event: state\r\ndata: x\r\n\r\n", {{"state", "x"}}},
        {"CR", "event: state\rdata: x\r\r", {{"state", "x"}}},
        {"ohne Typ und mehrzeilig", "data: a\ndata:b\n\n", {{"message", "a\nb"}}},
        {"Kommentar und Ping",
         ": offen\n\nevent: ping\ndata: {\"interval\":30}\n\n",
         {{"ping", "{\"interval\":30}"}}},
        {"BOM und fremde Felder",
         "\xEF\xBB\xBFid: 7\nretry: 10\nevent: state\ndata: y\n\n",
         {{"state", "y"}}},
        {"ohne Daten kein Ereignis", "event: state\n\nevent: state\ndata\n\n", {{"state", ""}}},
        {"unvollständig wartet", "event: state\ndata: z\n", {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (std::size_t schnitt = 0; schnitt <= f.text.size(); ++schnitt) {
            Ereignisstrom s;
            auto a = s.lesen(std::string_view(f.text).substr(0, schnitt));
            auto b = s.lesen(std::string_view(f.text).substr(schnitt));
            ASSERT_TRUE(a && b);
            a->insert(a->end(), b->begin(), b->end());
            EXPECT_EQ(*a, f.erwartet) << "geteilt bei " << schnitt;
        }
    }
    // One event without end cannot grow without bound.
    Ereignisstrom klein(64);
    EXPECT_TRUE(klein.lesen("data: " + std::string(40, 'x') + "\n"));
    auto zu_gross = klein.lesen("data: " + std::string(40, 'x') + "\n");
    ASSERT_FALSE(zu_gross);
    EXPECT_EQ(zu_gross.error().kind, core::BackendError::Kind::Protocol);
}

TEST(Ereignisstrom, NurEinNeuerMailstandDesKontos) {
    struct Fall {
        std::string daten;
        std::optional<std::string> stand;
    };
    const std::vector<Fall> faelle{
        {R"({"@type":"StateChange","changed":{"u1":{"Email":"s7","Mailbox":"m2"}}})", "s7"},
        {R"({"@type":"StateChange","changed":{"u2":{"Email":"s7"}}})", std::nullopt},
        {R"({"@type":"StateChange","changed":{"u1":{"Mailbox":"m2"}}})", std::nullopt},
        {R"({"@type":"StateChange","changed":{"u1":{"Email":7}}})", std::nullopt},
        {R"({"@type":"Other","changed":{"u1":{"Email":"s7"}}})", std::nullopt},
        {R"({"changed":[]})", std::nullopt},
        {"kein JSON", std::nullopt},
        // As the stream hands it over, with the line feed of its last data line.
        {"{\"@type\":\"StateChange\",\"changed\":{\"u1\":{\"Email\":\"s8\"}}}\n", "s8"},
        // Nested far deeper than any event: refused, not followed down the stack.
        {std::string(200'000, '[') + std::string(200'000, ']'), std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(jmap_mailstand_aus_ereignis(f.daten, "u1"), f.stand) << f.daten;
}

}  // namespace
}  // namespace kelvo::jmap
