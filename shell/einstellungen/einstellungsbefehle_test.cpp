/*
 * Calls the settings commands by name with JSON arguments and compares the kind of answer and its
 * exact JSON text. The fixture registers the group through einstellungsbefehle_eintragen, so
 * names, argument lists and conversion are tested along with the handlers. Where an answer alone
 * proves too little, the tests read the stored setting directly through the same reader. The
 * accounts are created inside the tests, because the defaults are checked while there are none.
 */
#include "shell/einstellungen/einstellungsbefehle.hpp"

#include <gtest/gtest.h>

#include "shell/testdata/befehlsaufruf.hpp"
#include "store/konten.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

// The group through the real dispatch, on a reader over tarvex.db with a
// main account "a" and a second account "b".
class Einstellungsbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&einstellungsbefehle_eintragen); }
    // The lock `z` is released on return, so the commands called afterwards can take the reader
    // themselves. The "ms_konto" entry makes "a" the main account.
    void konten() {
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        ASSERT_TRUE(store::store_add_account(**z, "a", "Anna", "a@x.de", "imap"));
        ASSERT_TRUE(store::store_add_account(**z, "b", "Büro", "b@x.de", "imap"));
        ASSERT_TRUE(store::store_set_meta(**z, "ms_konto", "a"));
    }
    // Answers "—" when the account has no such setting, which keeps a missing value apart from a
    // stored empty one.
    std::string setting(std::string_view konto, std::string_view key) {
        auto z = state_->leser->sperren();
        return store::store_get_account_setting(**z, konto, key).value().value_or("—");
    }
};

TEST_F(Einstellungsbefehle, VorgabenUndSchreiben) {
    struct Fall {
        const char* name;
        const char* befehl;
        const char* argumente;
        Antwortart art;
        const char* json;
    };
    // Without an account each getter still succeeds and answers its default: click-marks-read and
    // notifications are on, retention is 0 and the mailbox list is empty.
    const Fall leer[] = {
        {"eingeklappt", "eingeklappt", "{}", Antwortart::erfolg, "false"},
        {"klick", "klick_liest", "{}", Antwortart::erfolg, "true"},
        {"telefon", "telefon_waehlt", "{}", Antwortart::erfolg, "false"},
        {"aufbewahrung", "aufbewahrung", "{}", Antwortart::erfolg, "0"},
        {"meldungen", "meldungen_an", "{}", Antwortart::erfolg, "true"},
        {"postfaecher", "meldungen_postfaecher", "{}", Antwortart::erfolg, "[]"},
    };
    for (const auto& f : leer) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, f.art) << f.name << ": " << r.json;
        EXPECT_EQ(r.json, f.json) << f.name;
    }
    konten();
    // The rows run in order on one store, and each setter comes before the getter that must show
    // its value. A setter without a result answers JSON null. The retention row uses 4294967295,
    // the largest 32-bit value, to show that it comes back uncut.
    const Fall gesetzt[] = {
        {"einklappen", "set_eingeklappt", R"({"ja":true})", Antwortart::erfolg, "null"},
        {"eingeklappt", "eingeklappt", "{}", Antwortart::erfolg, "true"},
        {"klick_aus", "klick_liest_setzen", R"({"an":false})", Antwortart::erfolg, "null"},
        {"klick", "klick_liest", "{}", Antwortart::erfolg, "false"},
        {"telefon_an", "telefon_waehlt_setzen", R"({"an":true})", Antwortart::erfolg, "null"},
        {"telefon", "telefon_waehlt", "{}", Antwortart::erfolg, "true"},
        {"meldungen_aus", "meldungen_setzen", R"({"an":false})", Antwortart::erfolg, "null"},
        {"meldungen", "meldungen_an", "{}", Antwortart::erfolg, "false"},
        {"buero_aus", "meldungen_fuer_setzen", R"({"adresse":"b","an":false})", Antwortart::erfolg,
         "null"},
        {"postfaecher", "meldungen_postfaecher", "{}", Antwortart::erfolg,
         R"([{"adresse":"a","name":"Anna","an":true},{"adresse":"b","name":"Büro","an":false}])"},
        {"hoechste_tage", "set_aufbewahrung", R"({"tage":4294967295})", Antwortart::erfolg, "null"},
        {"tage", "aufbewahrung", "{}", Antwortart::erfolg, "4294967295"},
    };
    for (const auto& f : gesetzt) {
        const auto r = rufen(f.befehl, f.argumente);
        EXPECT_EQ(r.art, f.art) << f.name << ": " << r.json;
        EXPECT_EQ(r.json, f.json) << f.name;
    }
    // The command names no account, so this checks that the value landed under the main account,
    // and in the form "ja".
    EXPECT_EQ(setting("a", "postfach_eingeklappt"), "ja");
}

// Refused arguments never reach the body: nothing is written.
TEST_F(Einstellungsbefehle, FalscheArgumenteSchreibenNichts) {
    konten();
    // Stores a known 30 first, so that a refused call that wrote anyway would show in the check
    // after the loop.
    ASSERT_EQ(rufen("set_aufbewahrung", R"({"tage":30})").json, "null");
    // One case for each way to miss an unsigned 32-bit number: negative, fractional, one above the
    // maximum, a string, and absent.
    for (const char* argumente : {R"({"tage":-1})", R"({"tage":1.5})", R"({"tage":4294967296})",
                                  R"({"tage":"90"})", "{}"}) {
        EXPECT_EQ(rufen("set_aufbewahrung", argumente).art, Antwortart::fehler) << argumente;
    }
    EXPECT_EQ(setting("a", "aufbewahrung_tage"), "30");
    EXPECT_EQ(rufen("klick_liest_setzen", R"({"an":0})").art, Antwortart::fehler);
    // Still the default true. Had 0 been taken as false, this would answer "false".
    EXPECT_EQ(rufen("klick_liest", "{}").json, "true");

    // An address that is no account fails with the store's text; the list stays.
    const auto fremd = rufen("meldungen_fuer_setzen", R"({"adresse":"x@y.de","an":false})");
    EXPECT_EQ(fremd.art, Antwortart::fehler);
    EXPECT_TRUE(fremd.json.starts_with("\"Speicher: ")) << fremd.json;
    EXPECT_EQ(setting("x@y.de", "meldungen_an"), "—");
}

}  // namespace
}  // namespace kelvo::shell
