#pragma once

// For the application API's tests: a core over an in-memory store (accounts
// "a" and "b") and an in-memory search index, with the given provider as the
// main account "a".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/laufzeit/kern.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::test {

inline search::Suchindex index_im_speicher(std::size_t breite = 64) {
    search::Vektoreinstellungen e;
    e.breite = breite;
    auto index = search::suchindex_anlegen(e);
    EXPECT_TRUE(index) << (index ? "" : index.error().text());
    return std::move(*index);
}

inline Kern kern_mit(core::BackendHandle anbieter, std::string hauptkonto = "a") {
    return Kern{std::move(hauptkonto),
                Kontozugang{store::test::speicher_mit_konten(), std::move(anbieter)},
                {},
                index_im_speicher(),
                nullptr,
                true};
}

inline Kern kern_ohne_postfach() {
    return Kern{"",      kontozugang_ohne_postfach(store::test::speicher_mit_konten()),
                {},      index_im_speicher(),
                nullptr, true};
}

inline void nachricht_speichern(store::Store& s, const core::Message& m) {
    auto r = store::store_upsert_message(s, m);
    ASSERT_TRUE(r) << r.error().text();
}

}  // namespace kelvo::app::test
