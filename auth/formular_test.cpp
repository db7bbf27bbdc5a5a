/*
 * Compares both directions with fixed strings, including malformed escapes and empty input.
 */
#include "auth/formular.hpp"

#include <gtest/gtest.h>

namespace kelvo::auth {
namespace {

TEST(Formular, KodierenWieBrowser) {
    // "~" is escaped although plain URL encoding leaves it alone, and "ü" becomes two escapes, one
    // for each of its UTF-8 bytes.
    EXPECT_EQ(formular_kodieren({{"scope", "openid profile"},
                                 {"redirect_uri", "http://localhost:8080"},
                                 {"x", "a*b-c.d_e~f+g&h=ü"}}),
              "scope=openid+profile&redirect_uri=http%3A%2F%2Flocalhost%3A8080&"
              "x=a*b-c.d_e%7Ef%2Bg%26h%3D%C3%BC");
    EXPECT_EQ(formular_kodieren({}), "");
}

TEST(Formular, DekodierenInReihenfolge) {
    // Both `code` pairs survive in their places, and a name without "=" gets an empty value.
    const Formularpaare erwartet{{"error_description", "zwei Worte"},
                                 {"code", "a"},
                                 {"leer", ""},
                                 {"code", "b"},
                                 {"kaputt", "%zz%4"}};
    EXPECT_EQ(formular_dekodieren("error_description=zwei+Worte&&code=a&leer&code=b&kaputt=%zz%4"),
              erwartet);
    // Lower-case hex digits are accepted, and a plus that comes from "%2b" is not turned into a
    // space.
    EXPECT_EQ(formular_dekodieren("x=zwei%20Worte%2b"), (Formularpaare{{"x", "zwei Worte+"}}));
    EXPECT_TRUE(formular_dekodieren("").empty());
}

}  // namespace
}  // namespace kelvo::auth
