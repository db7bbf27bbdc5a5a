/*
 * Checks the challenge against the RFC's example, and the random values for length, alphabet and
 * mutual fit.
 */
#include "auth/pkce.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvo::auth {
namespace {

// The cast matters because isalnum is undefined for negative char values. Padding with "=" fails
// the check, as do "+" and "/".
bool base64url_alphabet(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

TEST(Pkce, BeispielAusRfc7636) {
    const auto p = pkce_challenge_berechnen("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(p.verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(p.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, ZufallsPaarUndState) {
    const auto p = pkce_paar_erzeugen();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->verifier.size(), 43u);
    EXPECT_EQ(p->challenge.size(), 43u);
    EXPECT_TRUE(base64url_alphabet(p->verifier) && base64url_alphabet(p->challenge));
    // Recomputing from the verifier must give the whole pair again.
    EXPECT_EQ(pkce_challenge_berechnen(p->verifier), *p);
    // Two draws of 32 random bytes must differ; equal ones would point to a fixed source.
    EXPECT_NE(pkce_paar_erzeugen()->verifier, p->verifier);
    const auto s = zufaelliger_state();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->size(), 22u);
    EXPECT_TRUE(base64url_alphabet(*s));
}

}  // namespace
}  // namespace kelvo::auth
