#pragma once

// For the PIM operations' tests: the recording provider as the main account
// "a" of a core over the real schema in memory (accounts "a" and "b").

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app::test {

struct PimTest : ::testing::Test {
    std::shared_ptr<TestAnbieter> anbieter_halter = std::make_shared<TestAnbieter>();
    TestAnbieter& anbieter = *anbieter_halter;
    Kern kern = kern_mit(anbieter_halter);
    store::Store& s = kern.haupt.speicher;

    // The rows of a table as "account/id" in order, "" for none.
    std::string zeilen(const std::string& tabelle) {
        const auto t = store::test::text(
            s,
            "SELECT coalesce(group_concat(account || '/' || id, ','), '') FROM (SELECT "
            "account, id FROM " +
                tabelle + " ORDER BY account, id)");
        return t;
    }
};

}  // namespace kelvo::app::test
