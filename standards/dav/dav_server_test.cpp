/*
 * Pins the stored JSON form of the server settings: keys are written in a fixed order and read in
 * any order with unknown ones ignored, while a missing key, a repeated key or a wrongly typed
 * value is refused.
 */
#include "standards/dav/dav_server.hpp"

#include <gtest/gtest.h>

namespace kelvo::dav {
namespace {

TEST(DavServer, JsonForm) {
    const DavServer s{"https://dav.example/", "anna"};
    EXPECT_EQ(core::json::to_json(s), R"({"url":"https://dav.example/","benutzer":"anna"})");
    EXPECT_EQ(core::json::from_json<DavServer>(
                  R"({"benutzer":"anna","x":1,"url":"https://dav.example/"})"),
              s);
    EXPECT_FALSE(core::json::from_json<DavServer>(R"({"url":"https://dav.example/"})"));
    EXPECT_FALSE(core::json::from_json<DavServer>(R"({"url":"a","url":"b","benutzer":""})"));
    EXPECT_FALSE(core::json::from_json<DavServer>(R"({"url":1,"benutzer":""})"));
}

}  // namespace
}  // namespace kelvo::dav
