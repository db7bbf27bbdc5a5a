// The Exchange provider's own XML reader beside pugixml on a FindItem page of
// 512 entries and a 20 MB GetItem answer with Base64 content (best time,
// MB/s, ratio ours / pugixml), and the cutting of a streamed answer of 10,000
// notifications into envelopes, fed in chunks of 1 to 4,096 bytes.
//
// KELVO_BENCH_RUNDEN chooses the rounds (default 5).

#include <cstdio>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "bench/bestzeit.hpp"
#include "ews/transport.hpp"
#include "ews/xml.hpp"

using namespace kelvo;

namespace {

// Builds two synthetic SOAP answers and one long notification stream in memory, then times how
// fast they are read or cut up. All three go through umschlag, so each body sits in the same
// declaration, header and envelope. lesen_vergleichen gives both XML readers the same unchanged
// string and prints one line per document. The last part of main glues whole envelopes together
// with nothing between them and pushes the result through Umschlagschneider piece by piece,
// counting what comes out.
std::string umschlag(const std::string& inhalt) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header><h:ServerVersionInfo "
           "MajorVersion=\"14\" MinorVersion=\"3\"/></s:Header><s:Body>" +
           inhalt + "</s:Body></s:Envelope>";
}

// The entries differ only in the number in their id and subject. The &amp; and the two-byte ü are
// there in each subject, so the reader must resolve an entity and pass on UTF-8 512 times.
std::string finditem_seite() {
    std::string items;
    for (int i = 0; i < 512; ++i) {
        items += "<t:Message><t:ItemId Id=\"AAMkAGI2TG93AAA" + std::to_string(i) +
                 "=\" ChangeKey=\"CQAAABYAAAD\"/><t:Subject>Angebot Nr. " + std::to_string(i) +
                 " &amp; Rückfrage</t:Subject><t:DateTimeReceived>2024-05-01T08:00:00Z"
                 "</t:DateTimeReceived><t:Size>12345</t:Size><t:IsRead>false</t:IsRead>"
                 "<t:From><t:Mailbox><t:Name>Erika Muster</t:Name><t:EmailAddress>"
                 "erika@example.test</t:EmailAddress></t:Mailbox></t:From></t:Message>";
    }
    return umschlag(
        "<m:FindItemResponse><m:ResponseMessages><m:FindItemResponseMessage "
        "ResponseClass=\"Success\"><m:ResponseCode>NoError</m:ResponseCode><m:RootFolder "
        "TotalItemsInView=\"512\" IncludesLastItemInRange=\"true\"><t:Items>" +
        items +
        "</t:Items></m:RootFolder></m:FindItemResponseMessage>"
        "</m:ResponseMessages></m:FindItemResponse>");
}

std::string getitem_gross() {
    // 15 MiB is 15,728,640 bytes, a multiple of 3, so Base64 turns it into 20,971,520 characters
    // without padding.
    std::string roh(15 * 1024 * 1024, '\0');
    // 131 is odd, so i * 131 modulo 256 passes through all 256 byte values before it repeats: 0,
    // 131, 6, 137 and so on.
    for (std::size_t i = 0; i < roh.size(); ++i) roh[i] = static_cast<char>((i * 131) & 0xFF);
    std::string b64 = ews::ews_base64_schreiben(roh);
    // Exchange breaks MIME content into lines of 76 characters.
    std::string gebrochen;
    gebrochen.reserve(b64.size() + b64.size() / 76 * 2);
    // substr shortens the last piece by itself: 20,971,520 characters give 275,941 full lines and
    // one of 4 characters.
    for (std::size_t i = 0; i < b64.size(); i += 76) gebrochen += b64.substr(i, 76) + "\r\n";
    return umschlag(
        "<m:GetItemResponse><m:ResponseMessages><m:GetItemResponseMessage "
        "ResponseClass=\"Success\"><m:Items><t:Message><t:MimeContent CharacterSet=\"UTF-8\">" +
        gebrochen +
        "</t:MimeContent></t:Message></m:Items></m:GetItemResponseMessage>"
        "</m:ResponseMessages></m:GetItemResponse>");
}

void lesen_vergleichen(const char* name, const std::string& text, int runden) {
    // Megabytes here are 1,000,000 bytes. With times in milliseconds, 20 MB in 40 ms prints as 20
    // / 0.04 = 500 MB/s, and a final ratio above 1 means that pugixml was faster.
    const double mb = static_cast<double>(text.size()) / 1e6;
    const double ours = bench::bestzeit_ms(runden, [&] {
        // The result dies inside the lambda, so releasing it is part of the time, as it is for the
        // pugixml document below.
        auto r = ews::ews_xml_reader(text);
        if (!r) std::fprintf(stderr, "unlesbar: %s\n", r.error().c_str());
    });
    const double pugi = bench::bestzeit_ms(runden, [&] {
        // load_buffer works on its own copy and leaves the text as it is; the in-place variant
        // would change the string that the next round reads.
        pugi::xml_document d;
        (void)d.load_buffer(text.data(), text.size());
    });
    std::printf(
        "%-32s %8.2f MB  ews_xml_reader %8.2f ms (%7.1f MB/s)  pugixml %8.2f ms (%7.1f MB/s)  "
        "Verhältnis %.2f\n",
        name, mb, ours, mb / (ours / 1000), pugi, mb / (pugi / 1000), ours / pugi);
}

}  // namespace

int main() {
    const int runden = bench::runden_lesen(5);
    // The answers are built as arguments, before any timing starts.
    lesen_vergleichen("FindItem, 512 Einträge", finditem_seite(), runden);
    lesen_vergleichen("GetItem, Base64-Inhalt", getitem_gross(), runden);

    std::string strom;
    for (int i = 0; i < 10'000; ++i)
        strom += umschlag(
            "<m:GetStreamingEventsResponse><m:ResponseMessages>"
            "<m:GetStreamingEventsResponseMessage ResponseClass=\"Success\">"
            "<m:Notifications><m:Notification><t:SubscriptionId>abo</t:SubscriptionId>"
            "<t:NewMailEvent><t:ParentFolderId Id=\"eingang" +
            std::to_string(i % 7) +
            "\"/></t:NewMailEvent></m:Notification></m:Notifications>"
            "</m:GetStreamingEventsResponseMessage></m:ResponseMessages>"
            "</m:GetStreamingEventsResponse>");
    const double mb = static_cast<double>(strom.size()) / 1e6;
    // An envelope is a little under 600 bytes here, so pieces of 1 byte need hundreds of appends
    // for each one, while 4,096 bytes hold several.
    for (const std::size_t stueck : {1, 16, 256, 4096}) {
        std::size_t anzahl = 0;
        const double ms = bench::bestzeit_ms(runden, [&] {
            // A new cutter each round starts without leftover bytes, and the reset below makes the
            // printed count that of one round, not the sum.
            ews::Umschlagschneider s;
            anzahl = 0;
            for (std::size_t i = 0; i < strom.size(); i += stueck) {
                // The drain loop must run until nothing is left, since one piece can complete more
                // than one envelope. The last piece may be shorter than stueck; substr cuts it at
                // the end.
                s.anhaengen(std::string_view(strom).substr(i, stueck));
                while (s.naechster()) ++anzahl;
            }
        });
        std::printf(
            "Umschläge schneiden, Stücke zu %4zu B: %zu Umschläge, %.2f MB in %8.2f ms "
            "(%7.1f MB/s)\n",
            stueck, anzahl, mb, ms, mb / (ms / 1000));
    }
    return 0;
}
