/*
 * Feeds complete request heads to `anfragekopf_lesen` and checks first which ones it takes at all,
 * then what it extracts from one it takes. The first test is a table of accepted and refused
 * heads, where a refused row mostly breaks a single rule; the second follows one head through
 * decoding, trimming and field lookup.
 */
#include "platform/netz/http_kopf.hpp"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

using namespace std::string_literals;

// Each row is a whole head; "gelesen" says whether it is taken at all.
TEST(HttpKopf, NimmtNurWasRfc9112Zulaesst) {
    // Heads are std::string, and rows with a NUL use the s suffix, since a plain literal would be
    // cut at the NUL. Some refusals are indirect: in "zwei_leerzeichen" the second space directly
    // follows the first, leaving an empty target; in "leerraum_im_ziel" the version becomes "b
    // HTTP/1.1"; in "laenge_zu_gross" the 20 digits overflow 64 bits; in "nichts" the empty line
    // comes before any request line.
    const struct {
        const char* name;
        std::string kopf;
        bool gelesen;
    } faelle[] = {
        {"crlf", "POST /ipc/x HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n", true},
        {"nur_lf", "POST /ipc/x HTTP/1.1\nHost: h\nContent-Length: 2\n\n", true},
        {"http10", "GET / HTTP/1.0\r\n\r\n", true},
        {"kleine_methode_ist_ein_token", "post /ipc/x HTTP/1.1\r\n\r\n", true},
        {"leerraum_um_den_wert", "GET / HTTP/1.1\r\nHost: \t h \t\r\n\r\n", true},
        {"obs_text_im_wert", "GET / HTTP/1.1\r\nX-A: gr\xc3\xbc\xff\r\n\r\n", true},
        {"leerer_wert", "GET / HTTP/1.1\r\nX-A:\r\n\r\n", true},
        {"leerraum_vor_doppelpunkt", "POST / HTTP/1.1\r\nContent-Length : 2\r\n\r\n", false},
        {"tab_vor_doppelpunkt", "POST / HTTP/1.1\r\nContent-Length\t: 2\r\n\r\n", false},
        {"obs_fold", "GET / HTTP/1.1\r\nX-A: a\r\n b\r\n\r\n", false},
        {"obs_fold_mit_tab", "GET / HTTP/1.1\r\nX-A: a\r\n\tb: c\r\n\r\n", false},
        {"leerraum_vor_erstem_feld", "GET / HTTP/1.1\r\n Host: h\r\n\r\n", false},
        {"nul_im_wert", "GET / HTTP/1.1\r\nX-A: a\0b\r\n\r\n"s, false},
        {"cr_im_wert", "GET / HTTP/1.1\r\nX-A: a\rb\r\n\r\n", false},
        {"steuerzeichen_im_wert", "GET / HTTP/1.1\r\nX-A: a\x01\r\n\r\n", false},
        {"del_im_wert", "GET / HTTP/1.1\r\nX-A: a\x7f\r\n\r\n", false},
        {"ohne_doppelpunkt", "GET / HTTP/1.1\r\nX-A\r\n\r\n", false},
        {"leerer_name", "GET / HTTP/1.1\r\n: a\r\n\r\n", false},
        {"http12", "GET / HTTP/1.2\r\n\r\n", false},
        {"http2", "GET / HTTP/2.0\r\n\r\n", false},
        {"http09", "GET /\r\n\r\n", false},
        {"version_klein", "GET / http/1.1\r\n\r\n", false},
        {"leerraum_im_ziel", "GET /a b HTTP/1.1\r\n\r\n", false},
        {"zwei_leerzeichen", "GET  / HTTP/1.1\r\n\r\n", false},
        {"tab_als_trenner", "GET\t/ HTTP/1.1\r\n\r\n", false},
        {"nul_im_ziel", "GET /a\0 HTTP/1.1\r\n\r\n"s, false},
        {"roh_utf8_im_ziel", "GET /\xc3\xbc HTTP/1.1\r\n\r\n", false},
        {"absolutes_ziel", "GET http://h/ HTTP/1.1\r\n\r\n", false},
        {"methode_kein_token", "G(T / HTTP/1.1\r\n\r\n", false},
        {"laenge_doppelt", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n",
         false},
        {"laenge_als_liste", "POST / HTTP/1.1\r\nContent-Length: 2, 2\r\n\r\n", false},
        {"laenge_mit_vorzeichen", "POST / HTTP/1.1\r\nContent-Length: +2\r\n\r\n", false},
        {"laenge_leer", "POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", false},
        {"laenge_zu_gross", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
         false},
        {"ohne_leerzeile", "GET / HTTP/1.1\r\nHost: h\r\n", false},
        {"nichts", "\r\n", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(anfragekopf_lesen(f.kopf).has_value(), f.gelesen) << f.name;
}

TEST(HttpKopf, PfadAbfrageUndFelder) {
    auto a = anfragekopf_lesen(
        "GET /ipc/%C3%BCber%00x?a=%20 HTTP/1.0\r\nX-Kelvo-Fenster:  main \r\nx-a: 1\r\nX-A: "
        "2\r\n\r\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->methode, "GET");
    // %C3%BC becomes the two bytes of ü, and %00 becomes a real NUL that stays inside the path, so
    // callers must not treat it as a C string. The literal is split because the b of "ber" would
    // otherwise be read as another hex digit of \xbc.
    EXPECT_EQ(a->pfad,
              "/ipc/\xc3\xbc"
              "ber\0x"s);
    // Kept as sent: the split at "?" happens before decoding, and only the path is decoded.
    EXPECT_EQ(a->abfrage, "a=%20");
    EXPECT_TRUE(a->http10);
    // The name was lower-cased while reading, and the blanks around "main" were trimmed.
    EXPECT_EQ(a->einzeln("x-kelvo-fenster"), "main");
    // "x-a" and "X-A" count as the same field, so `einzeln` yields nothing for it, exactly as for
    // the missing "host"; `anzahl` tells the two cases apart.
    EXPECT_EQ(a->anzahl("x-a"), 2u);
    EXPECT_EQ(a->einzeln("x-a"), std::nullopt);
    EXPECT_EQ(a->einzeln("host"), std::nullopt);
}

}  // namespace
}  // namespace kelvo::platform
