// The contract between the command table and the interface's client: every
// command the program registers is named in ui/src/api/befehle.ts with the
// same argument keys, and every command the interface calls is registered,
// but for the listed ones whose core part is still to come.

#include <algorithm>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/start.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

// Command name → argument keys.
using Verzeichnis = std::map<std::string, std::vector<std::string>>;

// Reads the array `BEFEHLE` of befehle.ts: entries
// ['command', 'method', ['key', 'key*', 'key?']] where `*` and `?` mark how
// the client fills a key, not the key itself. Whatever else stands in the
// array is an error naming its line, so that a new shape of the file fails
// here instead of leaving commands out of the comparison.
class Befehlsleser {
  public:
    explicit Befehlsleser(std::string_view text) : text_(text) {}

    std::expected<Verzeichnis, std::string> lesen() {
        static constexpr std::string_view kAnfang = "export const BEFEHLE = [";
        static constexpr std::string_view kEnde = "] as const;";
        const auto anfang = text_.find(kAnfang);
        if (anfang == std::string_view::npos)
            return std::unexpected("befehle.ts: no `export const BEFEHLE = [`");
        if (text_.find(kAnfang, anfang + 1) != std::string_view::npos)
            return std::unexpected("befehle.ts: `export const BEFEHLE = [` twice");
        pos_ = anfang + kAnfang.size();

        Verzeichnis befehle;
        for (;;) {
            leer_ueberspringen();
            if (text_.substr(pos_).starts_with(kEnde)) return befehle;
            if (pos_ == text_.size())
                return std::unexpected("befehle.ts: no `] as const;` after the entries");
            auto eintrag = eintrag_lesen();
            if (!eintrag) return std::unexpected(std::move(eintrag.error()));
            if (!befehle.emplace(eintrag->first, std::move(eintrag->second)).second)
                return fehler("command '" + eintrag->first + "' named twice");
            if (zeichen(',')) continue;
            if (!text_.substr(pos_).starts_with(kEnde))
                return fehler("',' after the entry expected");
        }
    }

  private:
    using Eintrag = std::pair<std::string, std::vector<std::string>>;

    // ['command', 'method', [keys]]
    std::expected<Eintrag, std::string> eintrag_lesen() {
        if (!zeichen('[')) return fehler("an entry '[' expected");
        auto befehl = text_lesen();
        if (!befehl) return std::unexpected(std::move(befehl.error()));
        if (befehl->empty() || !std::ranges::all_of(*befehl, [](char c) {
                return (c >= 'a' && c <= 'z') || c == '_';
            }))
            return fehler("command name '" + *befehl + "' is not lower case and '_'");
        if (!zeichen(',')) return fehler("',' after the command name expected");
        auto methode = text_lesen();
        if (!methode) return std::unexpected(std::move(methode.error()));
        if (methode->empty()) return fehler("empty method name");
        if (!zeichen(',') || !zeichen('[')) return fehler("', [' before the keys expected");

        std::vector<std::string> schluessel;
        while (!zeichen(']')) {
            if (!schluessel.empty() && !zeichen(',')) return fehler("',' between keys expected");
            auto roh = text_lesen();
            if (!roh) return std::unexpected(std::move(roh.error()));
            auto name = std::string_view(*roh);
            if (name.ends_with('*') || name.ends_with('?')) name.remove_suffix(1);
            if (name.empty() || !std::ranges::all_of(name, [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                }))
                return fehler("key '" + *roh + "' is not letters with one optional * or ?");
            if (std::ranges::find(schluessel, name) != schluessel.end())
                return fehler("key '" + std::string(name) + "' twice in one entry");
            schluessel.emplace_back(name);
        }
        if (!zeichen(']')) return fehler("']' after the keys expected");
        return Eintrag{std::move(*befehl), std::move(schluessel)};
    }

    // A text in single quotes without escapes or line breaks.
    std::expected<std::string, std::string> text_lesen() {
        if (!zeichen('\'')) return fehler("a text in single quotes expected");
        const auto ende = text_.find_first_of("'\\\n", pos_);
        if (ende == std::string_view::npos || text_[ende] != '\'')
            return fehler("text without its closing quote");
        std::string wert(text_.substr(pos_, ende - pos_));
        pos_ = ende + 1;
        return wert;
    }

    bool zeichen(char c) {
        leer_ueberspringen();
        if (pos_ == text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    // White space and line comments.
    void leer_ueberspringen() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (text_.substr(pos_).starts_with("//")) {
                pos_ = std::min(text_.find('\n', pos_), text_.size());
            } else {
                return;
            }
        }
    }

    std::string fehler_text(std::string_view was) const {
        const auto zeilenanfang = text_.rfind('\n', pos_ == 0 ? 0 : pos_ - 1);
        const auto von = zeilenanfang == std::string_view::npos ? 0 : zeilenanfang + 1;
        const auto bis = std::min(text_.find('\n', von), text_.size());
        const auto zeile = 1 + std::count(text_.begin(), text_.begin() + von, '\n');
        return "befehle.ts line " + std::to_string(zeile) + ": " + std::string(was) + ": " +
               std::string(text_.substr(von, bis - von));
    }
    std::unexpected<std::string> fehler(std::string_view was) const {
        return std::unexpected(fehler_text(was));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string liste(const std::vector<std::string>& namen) {
    std::string text;
    for (const auto& n : namen) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "-" : text;
}

// Commands the interface calls while the core has none yet; the page shows its empty
// state for them. A command listed here that the table registers is a difference too, so
// the list cannot hide a registered command that is later dropped.
const std::set<std::string> kNochOhneKern = {};

// Every difference as one line: keys of a command both name (compared as
// sets, the client sends an object), then the commands befehle.ts lacks, then
// the commands only befehle.ts names and `erlaubt` does not list.
std::vector<std::string> abweichungen(const Verzeichnis& tabelle, const Verzeichnis& oberflaeche,
                                      const std::set<std::string>& erlaubt = kNochOhneKern) {
    std::vector<std::string> zeilen;
    std::vector<std::string> fehlend;
    for (const auto& [befehl, schluessel] : tabelle) {
        auto treffer = oberflaeche.find(befehl);
        if (treffer == oberflaeche.end()) {
            fehlend.push_back(befehl);
            continue;
        }
        const std::set<std::string> hier(schluessel.begin(), schluessel.end());
        const std::set<std::string> dort(treffer->second.begin(), treffer->second.end());
        std::vector<std::string> nur_hier, nur_dort;
        std::ranges::set_difference(hier, dort, std::back_inserter(nur_hier));
        std::ranges::set_difference(dort, hier, std::back_inserter(nur_dort));
        if (!nur_hier.empty() || !nur_dort.empty())
            zeilen.push_back(befehl + ": keys only in the table: " + liste(nur_hier) +
                             "; only in befehle.ts: " + liste(nur_dort));
    }
    if (!fehlend.empty())
        zeilen.push_back("registered in the table but missing from befehle.ts: " + liste(fehlend));
    std::vector<std::string> ohne_kern;
    for (const auto& [befehl, _] : oberflaeche)
        if (!tabelle.contains(befehl) && !erlaubt.contains(befehl)) ohne_kern.push_back(befehl);
    if (!ohne_kern.empty())
        zeilen.push_back("named in befehle.ts but missing from the table: " + liste(ohne_kern));
    std::vector<std::string> doch_da;
    for (const auto& befehl : erlaubt)
        if (tabelle.contains(befehl)) doch_da.push_back(befehl);
    if (!doch_da.empty())
        zeilen.push_back("listed as without core but registered in the table: " + liste(doch_da));
    return zeilen;
}

std::string zeilen_text(const std::vector<std::string>& zeilen) {
    std::string text;
    for (const auto& z : zeilen) text += "\n  " + z;
    return text;
}

std::expected<std::string, std::string> befehle_ts() {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    const fs::path pfad = fs::path(quelle ? quelle : "..") / "ui" / "src" / "api" / "befehle.ts";
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::unexpected("cannot read " + pfad.string());
    return std::string(std::istreambuf_iterator<char>(ein), {});
}

// The program's table and the interface's list agree on every command the
// program registers.
TEST(Befehlsvertrag, TabelleUndOberflaecheStimmenUeberein) {
    auto text = befehle_ts();
    ASSERT_TRUE(text) << text.error();
    auto oberflaeche = Befehlsleser(*text).lesen();
    ASSERT_TRUE(oberflaeche) << oberflaeche.error();
    const auto tabelle = befehlstabelle(startanschluesse()).verzeichnis();
    ASSERT_FALSE(tabelle.empty());

    const auto zeilen = abweichungen(tabelle, *oberflaeche);
    EXPECT_TRUE(zeilen.empty()) << "The command table and ui/src/api/befehle.ts differ:"
                                << zeilen_text(zeilen);
}

// The comparison itself: a renamed key, a missing command and a command only
// the interface names are found, unless that one is listed; the order of
// keys is no difference.
TEST(Befehlsvertrag, AbweichungenWerdenBenannt) {
    const Verzeichnis tabelle = {
        {"gelesen", {"id", "konto", "gelesen"}},
        {"folders", {"konto"}},
        {"senden", {"an", "konto"}},
        {"neu_befehl", {}},
        {"zweiter_neuer", {"a"}},
    };
    const Verzeichnis oberflaeche = {
        {"gelesen", {"gelesen", "id", "konto"}},
        {"folders", {"account"}},
        {"senden", {"an", "konto", "uebernahme"}},
        {"nur_oberflaeche", {"z"}},
    };
    EXPECT_EQ(abweichungen(tabelle, oberflaeche),
              (std::vector<std::string>{
                  "folders: keys only in the table: konto; only in befehle.ts: account",
                  "senden: keys only in the table: -; only in befehle.ts: uebernahme",
                  "registered in the table but missing from befehle.ts: neu_befehl, "
                  "zweiter_neuer",
                  "named in befehle.ts but missing from the table: nur_oberflaeche",
              }));
    EXPECT_EQ(abweichungen(tabelle, oberflaeche, {"nur_oberflaeche"}).size(), 3u);
    EXPECT_EQ(
        abweichungen(tabelle, tabelle, {"folders", "fehlt_ganz"}),
        (std::vector<std::string>{"listed as without core but registered in the table: folders"}));
    EXPECT_TRUE(abweichungen(tabelle, tabelle).empty());
}

// The reader takes the file's shape and nothing else: each malformed entry
// fails with its line instead of being passed over.
TEST(Befehlsvertrag, LeserIstStreng) {
    const std::string kopf = "// Kommentar\nexport const BEFEHLE = [\n";
    const std::string fuss = "] as const;\n";
    auto gut =
        Befehlsleser(kopf +
                     "  ['sync_now', 'sync', []],\n"
                     "  // eine Gruppe\n"
                     "  ['messages_page', 'messagePage', ['folder?', 'account*', 'limit']],\n"
                     "  ['kel_server_unsubscribe', 'kelServerSubscribe',\n"
                     "    ['subscription']]\n" +
                     fuss)
            .lesen();
    ASSERT_TRUE(gut) << gut.error();
    EXPECT_EQ(*gut, (Verzeichnis{{"sync_now", {}},
                                 {"messages_page", {"folder", "account", "limit"}},
                                 {"kel_server_unsubscribe", {"subscription"}}}));

    struct Fall {
        const char* name;
        std::string text;
        std::string fehler;
    };
    const Fall faelle[] = {
        {"no array", "export const ANDERE = [\n" + fuss,
         "befehle.ts: no `export const BEFEHLE = [`"},
        {"no end", kopf + "  ['a_b', 'ab', []],\n",
         "befehle.ts: no `] as const;` after the entries"},
        {"double quotes", kopf + "  [\"a_b\", 'ab', []],\n" + fuss,
         "befehle.ts line 3: a text in single quotes expected:   [\"a_b\", 'ab', []],"},
        {"spread", kopf + "  ...WEITERE,\n" + fuss,
         "befehle.ts line 3: an entry '[' expected:   ...WEITERE,"},
        {"object keys", kopf + "  ['a_b', 'ab', { k: 1 }],\n" + fuss,
         "befehle.ts line 3: ', [' before the keys expected:   ['a_b', 'ab', { k: 1 }],"},
        {"other marker", kopf + "  ['a_b', 'ab', ['k!']],\n" + fuss,
         "befehle.ts line 3: key 'k!' is not letters with one optional * or ?:   ['a_b', "
         "'ab', ['k!']],"},
        {"escape", kopf + "  ['a_b', 'ab', ['k\\'']],\n" + fuss,
         "befehle.ts line 3: text without its closing quote:   ['a_b', 'ab', ['k\\'']],"},
        {"fourth field", kopf + "  ['a_b', 'ab', [], 1],\n" + fuss,
         "befehle.ts line 3: ']' after the keys expected:   ['a_b', 'ab', [], 1],"},
        {"upper case command", kopf + "  ['A_b', 'ab', []],\n" + fuss,
         "befehle.ts line 3: command name 'A_b' is not lower case and '_':   ['A_b', 'ab', []],"},
        {"key twice", kopf + "  ['a_b', 'ab', ['k', 'k?']],\n" + fuss,
         "befehle.ts line 3: key 'k' twice in one entry:   ['a_b', 'ab', ['k', 'k?']],"},
        {"no comma between entries", kopf + "  ['a_b', 'ab', []]\n  ['c_d', 'cd', []],\n" + fuss,
         "befehle.ts line 4: ',' after the entry expected:   ['c_d', 'cd', []],"},
        {"command twice", kopf + "  ['a_b', 'ab', []],\n  ['a_b', 'ac', []],\n" + fuss,
         "befehle.ts line 4: command 'a_b' named twice:   ['a_b', 'ac', []],"},
    };
    for (const auto& f : faelle) {
        auto r = Befehlsleser(f.text).lesen();
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error(), f.fehler) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::shell
