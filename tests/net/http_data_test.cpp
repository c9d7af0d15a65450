/*
 * Covers the parts of a web request that need no network: query encoding, the nested JSON body,
 * the method, the walk through retries and candidate URLs, and the time-out length. The retry test
 * plays the role of a request whose attempts all fail, asking HttpData after each one whether and
 * where to try again.
 */
#include "net/http_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_request.h"

namespace {

using Tarnwell::HttpData;

TEST(HttpData, GetParametersArePercentEncodedByteByByte) {
  HttpData data("http://127.0.0.1/x");
  data.AddGetData("q", "a b");
  // Plain letters are escaped too: 'a' is 0x61 and the space 0x20, so "a b" becomes %61%20%62.
  EXPECT_EQ(data.GetSB(), "?q=%61%20%62");
  // The newline needs its leading zero (%0a), and the two UTF-8 bytes C3 A9 are escaped
  // separately.
  data.AddGetData("n", "\n\xC3\xA9");
  EXPECT_EQ(data.GetSB(), "?q=%61%20%62&n=%0a%c3%a9") << "always two hex digits";
}

TEST(HttpData, PostDataBuildsNestedObjectsInTheOrderAdded) {
  HttpData data("http://127.0.0.1/x");
  EXPECT_EQ(data.body(), "");
  data.AddPostData("b", "1");
  data.AddPostData("a", "inner", "2");
  data.AddPostData("a", "deep", "x", "3");
  // Adding "b" again replaces its value but keeps its place ahead of "a".
  data.AddPostData("b", "again");
  EXPECT_EQ(data.body(), R"({"b":"again","a":{"inner":"2","deep":{"x":"3"}}})");
}

TEST(HttpData, MethodIsStoredUpperCased) {
  HttpData data("u");
  EXPECT_TRUE(data.method().empty());
  data.set_method("post");
  EXPECT_EQ(data.method(), "POST");
  EXPECT_TRUE(data.IsPost());
  data.set_method("Get");
  EXPECT_FALSE(data.IsPost());
}

// The attempts a request makes while every attempt fails: the URL of each.
std::vector<std::string> AttemptsUntilGivingUp(HttpData& data) {
  // The first attempt needs no permission. CheckRetryUrl both decides and advances, so the URL is
  // read after each call that returns true.
  std::vector<std::string> attempts = {data.GetCurUrl()};
  while (data.CheckRetryUrl()) attempts.push_back(data.GetCurUrl());
  return attempts;
}

TEST(HttpData, RetriesTheSameUrlThenTheNextCandidate) {
  struct Case {
    int retryCount;
    std::vector<std::string> urls;
    std::vector<std::string> attempts;
  };
  // Every URL gets retryCount + 1 attempts: a count of 2 with two URLs gives 3 + 3 = 6.
  const std::vector<Case> cases = {
      {2, {"a"}, {"a", "a", "a"}},
      {2, {"a", "b"}, {"a", "a", "a", "b", "b", "b"}},
      {0, {"a", "b", "c"}, {"a", "b", "c"}},
      {1, {"a", "b"}, {"a", "a", "b", "b"}},
  };
  for (const auto& c : cases) {
    HttpData data(c.urls[0]);
    // Starts at 1 because the constructor already took the first URL.
    for (std::size_t i = 1; i < c.urls.size(); ++i) data.AddCandidateUrl(c.urls[i]);
    data.set_retryCount(c.retryCount);
    EXPECT_EQ(AttemptsUntilGivingUp(data), c.attempts) << "retry count " << c.retryCount;
    EXPECT_EQ(data.GetCurUrl(), c.urls.back()) << "the last URL stays current after giving up";
  }
}

TEST(HttpData, TimeoutTimerLength) {
  struct Case {
    int milliseconds;
    double seconds;
  };
  // Whole seconds above one second; a shorter time-out keeps its fraction
  // instead of aborting every attempt at once.
  const std::vector<Case> cases = {{5000, 5}, {2500, 2}, {1500, 1}, {1000, 1}, {500, 0.5}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Tarnwell::HTTPRequest::TimeoutSeconds(c.milliseconds), c.seconds) << c.milliseconds;
  }
}

}  // namespace
