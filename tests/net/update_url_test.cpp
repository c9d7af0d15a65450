#include <gtest/gtest.h>

#include <string>

#include "net/update_url.h"

namespace {

TEST(UpdateUrlTest, OnlyHttpAddressesWithAHostAndNoCredentialsAreTakenEndingWithASlash) {
  struct Case {
    const char* url;
    const char* taken;    // "" when refused
    const char* problem;  // part of the reason when refused
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", ""},
      {"https://cdn.example/Bundles", "https://cdn.example/Bundles/", ""},
      {"HTTP://[::1]:80/x/", "HTTP://[::1]:80/x/", ""},
      {"", "", "missing"},
      {"ftp://127.0.0.1/", "", "not an http or https address"},
      {"file:///etc/", "", "not an http or https address"},
      {"127.0.0.1/Bundles/", "", "not an http or https address"},
      {"http://user:secret@127.0.0.1/", "", "credentials"},
      {"http://@127.0.0.1/", "", "credentials"},
      {"http:///Bundles/", "", "no host"},
      {"http://:80/", "", "no host"},
      {"http://[]/", "", "no host"},
      {"http://127.0.0.1:0/", "", "bad port"},
      {"http://127.0.0.1:99999/", "", "bad port"},
      {"http://127.0.0.1:8o/", "", "bad port"},
      {"http://127.0.0.1/a?b=1", "", "query"},
      {"http://127.0.0.1/a b/", "", "spaces"},
      {"http://127.0.0.1/\n", "", "control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Tarnwell::CheckedUpdateUrl checked = Tarnwell::CheckUpdateUrl(c.url);
    EXPECT_EQ(checked.url, c.taken);
    EXPECT_EQ(checked.ok(), *c.taken != '\0');
    EXPECT_NE(checked.problem.find(c.problem), std::string::npos) << checked.problem;
    EXPECT_EQ(checked.problem.find("secret"), std::string::npos);
  }
}

}  // namespace
