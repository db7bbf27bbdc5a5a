// Mails whose parts carry no "attachment" disposition, on a real Dovecot: each part is listed
// or shown after the fetch, and the download by position gives the part listed there.
#include <gtest/gtest.h>

#include <map>

#include "standards/mail/testdata/postfach.hpp"
#include "standards/mail/testdata/teilpost.hpp"

namespace kelvo::mail {
namespace {

class AlleTeile : public test::Postfach {};

TEST_F(AlleTeile, JederTeilIstGelistetOderGezeigt) {
    const auto faelle = test::teilfaelle();
    for (const auto& f : faelle) ablegen("INBOX", f.roh);
    auto a = adapter();
    auto b = a->sync_folder("INBOX", {});
    ASSERT_TRUE(b) << b.error().text();
    std::vector<std::string> ids;
    for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
    auto items = a->fetch_message(ids);
    ASSERT_TRUE(items) << items.error().text();
    std::map<std::string, core::Message> nach_betreff;
    for (auto& i : *items) {
        auto& m = std::get<core::Message>(i);
        nach_betreff.emplace(m.subject, std::move(m));
    }
    ASSERT_EQ(nach_betreff.size(), faelle.size());
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.betreff);
        const auto& m = nach_betreff.at(f.betreff);
        EXPECT_EQ(m.body_text, f.text);
        EXPECT_EQ(m.has_attachments, !f.anhaenge.empty());
        ASSERT_EQ(m.attachments.size(), f.anhaenge.size());
        for (std::size_t i = 0; i < f.anhaenge.size(); ++i) {
            EXPECT_EQ(m.attachments[i].filename, f.anhaenge[i].name);
            auto inhalt = a->fetch_attachment(m.id, m.attachments[i].id);
            ASSERT_TRUE(inhalt) << inhalt.error().text();
            EXPECT_EQ(inhalt->mime_type, f.anhaenge[i].typ);
            EXPECT_EQ(inhalt->bytes.size(), m.attachments[i].size);
        }
    }
}

}  // namespace
}  // namespace kelvo::mail
