/*
 * Checks which editor work is closed and which stays, using a window double that answers with the
 * page it was opened with. The first test reads keys from addresses, the second fills the windows
 * and registries with matching and foreign entries and looks at what is left, and the third makes
 * single steps fail to show how far the closing gets.
 */
#include "shell/mitarbeiter/editorarbeit.hpp"

#include <gtest/gtest.h>

#include "shell/testdata/fensterattrappe.hpp"

namespace kelvo::shell {
namespace {

// Windows that report the page they were opened with as their address.
struct Adressattrappe : test::Fensterattrappe {
    std::optional<std::string> fenster_adresse(std::string_view label) override {
        // A label that was not opened, or was closed since, has no address.
        const auto a = angaben.find(label);
        if (a == angaben.end()) return std::nullopt;
        return "kelvo://app/" + a->second.seite;
    }
    void editor(std::string label, std::string abfrage) {
        ASSERT_TRUE(oeffnen({.label = std::move(label), .seite = "index.html?" + abfrage}));
    }
};

TEST(Abfrageparameter, LiestWieDieSeite) {
    struct Fall {
        const char* adresse;
        std::optional<std::string> wert;
    };
    // Escapes are decoded in the name too, so "schl%75essel" matches. Broken escapes such as "%zz"
    // stay as written, a name without "=" gives an empty value, and text after "#" or without a
    // "?" is not a parameter.
    const Fall faelle[] = {
        {"kelvo://app/index.html?fenster=bearbeiten&schluessel=a%20b", "a b"},
        {"x?schluessel=a+b&schluessel=c", "a b"},
        {"x?schluessel", ""},
        {"x?schl%75essel=%zz%4", "%zz%4"},
        {"x?fenster=bearbeiten#schluessel=a", std::nullopt},
        {"x?&&schluessel=a#b", "a"},
        {"x/schluessel=a", std::nullopt},
        {"x?schluessel=%C3%A4", "ä"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(abfrageparameter(f.adresse, "schluessel"), f.wert) << f.adresse;
}

TEST(Editorarbeit, SchliesstNurDieArbeitDesBereichs) {
    Adressattrappe host;
    // The key is stored as "sitz%2Da" and matches "sitz-a" only after decoding. Of the others, one
    // holds a foreign key, one has none, one names the wanted key only second, and "main" lacks
    // the label prefix.
    host.editor("bearbeiten-a", "fenster=bearbeiten&schluessel=sitz%2Da");
    host.editor("bearbeiten-f", "fenster=bearbeiten&schluessel=sitz-f");
    host.editor("bearbeiten-ohne", "fenster=bearbeiten");
    host.editor("bearbeiten-zweit", "schluessel=andere&schluessel=sitz-a");
    host.editor("main", "schluessel=sitz-a");
    app::Bearbeitungsablage bearbeitungen;
    {
        // The inner block gives the lock back before the call under test takes it.
        auto z = bearbeitungen.sitzungen.sperren();
        ASSERT_TRUE(z);
        (**z)["sitz-a"] = {};
        (**z)["sitz-f"] = {};
    }
    app::Bueroablage buero;
    {
        auto z = buero.sperren();
        ASSERT_TRUE(z);
        (*z)->anfragen = {{1, {{"session", "sitz-a"}}},
                          {2, {{"session", "x"}, {"conversation", 1}}},
                          {3, {{"session", "x"}, {"conversation", 5}}},
                          {4, {{"conversation", "1"}}},
                          {5, {{"conversation", 1.5}}}};
        (*z)->exporte = {{1, {}}, {2, {}}, {3, {}}};
        (*z)->diagrammkopien = {{"k1", {{"sourceSession", "sitz-a"}, {"conversation", 9}}},
                                {"k2", {{"sourceSession", "x"}, {"conversation", 7}}},
                                {"k3", {{"sourceSession", "x"}, {"conversation", 5}}}};
    }
    mitarbeiter::Oberflaechenauftraege auftraege;
    **auftraege.liste.sperren() = {{{"id", 1}, {"conversation", 1}},
                                   {{"id", 2}, {"conversation", 5}},
                                   {{"id", 3}, {"conversation", "1"}},
                                   {{"id", 4}, {"conversation", 1}},
                                   {{"id", 5}},
                                   {{"id", 6}, {"conversation", 7}}};
    ASSERT_TRUE(
        editorarbeit_schliessen(&host, bearbeitungen, buero, auftraege, {"sitz-a"}, {1, 7}));
    EXPECT_EQ(host.fenster(), (std::vector<std::string>{"bearbeiten-f", "bearbeiten-ohne",
                                                        "bearbeiten-zweit", "main"}));
    EXPECT_FALSE((*bearbeitungen.sitzungen.sperren())->contains("sitz-a"));
    EXPECT_TRUE((*bearbeitungen.sitzungen.sperren())->contains("sitz-f"));
    auto z = buero.sperren();
    std::vector<std::uint64_t> uebrig;
    for (const auto& [id, a] : (*z)->anfragen) uebrig.push_back(id);
    // Request 1 goes by its session and 2 by its conversation. 3 belongs to conversation 5, while
    // 4 and 5 hold "1" and 1.5, which are not the integer 1.
    EXPECT_EQ(uebrig, (std::vector<std::uint64_t>{3, 4, 5}));
    // Exports 1 and 2 went with their requests.
    EXPECT_EQ((*z)->exporte.size(), 1u);
    EXPECT_TRUE((*z)->exporte.contains(3));
    // k1 goes by its source session although conversation 9 is not listed, k2 by conversation 7.
    ASSERT_EQ((*z)->diagrammkopien.size(), 1u);
    EXPECT_TRUE((*z)->diagrammkopien.contains("k3"));
    std::vector<int> auftragsnummern;
    for (const auto& a : **auftraege.liste.sperren()) auftragsnummern.push_back(a["id"]);
    // 1 and 4 belong to conversation 1 and 6 to conversation 7. The string "1" and the entry
    // without a conversation stay.
    EXPECT_EQ(auftragsnummern, (std::vector<int>{2, 3, 5}));
}

TEST(Editorarbeit, FehlerEndenVorDenArbeitskopien) {
    Adressattrappe host;
    host.editor("bearbeiten-a", "schluessel=sitz-a");
    // Makes the double refuse to destroy this one window.
    host.scheitert.insert("zerstoeren bearbeiten-a");
    app::Bearbeitungsablage bearbeitungen;
    (**bearbeitungen.sitzungen.sperren())["sitz-a"] = {};
    app::Bueroablage buero;
    mitarbeiter::Oberflaechenauftraege auftraege;
    auto r = editorarbeit_schliessen(&host, bearbeitungen, buero, auftraege, {"sitz-a"}, {1});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Die Arbeitskopie konnte nicht geschlossen werden: "))
        << r.error();
    // The error returned inside the window loop, before any copy was dropped, so the document can
    // still be edited.
    EXPECT_TRUE((*bearbeitungen.sitzungen.sperren())->contains("sitz-a"));

    // A window whose address cannot be read stops the deletion; a poisoned office registry does
    // not.
    test::Fensterattrappe stumm;
    ASSERT_TRUE(stumm.oeffnen({.label = "bearbeiten-b"}));
    // This window exists but gives no address, so it cannot be ruled out as showing one of the
    // copies.
    EXPECT_FALSE(editorarbeit_schliessen(&stumm, bearbeitungen, buero, auftraege, {"sitz-a"}, {1}));
    (*buero.sperren()).vergiften();
    // Without a host the window step is skipped. The copy is dropped although the office registry
    // can no longer be locked.
    EXPECT_TRUE(editorarbeit_schliessen(nullptr, bearbeitungen, buero, auftraege, {"sitz-a"}, {1}));
    EXPECT_FALSE((*bearbeitungen.sitzungen.sperren())->contains("sitz-a"));

    // A poisoned desktop list ends the command after the working copies are gone.
    (**bearbeitungen.sitzungen.sperren())["sitz-a"] = {};
    (*auftraege.liste.sperren()).vergiften();
    // The office registry is still poisoned here, yet the error names the desktop list, the only
    // one of the two that stops the call.
    r = editorarbeit_schliessen(nullptr, bearbeitungen, buero, auftraege, {"sitz-a"}, {1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Oberflächenaufträge nicht verfügbar.");
    EXPECT_FALSE((*bearbeitungen.sitzungen.sperren())->contains("sitz-a"));
}

}  // namespace
}  // namespace kelvo::shell
