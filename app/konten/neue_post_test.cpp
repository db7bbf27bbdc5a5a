#include "app/konten/neue_post.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace kelvo::app {
namespace {

MailZeileDto zeile(std::string von, std::string betreff, std::int64_t wann, bool gelesen) {
    MailZeileDto z;
    z.fromLabel = std::move(von);
    z.subject = std::move(betreff);
    z.receivedAt = wann;
    z.isRead = gelesen;
    return z;
}

TEST(NeuePost, Meldung) {
    const auto keine = std::nullopt;
    const struct {
        const char* name;
        std::vector<MailZeileDto> zeilen;
        std::optional<Neupostmeldung> meldung;
    } faelle[] = {
        {"drei_neue",
         {zeile("Eva", "Neu", 30, false), zeile("Max", "B", 20, false),
          zeile("Ute", "C", 11, false)},
         Neupostmeldung{"Eva", "Neu · und 2 weitere"}},
        {"eine_neue", {zeile("Eva", "Hallo", 30, false)}, Neupostmeldung{"Eva", "Hallo"}},
        {"gelesene_zaehlt_nicht",
         {zeile("Eva", "A", 30, true), zeile("Max", "B", 20, false)},
         Neupostmeldung{"Max", "B"}},
        {"genau_an_der_schwelle", {zeile("Eva", "A", 10, false)}, keine},
        {"alle_gelesen", {zeile("Eva", "A", 30, true)}, keine},
        {"keine_zeilen", {}, keine},
    };
    for (const auto& f : faelle) EXPECT_EQ(neupostmeldung(f.zeilen, 10), f.meldung) << f.name;
}

class NeuePostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto s = store::store_open_in_memory();
        ASSERT_TRUE(s) << s.error().text();
        store_.emplace(std::move(*s));
        wege_.meldungen_an = [this](store::Store&, std::string_view konto) {
            gefragtes_konto_ = std::string(konto);
            return an_;
        };
        wege_.neueste = [this](store::Store&, std::string_view, const std::optional<std::string>& o,
                               std::size_t grenze) -> std::optional<std::vector<MailZeileDto>> {
            gefragter_ordner_ = o;
            grenze_ = grenze;
            return zeilen_;
        };
        wege_.zeigen = [this](std::string_view titel, std::string_view text) {
            gezeigt_.push_back(Neupostmeldung{std::string(titel), std::string(text)});
        };
    }

    std::optional<store::Store> store_;
    NeuePostWege wege_;
    std::optional<bool> an_ = true;
    std::optional<std::vector<MailZeileDto>> zeilen_ =
        std::vector<MailZeileDto>{zeile("Eva", "Neu", 30, false)};
    std::string gefragtes_konto_;
    std::optional<std::string> gefragter_ordner_;
    std::size_t grenze_ = 0;
    std::vector<Neupostmeldung> gezeigt_;
};

TEST_F(NeuePostTest, ZeigtEineMeldungAusHoechstens25Zeilen) {
    zeilen_->push_back(zeile("Max", "Alt", 5, false));
    EXPECT_EQ(neue_mail_benachrichtigen(wege_, &*store_, "k", std::string("inbox"), 10), 30);
    EXPECT_EQ(gezeigt_, (std::vector<Neupostmeldung>{{"Eva", "Neu"}}));
    EXPECT_EQ(gefragtes_konto_, "k");
    EXPECT_EQ(gefragter_ordner_, "inbox");
    EXPECT_EQ(grenze_, 25u);
}

TEST_F(NeuePostTest, SchweigtWennAusOderNichtBereit) {
    // Off: what it read is not told later either.
    an_ = false;
    EXPECT_EQ(neue_mail_benachrichtigen(wege_, &*store_, "k", std::nullopt, 10), 30);
    EXPECT_TRUE(gezeigt_.empty());

    an_ = true;
    EXPECT_EQ(neue_mail_benachrichtigen(wege_, nullptr, "k", std::nullopt, 10), std::nullopt);
    EXPECT_TRUE(gezeigt_.empty());

    // Not ready: nothing read, the mail is still new once start-up has finished.
    NeuePostWege ohne_anzeige = wege_;
    ohne_anzeige.zeigen = nullptr;
    EXPECT_EQ(neue_mail_benachrichtigen(ohne_anzeige, &*store_, "k", std::nullopt, 10),
              std::nullopt);
    EXPECT_TRUE(gezeigt_.empty());
}

TEST_F(NeuePostTest, UnlesbareEinstellungZaehltAlsAn) {
    an_ = std::nullopt;
    neue_mail_benachrichtigen(wege_, &*store_, "k", std::nullopt, 10);
    EXPECT_EQ(gezeigt_.size(), 1u);
}

TEST_F(NeuePostTest, FehlgeschlageneListeZaehltAlsLeer) {
    zeilen_ = std::nullopt;
    EXPECT_EQ(neue_mail_benachrichtigen(wege_, &*store_, "k", std::nullopt, 10), std::nullopt);
    EXPECT_TRUE(gezeigt_.empty());
}

}  // namespace
}  // namespace kelvo::app
