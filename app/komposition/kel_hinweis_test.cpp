/*
 * The tests pin the wording and markup of Kel's block, the form of address, the reading of a
 * recorded disclosure, the placing of block and signature around quoted parts, the clean-up of
 * model HTML and the sender name found for an account. Exact bytes and neighbouring elements are
 * checked by string search, while markers that must stand outside a quote are counted on a parsed
 * tree, because a string search can't tell which element holds a match. Composition tests feed
 * text and HTML in and look at both results. The account test fills a new store per row, and then
 * compares the full setting with the one read without the block.
 */
#include "app/komposition/kel_hinweis.hpp"

#include <gtest/gtest.h>
#include <gumbo.h>

#include "app/komposition/html_dokument.hpp"
#include "app/komposition/signatur_angaben.hpp"
#include "core/docs.hpp"
#include "store/pim/kontakte.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// Moves on by one position after a hit, so overlapping hits count too: "aa" in "aaa" gives 2. An
// empty `teil` would match at each position up to the end, so pass a real needle.
std::size_t zaehlen(std::string_view text, std::string_view teil) {
    std::size_t n = 0;
    for (auto i = text.find(teil); i != std::string_view::npos; i = text.find(teil, i + 1)) ++n;
    return n;
}

// Markers outside quoted parts, counted on the parsed tree.
std::size_t aussen(std::string_view html, std::string_view liste) {
    // `liste` must be a selector the parser accepts, since its result is dereferenced without a
    // check. The callers pass the two constants below.
    auto baum = core::HtmlBaum::dokument(html);
    return core::html_waehlen(baum.dokumentknoten(), *core::HtmlAuswahl::lesen(liste)).size();
}
// The descendant selectors leave out a marker at any depth inside a quote. A marker on the quote
// element itself would still count.
constexpr std::string_view kHinweisAussen =
    "[data-kel-mail-disclosure]:not(blockquote *, [data-kp-zitat] *)";
constexpr std::string_view kSignaturAussen =
    "[data-kel-mail-signature]:not(blockquote *, [data-kp-zitat] *)";

// The default HTML is what the composition tests search for to find the signature; the name is not
// looked for in the bodies.
SignaturDto signatur(std::string name = "Büro", std::string html = "<p>Anna Berg</p>") {
    SignaturDto s;
    s.name = std::move(name);
    s.html = std::move(html);
    return s;
}

// Any change to a style, an attribute or a word of the default block fails here. The input also
// shows the treatment of the name: blanks at both ends go, and "Anna & <Bert>" arrives as "Anna
// &amp; &lt;Bert&gt;", so a name cannot add markup to the mail.
TEST(KelHinweis, BlockByteForByte) {
    const std::string block = hinweis_html_bauen(Disclosure{"  Anna & <Bert>  "}).value();
    // The expected text is split around the picture, whose value is taken from `kel_avatar_png`
    // and fills the whole `src` attribute. The test therefore holds for whatever picture is drawn,
    // as long as the block embeds that same value.
    const std::string erwartet =
        R"(<div data-kel-mail-disclosure="1" style="margin:16px 0;font-family:Arial,Helvetica,sans-serif;font-size:12px;line-height:1.5;color:#484452">)"
        R"(<table role="presentation" border="0" cellpadding="0" cellspacing="0" style="border-collapse:collapse;width:100%">)"
        R"(<tr><td width="52" valign="top" style="padding:0 12px 0 0"><img src=")" +
        kel_avatar_png().value() +
        R"(" width="40" height="40" alt="Kel" style="display:block;width:40px;height:40px"></td><td valign="top">)"
        "<div>Hallo, ich bin Kel, der KI-Assistent von Anna &amp; &lt;Bert&gt;. Ich habe die "
        "Nachricht erst nach Bestätigung verschickt. Wenn du mehr über mich erfahren willst, "
        "schreib mich gerne an.</div></td></tr></table></div>";
    EXPECT_EQ(block, erwartet);
    // An ordinary blank and an ideographic space: a name made up of Unicode white space counts as
    // blank too, not just an empty one.
    EXPECT_NE(hinweis_html_bauen(Disclosure{" \u3000"})
                  .value()
                  .find("KI-Assistent von dem Absender dieser Nachricht. Ich habe"),
              std::string::npos);
    EXPECT_NE(hinweis_html_bauen(Disclosure{"Anna"}, Anrede::sie)
                  .value()
                  .find("<div>Guten Tag, ich bin Kel, der KI-Assistent von Anna. Ich habe die "
                        "Nachricht erst nach Bestätigung verschickt. Wenn Sie mehr über mich "
                        "erfahren möchten, schreiben Sie mich gerne an.</div>"),
              std::string::npos);
    // A draft has not gone out: its block says what Kel did, in both forms of address.
    EXPECT_NE(hinweis_html_bauen(Disclosure{"Anna"}, Anrede::du, Hinweisfall::entwurf)
                  .value()
                  .find("<div>Hallo, ich bin Kel, der KI-Assistent von Anna. Ich habe die "
                        "Nachricht als Entwurf vorbereitet; verschickt wird sie nur von Hand. "
                        "Wenn du mehr über mich erfahren willst, schreib mich gerne an.</div>"),
              std::string::npos);
    // Address and case vary independently, so the four combinations each have their own expected
    // sentence; the first check of this test covers du with a sent mail.
    EXPECT_NE(hinweis_html_bauen(Disclosure{"Anna"}, Anrede::sie, Hinweisfall::entwurf)
                  .value()
                  .find("<div>Guten Tag, ich bin Kel, der KI-Assistent von Anna. Ich habe die "
                        "Nachricht als Entwurf vorbereitet; verschickt wird sie nur von Hand. "
                        "Wenn Sie mehr über mich erfahren möchten, schreiben Sie mich gerne "
                        "an.</div>"),
              std::string::npos);
}

// The greeting takes the mail's form of address from the writer's own part.
TEST(KelHinweis, AnredeDerMail) {
    // The opening does not decide alone: "Hallo Frau Berg" is formal in spite of "Hallo", and a
    // bare "Hallo," turns formal through the "Sie" inside the next sentence. The empty text falls
    // back to du.
    const struct {
        const char* text;
        Anrede anrede;
    } faelle[] = {
        {"Sehr geehrter Herr Weber,\n\nder Termin passt.", Anrede::sie},
        {"Hallo Frau Berg,\nbis morgen.", Anrede::sie},
        {"Hallo Bea,\ndas Angebot passt.", Anrede::du},
        {"Hallo,\nkönnen Sie mir das schicken?", Anrede::sie},
        {"Danke Ihnen.", Anrede::sie},
        // A sentence opening "Sie" may mean "they".
        {"Hallo Tom,\nsie kommen morgen. Sie bringen Kuchen.", Anrede::du},
        // A quoted or forwarded formal mail is not the writer's form.
        {"Hallo Bea,\npasst.\n> Sehr geehrte Frau, können Sie", Anrede::du},
        {"Hallo Bea,\nzur Info.\n\n--- Weitergeleitete Nachricht ---\nSehr geehrte Damen",
         Anrede::du},
        {"", Anrede::du},
    };
    // The mail text is printed on failure, as the rows have no name of their own.
    for (const auto& f : faelle) EXPECT_EQ(anrede_erkennen(f.text), f.anrede) << f.text;
    // The composed body greets the way the mail does.
    const Disclosure d{"Anna"};
    // No HTML is passed, so the form of address can come from the plain text alone.
    const auto k = hinweis_und_signatur_einsetzen("Sehr geehrter Herr Weber,\n\nder Termin passt.",
                                                  std::nullopt, nullptr, &d)
                       .value();
    EXPECT_NE(k.text.find("Guten Tag, ich bin Kel"), std::string::npos) << k.text;
    EXPECT_EQ(k.text.find("Deine Daten"), std::string::npos) << k.text;
}

// A disclosure can be recorded as an object with `senderName` or as an array of exactly one name.
// Unknown keys such as "x" are ignored, but a value of another shape is an error and not the same
// as having no disclosure.
TEST(KelHinweis, ReadingTheRecordedDisclosure) {
    struct Fall {
        const char* name;
        json argumente;
        std::optional<std::string> name_erwartet;  // none: no disclosure
        bool fehler = false;
    };
    const Fall faelle[] = {
        {"absent", json::object(), std::nullopt},
        {"null", {{"_kelvoMailDisclosure", nullptr}}, std::nullopt},
        {"object", {{"_kelvoMailDisclosure", {{"senderName", "Anna"}, {"x", 1}}}}, "Anna"},
        {"positional", {{"_kelvoMailDisclosure", json::array({"Anna"})}}, "Anna"},
        {"number", {{"_kelvoMailDisclosure", 3}}, std::nullopt, true},
        {"string", {{"_kelvoMailDisclosure", "Anna"}}, std::nullopt, true},
        {"object without name", {{"_kelvoMailDisclosure", json::object()}}, std::nullopt, true},
        {"two elements", {{"_kelvoMailDisclosure", json::array({"a", "b"})}}, std::nullopt, true},
    };
    for (const auto& f : faelle) {
        const auto r = hinweis_aus_argumenten_lesen(f.argumente);
        // An error row ends here because `r` then holds no value to dereference. The ASSERT forms
        // leave the whole test at the first failure, so later rows don't run.
        if (f.fehler) {
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error(), kHinweisUnlesbar) << f.name;
            continue;
        }
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->has_value(), f.name_erwartet.has_value()) << f.name;
        // Both sides are checked again because the EXPECT above does not stop the test, and an
        // empty optional must not be dereferenced.
        if (*r && f.name_erwartet) {
            EXPECT_EQ((*r)->senderName, *f.name_erwartet) << f.name;
        }
    }
}

TEST(KelHinweis, ComposingTwiceLeavesOneBlockOfEach) {
    const Disclosure d{"Anna"};
    const auto s = signatur();
    const auto erst = hinweis_und_signatur_einsetzen("Hallo", "<p>Hallo</p>", &s, &d).value();
    // The second call gets the first call's own output, as happens when a prepared mail is
    // composed again. Old block and old signature must be found by their markers and replaced,
    // otherwise there would be two of each.
    const auto zweit = hinweis_und_signatur_einsetzen(erst.text, erst.html, &s, &d).value();
    EXPECT_EQ(aussen(zweit.html, kHinweisAussen), 1u);
    EXPECT_EQ(aussen(zweit.html, kSignaturAussen), 1u);
    // The disclosure stands above the signature.
    EXPECT_LT(zweit.html.find("data-kel-mail-disclosure"),
              zweit.html.find("data-kel-mail-signature"));

    // Without a disclosure the old blocks go and the signature comes the ordinary way.
    const auto ohne = hinweis_und_signatur_einsetzen(erst.text, erst.html, &s, nullptr).value();
    EXPECT_EQ(aussen(ohne.html, kHinweisAussen), 0u);
    // The signature put in without a disclosure carries no `data-kel-mail-signature` marker, so
    // this count is zero although a signature is there. The next check finds it by its text
    // instead.
    EXPECT_EQ(aussen(ohne.html, kSignaturAussen), 0u);
    EXPECT_EQ(zaehlen(ohne.html, "Anna Berg"), 1u);
}

// Covers both kinds of quote, a `blockquote` with an old disclosure and a `data-kp-zitat` part
// with an old signature. Removal must spare both, as they belong to the earlier mail.
TEST(KelHinweis, QuotedBlocksStayAndTheNewOneGoesBeforeTheFirstQuote) {
    const Disclosure d{"Anna"};
    const auto s = signatur();
    const std::string alt = "<div data-kel-mail-disclosure=\"1\">alt</div>";
    const std::string html = "<p>Neu</p><blockquote>" + alt + "</blockquote><div data-kp-zitat>" +
                             "<div data-kel-mail-signature=\"1\">alte Signatur</div></div>";
    const auto k = hinweis_und_signatur_einsetzen("Neu", html, &s, &d).value();
    // The needle includes the tags because "alt" by itself also occurs in the new block's `alt`
    // attribute and in "alte Signatur".
    EXPECT_EQ(zaehlen(k.html, ">alt</div>"), 1u);
    EXPECT_EQ(zaehlen(k.html, "alte Signatur"), 1u);
    EXPECT_EQ(aussen(k.html, kHinweisAussen), 1u);
    EXPECT_EQ(zaehlen(k.html, "Anna Berg"), 1u);
    // Once, immediately before the first quote, after an empty line.
    const auto block = k.html.find("<div><br></div><div data-kel-mail-disclosure");
    // Stops the test when the block is missing, since `npos` as a position would make the
    // comparisons below meaningless.
    ASSERT_NE(block, std::string::npos);
    EXPECT_LT(block, k.html.find("<blockquote>"));
    EXPECT_GT(block, k.html.find("<p>Neu</p>"));
    // The plain text is derived from the finished HTML, so both forms of the mail carry the same
    // block, signature and quotes.
    EXPECT_EQ(k.text, core::html_to_text(k.html));
}

TEST(KelHinweis, ForwardedTextIsAppendedToTheBody) {
    const Disclosure d{"Anna"};
    // The forwarded part stands in the text alone and the HTML knows nothing of it. Without the
    // appending, a reader of the HTML form would never see it.
    const std::string text = "Siehe unten\n\n--- Weitergeleitete Nachricht ---\nVon: a@x.de";
    const auto k =
        hinweis_und_signatur_einsetzen(text, "<p>Siehe</p><blockquote>q</blockquote>", nullptr, &d)
            .value();
    // The needle starts at the end of the quote and runs to `</body>`, which proves that the
    // forwarded lines come last and that nothing follows them. Each line gets its own `div`, an
    // empty one a `<div><br></div>`.
    EXPECT_NE(
        k.html.find("</blockquote><div><br></div><div><br></div><div>--- Weitergeleitete Nachricht "
                    "---</div><div>Von: a@x.de</div></body>"),
        std::string::npos)
        << k.html;
    // No signature: no wrapper.
    EXPECT_EQ(k.html.find("data-kel-mail-signature"), std::string::npos);
}

TEST(KelHinweis, WithoutHtmlOrQuoteTheBlockGoesWhereTheSignatureGoes) {
    const Disclosure d{"Anna"};
    const auto s = signatur();
    // Without HTML the text becomes the body, "Hallo" turning into `<div>Hallo</div>`, and no
    // `html` or `body` element is put in front of it.
    const auto ohne_html = hinweis_und_signatur_einsetzen("Hallo", std::nullopt, &s, &d).value();
    EXPECT_TRUE(
        ohne_html.html.starts_with("<div>Hallo</div><div><br></div><div "
                                   "data-kel-mail-disclosure=\"1\""));
    EXPECT_NE(ohne_html.text.find("Hallo, ich bin Kel"), std::string::npos);
    EXPECT_NE(ohne_html.text.find("Anna Berg"), std::string::npos);

    // The text is empty here, so the visible body can come from the HTML alone.
    const auto mit_body =
        hinweis_und_signatur_einsetzen("", "<html><body><p>Hallo</p></body></html>", &s, &d)
            .value();
    EXPECT_NE(mit_body.html.find("<p>Hallo</p><div><br></div><div data-kel-mail-disclosure"),
              std::string::npos);
    // Block and signature must land inside the existing `body`; appended to the end of the string
    // they would stand after `</html>`.
    EXPECT_TRUE(mit_body.html.ends_with("</div></body></html>"));
}

TEST(KelHinweis, ModelHtmlLosesRemotePicturesFormsAndScripts) {
    const std::string modell =
        "<p onclick=\"x()\">Hallo</p><img src=\"https://t.example/p.gif\"><form action=\"https://"
        "t.example/\"><input name=a></form><script>alert(1)</script>"
        "<img src=\"cid:bild1\"><img src=\"data:image/png;base64,AAAA\"><a "
        "href=\"https://ok.example/\">x</a>";
    const Disclosure d{"Anna"};
    const auto k = mitarbeitermail_koerper("", modell, nullptr, &d).value();
    // "t.example" covers the remote picture and the form's target in one search, and "alert" shows
    // that a script's content goes along with its tag.
    for (const char* weg : {"t.example", "onclick", "<form", "<input", "<script", "alert"})
        EXPECT_EQ(k.html.find(weg), std::string::npos) << weg;
    // Pictures that come with the mail stay, by `cid:` or as `data:`, and so does an ordinary
    // link: following it takes a click, whereas a remote picture loads by itself.
    EXPECT_NE(k.html.find("src=\"cid:bild1\""), std::string::npos);
    EXPECT_NE(k.html.find("src=\"data:image/png;base64,AAAA\""), std::string::npos);
    EXPECT_NE(k.html.find("href=\"https://ok.example/\""), std::string::npos);
    // The block's own avatar is put in after the clean-up.
    EXPECT_NE(k.html.find(kel_avatar_png().value()), std::string::npos);
}

TEST(KelHinweis, SenderNameOfAnAccount) {
    struct Fall {
        const char* name;
        // None leaves the key unwritten, which counts as on. Of the written values in the table
        // just the exact string "0" switches the setting off; " 0", "00" and "false" do not.
        std::optional<std::string> setting;
        std::optional<std::string> konto;
        std::string hauptkonto;
        std::string angaben_name, angaben_email;
        bool kontakt = false;
        bool enabled;
        std::string sender;
    };
    // The rows follow the order in which a name is sought. Signature details without an email
    // belong to the main account: with main account "a" they don't name account "b", which keeps
    // its display name "B". An email ties them to its account regardless of case. A name from the
    // signature details is trimmed, a contact's is returned as stored.
    const Fall faelle[] = {
        {"no setting, main account display name", std::nullopt, std::nullopt, "a", "", "", false,
         true, "A"},
        {"off", "0", "a", "", "", "", false, false, "A"},
        {"other values are on", "false", "a", "", "", "", false, true, "A"},
        {"zero with a blank is on", " 0", "a", "", "", "", false, true, "A"},
        {"two zeros are on", "00", "a", "", "", "", false, true, "A"},
        {"blank account: main account", std::nullopt, "   ", "b", "", "", false, true, "B"},
        {"signature details without email: main account", std::nullopt, "a", "a", " Anna Berg ", "",
         false, true, "Anna Berg"},
        {"signature details holding an address: the account's name", std::nullopt, "a", "a",
         "a@x.de", "", false, true, "A"},
        {"signature details without email: not another account", std::nullopt, "b", "a", "Anna", "",
         false, true, "B"},
        {"signature details email in other case", std::nullopt, "b", "a", "Bea", "B", false, true,
         "Bea"},
        {"contact name as stored", std::nullopt, "c@x.de", "", "", "", true, true, " Bernd B "},
        {"unknown account: the account itself", std::nullopt, "x@y.de", "", "", "", false, true,
         "x@y.de"},
        {"nothing at all", std::nullopt, std::nullopt, "", "", "", false, true, ""},
    };
    for (const auto& f : faelle) {
        // A new store per row, so that no setting, signature detail or contact of one row reaches
        // the next.
        auto s = store::test::speicher_mit_konten();
        if (f.setting) {
            ASSERT_TRUE(store::store_set_meta(s, "kel_mail_disclosure_enabled", *f.setting));
        }
        if (!f.hauptkonto.empty()) {
            ASSERT_TRUE(store::store_set_meta(s, "ms_konto", f.hauptkonto));
        }
        if (!f.angaben_name.empty()) {
            SignaturAngabenDto a;
            a.name = f.angaben_name;
            a.email = f.angaben_email;
            ASSERT_TRUE(signatur_angaben_speichern(s, a));
        }
        if (f.kontakt) {
            // The account is given the display name "C", so the expected result shows that the
            // contact comes before it.
            store::test::sql(s, "INSERT INTO accounts VALUES ('c@x.de', 'C', 'c@x.de', 'imap')");
            core::Contact c;
            c.id = "k1";
            c.account = "c@x.de";
            c.display_name = " Bernd B ";
            c.emails = {"c@x.de"};
            ASSERT_TRUE(store::store_upsert_kontakt(s, c));
        }
        // The view points into the row's own string, which outlives the call.
        const auto e = mitarbeiter_mail_aufbereiten(
            s, f.konto ? std::optional<std::string_view>(*f.konto) : std::nullopt);
        ASSERT_TRUE(e) << f.name;
        EXPECT_EQ(e->enabled, f.enabled) << f.name;
        EXPECT_EQ(e->senderName, f.sender) << f.name;
        // The block is built even when the setting is off or the name is empty; a caller has to
        // look at `enabled` itself.
        EXPECT_EQ(e->html, hinweis_html_bauen(Disclosure{f.sender}).value()) << f.name;
        // The card's and the send's reading: the same setting and name, without the block.
        const auto ohne = mitarbeiter_mail_absender(
            s, f.konto ? std::optional<std::string_view>(*f.konto) : std::nullopt);
        ASSERT_TRUE(ohne) << f.name;
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        EXPECT_EQ(*ohne, (HinweisEinstellung{f.enabled, f.sender, ""})) << f.name;
    }
    // The name the account sends under comes before a contact of the same address.
    auto s = store::test::speicher_mit_konten();
    // Three names compete for one account: its display name, the one in its `imap_einstellungen`
    // and that of a contact. The one in the settings must win.
    store::test::sql(s,
                     "INSERT INTO accounts VALUES ('c@x.de', 'C', 'c@x.de', 'imap');"
                     "INSERT INTO account_settings VALUES ('c@x.de', 'imap_einstellungen', "
                     "'{\"name\":\"Julia Hartmann\"}')");
    core::Contact c;
    c.id = "k1";
    c.account = "c@x.de";
    c.display_name = "Bernd B";
    c.emails = {"c@x.de"};
    ASSERT_TRUE(store::store_upsert_kontakt(s, c));
    const auto e = mitarbeiter_mail_aufbereiten(s, "c@x.de");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->senderName, "Julia Hartmann");
}

}  // namespace
}  // namespace kelvo::app
