/*
 * Runs HTTPRequest against loopback servers and checks the completion a caller gets: its text, its
 * error, its thread and how often it comes. The fixture builds HttpData and requests whose
 * callback records into done_, and Complete starts one and steps the engine until the answer is
 * there. Handlers run on server threads, so what they count is atomic, and a gate holds replies
 * back where a test needs a transfer that hangs. Later tests cover time-outs, abandoning and
 * retrying, progress, zipped replies and certificate checks. Tests that loop over cases reset
 * done_ before each round.
 */
#include "net/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <zip.h>

#include "net/http_test_support.h"

namespace {

using Tarnwell::HttpData;
using Tarnwell::HTTPRequest;
using Tarnwell::HTTPResponse;

// What the completion callback saw.
struct Completions {
  std::vector<HTTPResponse> responses;
  std::vector<std::thread::id> threads;
  // Game time of the first completion; -1 while none has come.
  double firstAtGameTime = -1;

  // The callback keeps a pointer to this object. Tests start a new round by assigning a fresh
  // Completions in place, which keeps the address valid for callbacks made from it.
  HTTPRequest::DoneCallback Callback(engine::Engine& e) {
    return [this, &e](const HTTPResponse& response) {
      if (responses.empty()) firstAtGameTime = e.GetTime().GetTimeExact();
      responses.push_back(response);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

class HttpRequestTest : public http_test::WebTest {
 protected:
  void TearDown() override {
    // Opened before the stop: a handler still waiting at the gate would otherwise keep its server
    // thread busy and hold up the shutdown.
    slow_.Open();
    server_.Stop();
  }

  std::shared_ptr<HttpData> Data(const std::string& path, const char* method = "GET") {
    auto data = std::make_shared<HttpData>(server_.Url(path));
    data->set_method(method);
    data->set_timeout(60000);  // far beyond any test; time-outs have their own tests
    return data;
  }
  std::shared_ptr<HTTPRequest> Request(std::shared_ptr<HttpData> data) {
    return HTTPRequest::Create(std::move(data), done_.Callback(E()));
  }
  // Runs until the completion came, then a few frames more to show nothing follows.
  const HTTPResponse& Complete(const std::shared_ptr<HTTPRequest>& request) {
    request->Start();
    EXPECT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
    // A duplicate completion would arrive in these frames and break the count checked next.
    StepFrames(10);
    EXPECT_EQ(done_.responses.size(), 1u) << "exactly one completion";
    for (auto id : done_.threads) EXPECT_EQ(id, std::this_thread::get_id()) << "on the main thread";
    // Stands in when nothing completed, so that a failed wait still returns a valid reference.
    // Otherwise the result points into done_ and dies when done_ is reset, which is why the
    // looping tests copy it.
    static const HTTPResponse none;
    return done_.responses.empty() ? none : done_.responses.front();
  }

  // "/slow" counts its hits and answers "late" once slow_ opens; starts the server.
  void ServeSlowRoute() {
    server_.Routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait, so a test can tell that the request has reached the server while
      // its answer is still held back.
      ++slowHits_;
      slow_.Wait();
      res.set_content("late", "text/plain");
    });
    server_.Start();
  }

  http_test::LoopbackServer server_;
  http_test::Gate slow_;
  std::atomic<int> slowHits_{0};
  Completions done_;
};

TEST_F(HttpRequestTest, GetCarriesItsParametersAndReturnsTheBody) {
  std::string target;
  server_.Routes().Get("/q", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    res.set_content("answer:" + req.get_param_value("q"), "text/plain");
  });
  server_.Start();
  auto data = Data("/q");
  data->AddGetData("q", "a b");
  const HTTPResponse& response = Complete(Request(data));
  EXPECT_FALSE(response.error.has_value());
  EXPECT_EQ(response.GetResponseText(), "answer:a b");
  EXPECT_EQ(response.Url, server_.Url("/q"));
  // Each character of the value is percent-encoded, even plain letters: "a b" becomes %61 %20 %62
  // without the gaps. The raw target is compared because the server's parsed parameter would hide
  // this.
  EXPECT_EQ(target, "/q?q=%61%20%62");
}

TEST_F(HttpRequestTest, PostSendsTheJsonBodyWithItsContentTypeAndNoQuery) {
  std::string body, contentType, target;
  server_.Routes().Post("/p", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    contentType = req.get_header_value("Content-Type");
    target = req.target;
    res.set_content("{}", "application/json");
  });
  server_.Start();
  auto data = Data("/p", "post");
  data->AddPostData("user", "id", "42");
  // Added to show that a POST leaves query parameters out: the target below stays "/p".
  data->AddGetData("ignored", "1");
  const HTTPResponse& response = Complete(Request(data));
  EXPECT_FALSE(response.error.has_value());
  EXPECT_EQ(body, R"({"user":{"id":"42"}})");
  EXPECT_EQ(contentType, "application/json;charset=UTF-8");
  EXPECT_EQ(target, "/p");
}

TEST_F(HttpRequestTest, ThenTheNextCandidateUrlAfterTheRetriesOfTheFirst) {
  std::atomic<int> failing{0}, answering{0};
  server_.Routes().Get("/down", [&](const httplib::Request&, httplib::Response& res) {
    ++failing;
    res.status = 500;
  });
  server_.Routes().Get("/up", [&](const httplib::Request&, httplib::Response& res) {
    ++answering;
    res.set_content("up", "text/plain");
  });
  server_.Start();
  // No retry count is set, so the default of two applies: three attempts at /down, then one at
  // /up.
  auto data = Data("/down");
  data->AddCandidateUrl(server_.Url("/up"));
  const HTTPResponse& response = Complete(Request(data));
  EXPECT_EQ(failing.load(), 3) << "one attempt and two retries";
  EXPECT_EQ(answering.load(), 1);
  EXPECT_FALSE(response.error.has_value());
  EXPECT_EQ(response.GetResponseText(), "up");
  EXPECT_EQ(response.Url, server_.Url("/up"));
}

TEST_F(HttpRequestTest, ASeverThatFailsSomeTimesIsRetried) {
  struct Case {
    int failures;
    int retryCount;
    bool succeeds;
    int attempts;
  };
  // A request makes at most retryCount + 1 attempts. With 2 failures and 2 retries the third
  // attempt succeeds; with 3 failures the attempts run out at the third.
  const std::vector<Case> cases = {{2, 2, true, 3}, {3, 2, false, 3}, {1, 0, false, 1}, {0, 0, true, 1}};
  std::atomic<int> hits{0};
  std::atomic<int> failuresLeft{0};
  server_.Routes().Get("/flaky", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    // fetch_sub returns the value before the subtraction. Starting from 2, the hits see 2, 1 and
    // 0, so two fail and the third is answered.
    if (failuresLeft.fetch_sub(1) > 0) {
      res.status = 503;
    } else {
      res.set_content("fine", "text/plain");
    }
  });
  server_.Start();
  for (const auto& c : cases) {
    hits = 0;
    failuresLeft = c.failures;
    // Complete waits for the recording to be non-empty, so an old response left here would end the
    // wait at once.
    done_ = Completions{};
    auto data = Data("/flaky");
    data->set_retryCount(c.retryCount);
    const HTTPResponse response = Complete(Request(data));
    EXPECT_EQ(hits.load(), c.attempts) << c.failures << " failures";
    EXPECT_EQ(!response.error.has_value(), c.succeeds) << c.failures << " failures";
    if (!c.succeeds) {
      EXPECT_EQ(response.error, "error: StatusCode : ServiceUnavailable");
    }
  }
}

TEST_F(HttpRequestTest, FailureTexts) {
  server_.Routes().Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server_.Routes().Get("/404", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server_.Start();
  struct Case {
    std::string url;
    const char* method;
    std::string errorStart;
  };
  // The first three texts are fixed and compared whole; an empty method fails even though the URL
  // would answer. For the closed port and the file URL only the "error: " prefix is fixed, since
  // the rest is the platform's wording.
  const std::vector<Case> cases = {
      {server_.Url("/500"), "GET", "error: StatusCode : InternalServerError"},
      {server_.Url("/404"), "GET", "error: StatusCode : NotFound"},
      {server_.Url("/500"), "", "error: method not set"},
      {"http://127.0.0.1:" + std::to_string(http_test::ClosedPort()) + "/", "GET", "error: "},
      {"file:///etc/hostname", "GET", "error: "},
  };
  for (const auto& c : cases) {
    done_ = Completions{};
    auto data = std::make_shared<HttpData>(c.url);
    data->set_method(c.method);
    data->set_retryCount(0);
    const HTTPResponse response = Complete(Request(data));
    ASSERT_TRUE(response.error.has_value()) << c.url;
    EXPECT_EQ(response.error->substr(0, c.errorStart.size()), c.errorStart) << *response.error;
    // The prefix alone is not enough: some message must follow it.
    EXPECT_GT(response.error->size(), std::string("error: ").size()) << "the platform's message follows";
    EXPECT_TRUE(response.GetResponseText().empty());
  }
}

// The time-out counts whole seconds from the start of each attempt and aborts
// an attempt still waiting for its response headers.
TEST_F(HttpRequestTest, AnAttemptWithoutResponseHeadersTimesOut) {
  ServeSlowRoute();
  struct Case {
    int timeoutMs;
    double abortsAt;  // seconds after the start
  };
  // 1500 ms is cut to one whole second, while 500 ms still counts as half a second and is not cut
  // to zero.
  const std::vector<Case> cases = {{1500, 1.0}, {500, 0.5}};
  for (const auto& c : cases) {
    done_ = Completions{};
    slowHits_ = 0;
    auto data = Data("/slow");
    data->set_timeout(c.timeoutMs);
    data->set_retryCount(0);
    auto request = Request(data);
    const double started = E().GetTime().GetTimeExact();
    request->Start();
    // Stops 0.05 s short of the limit, at 0.95 s in the first case, to catch an abort that comes
    // too early.
    StepToGameTime(started + c.abortsAt - 0.05);
    EXPECT_TRUE(done_.responses.empty()) << c.timeoutMs << " ms: not before its time";
    ASSERT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
    EXPECT_EQ(done_.responses.front().error, "error: time out");
    // The small allowance absorbs rounding in the floating-point clock.
    EXPECT_GE(done_.firstAtGameTime - started, c.abortsAt - 1e-6);
    // With no retries the server must have seen a single attempt.
    EXPECT_EQ(slowHits_.load(), 1);
  }
}

// Once the headers and part of the body arrived, the time-out counts from the
// last bytes received.
TEST_F(HttpRequestTest, ABodyThatStallsAfterItsHeadersTimesOut) {
  server_.Routes().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    // The first call, at offset 0, sends five bytes. The next call waits at the gate, which opens
    // in TearDown, and then returns false to end the transfer.
    res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset > 0) {
        slow_.Wait();
        return false;
      }
      sink.write("first", 5);
      return true;
    });
  });
  server_.Start();
  std::vector<std::int64_t> progress;
  auto data = Data("/stall");
  data->set_timeout(1000);
  data->set_retryCount(0);
  auto request = Request(data);
  request->SetDownloadEvent([&](std::int64_t bytes) { progress.push_back(bytes); });
  request->Start();
  // Progress of 5 proves that the headers and the first chunk have arrived, so the time taken next
  // is a fair start for the stall.
  ASSERT_TRUE(StepUntil([&] { return !progress.empty() && progress.back() == 5; }));
  const double bodySeenAt = E().GetTime().GetTimeExact();
  // The time-out is 1 s, so 0.9 s after the last bytes the request must still be running.
  StepToGameTime(bodySeenAt + 0.9);
  EXPECT_TRUE(done_.responses.empty()) << "not before the time-out";
  ASSERT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
  EXPECT_EQ(done_.responses.front().error, "error: time out") << "ended by the time-out, not a slow stall limit";
}

TEST_F(HttpRequestTest, EveryAttemptGetsItsOwnTimeOut) {
  server_.Routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    ++slowHits_;
    slow_.Wait();
    res.status = 200;
  });
  server_.Start();
  auto data = Data("/slow");
  data->set_timeout(1000);
  data->set_retryCount(1);
  const HTTPResponse& response = Complete(Request(data));
  EXPECT_EQ(response.error, "error: time out");
  EXPECT_EQ(slowHits_.load(), 2);
  // Two attempts of one second each: if both shared one time-out, the completion would come after
  // about one second.
  EXPECT_GE(done_.firstAtGameTime, 2.0);
}

TEST_F(HttpRequestTest, ClearAbandonsTheAttemptWithoutACallbackAndRetryStartsAgain) {
  ServeSlowRoute();
  auto request = Request(Data("/slow"));
  request->Start();
  // Clearing must hit a transfer in progress, so the test first waits until the server holds the
  // request.
  ASSERT_TRUE(StepUntil([&] { return slowHits_.load() == 1; }));
  request->Clear();
  EXPECT_FALSE(request->InFlight());
  // The gate is still closed, so the worker can only finish because the transfer was aborted, not
  // because an answer came.
  ASSERT_TRUE(StepUntil([&] { return loom_->numThreads() == 0; })) << "the aborted transfer ends";
  StepFrames(10);
  EXPECT_TRUE(done_.responses.empty());

  // Opening the gate also releases the handler of the abandoned attempt; the single response
  // checked below shows that its answer is not delivered as well.
  slow_.Open();
  request->Retry();
  ASSERT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
  StepFrames(10);
  ASSERT_EQ(done_.responses.size(), 1u);
  EXPECT_EQ(done_.responses.front().GetResponseText(), "late");
}

TEST_F(HttpRequestTest, DestroyingTheDispatcherEndsTransfersInFlight) {
  ServeSlowRoute();
  auto request = Request(Data("/slow"));
  request->Start();
  ASSERT_TRUE(StepUntil([&] { return slowHits_.load() == 1; }));
  // The gate stays closed, so the worker is still inside its transfer when its dispatcher goes
  // away.
  loom_->GetObject().Destroy();
  E().Step();  // joins the workers: the transfer must not hold that up
  EXPECT_EQ(LoomManager::Current(), nullptr);
  StepFrames(5);
  // A transfer ended this way reports nothing, not even an error.
  EXPECT_TRUE(done_.responses.empty());
}

TEST_F(HttpRequestTest, ARequestDroppedByItsCallerStillCompletes) {
  server_.Routes().Get("/x",
                       [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  server_.Start();
  // The only reference held here is a temporary that dies at the end of this statement, so the
  // running request has to be kept alive elsewhere until it completes.
  Request(Data("/x"))->Start();
  ASSERT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
  EXPECT_EQ(done_.responses.front().GetResponseText(), "x");
}

TEST_F(HttpRequestTest, ProgressReportsTheBodyBytesCollectedSoFar) {
  http_test::Gate secondHalf;
  server_.Routes().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    // The body comes in two chunks of 1000 bytes. The second waits for the gate, so the test can
    // see the progress stand at 1000 before the total reaches 2000.
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
      if (offset > 0) secondHalf.Wait();
      sink.write(std::string(1000, 'b').data(), 1000);
      if (offset > 0) sink.done();
      return true;
    });
  });
  server_.Start();
  std::vector<std::int64_t> progress;
  auto request = Request(Data("/big"));
  request->SetDownloadEvent([&](std::int64_t bytes) { progress.push_back(bytes); });
  request->Start();
  ASSERT_TRUE(StepUntil([&] { return !progress.empty() && progress.back() == 1000; }));
  EXPECT_TRUE(done_.responses.empty());
  secondHalf.Open();
  ASSERT_TRUE(StepUntil([&] { return !done_.responses.empty(); }));
  EXPECT_EQ(done_.responses.front().GetResponseText().size(), 2000u);
  // Values may repeat but must not fall, since each is the running total and not the size of the
  // last chunk.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  const std::size_t calls = progress.size();
  StepFrames(10);
  EXPECT_EQ(progress.size(), calls) << "no progress after the completion";
}

// A zip archive of the given entries, as bytes.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::filesystem::path& file) {
  int error = 0;
  // Truncating starts from an empty archive even if the file already exists.
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, text] : entries) {
    // The 0 leaves the text owned by the caller. libzip reads it when the archive is closed, so
    // the entries must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  // This is where the archive gets written, so the file can be read only afterwards.
  zip_close(archive);
  return enginetest::ReadFile(file);
}

TEST_F(HttpRequestTest, ZippedRepliesAreUnpackedAndABrokenArchiveIsAFailure) {
  const std::string archive = ZipOf({{"a.txt", "first,"}, {"b.txt", "second"}}, root_.Path() / "reply.zip");
  server_.Routes().Get("/zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive, "application/zip");
  });
  server_.Routes().Get("/notzip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain text", "application/zip");
  });
  server_.Start();
  struct Case {
    const char* path;
    std::string text;
    bool fails;
  };
  // The unpacked text is that of the entries joined in archive order: "first," and "second" give
  // "first,second". The second route declares the same content type but sends no archive, which
  // must end in an error with empty text.
  const std::vector<Case> cases = {{"/zip", "first,second", false}, {"/notzip", "", true}};
  for (const auto& c : cases) {
    done_ = Completions{};
    auto data = Data(c.path);
    data->set_retryCount(0);
    auto request = Request(data);
    // Unpacking is asked for by the caller through this flag, set before the request starts.
    request->isZip = true;
    const HTTPResponse response = Complete(request);
    EXPECT_EQ(response.GetResponseText(), c.text) << c.path;
    EXPECT_EQ(response.error.has_value(), c.fails) << c.path;
  }
}

}  // namespace

namespace {

// A key and a self-signed certificate for 127.0.0.1, as PEM files.
void WriteSelfSignedCertificate(const std::string& keyFile, const std::string& certFile) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  // Valid from now for 3600 seconds, so the refusal cannot be put down to an expired certificate.
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // The name belongs to the certificate and is changed in place, so it is not freed here.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  X509_sign(cert, key, EVP_sha256());
  FILE* out = std::fopen(keyFile.c_str(), "wb");
  // No cipher and no passphrase: the key is stored as plain PEM, which the test server can load
  // without a prompt.
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  out = std::fopen(certFile.c_str(), "wb");
  PEM_write_X509(out, cert);
  std::fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

TEST_F(HttpRequestTest, HttpsRefusesACertificateNobodyVouchesFor) {
  const std::string keyFile = (root_.Path() / "key.pem").string();
  const std::string certFile = (root_.Path() / "cert.pem").string();
  WriteSelfSignedCertificate(keyFile, certFile);
  httplib::SSLServer tls(certFile.c_str(), keyFile.c_str());
  std::atomic<int> served{0};
  tls.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content("secret", "text/plain");
  });
  // Binding before the thread starts makes the port known here, so the URL can be built while the
  // other thread listens.
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto data = std::make_shared<HttpData>("https://127.0.0.1:" + std::to_string(port) + "/secret");
  data->set_method("GET");
  data->set_retryCount(0);
  // A slow handshake (a sanitized build on a busy machine) must not end in the time-out.
  data->set_timeout(60000);
  const HTTPResponse response = Complete(Request(data));
  // The server is stopped and its thread joined before the first ASSERT, which may leave the test
  // early: destroying a thread that is still joinable ends the program.
  tls.stop();
  thread.join();
  ASSERT_TRUE(response.error.has_value());
  EXPECT_NE(response.error->find("certificate"), std::string::npos) << *response.error;
  // The connection must fail in the handshake, before the request itself is sent, so the handler
  // never runs.
  EXPECT_EQ(served.load(), 0);
  EXPECT_TRUE(response.GetResponseText().empty());
}

}  // namespace
