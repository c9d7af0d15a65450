#include "net/mina_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "net/gzip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length field counts the body alone, not the six header bytes.
Bytes Frame(const std::string& body, std::uint8_t reserved = 0, std::uint8_t flag = 0) {
  Bytes frame;
  Mina::AppendMinaHeader(frame, static_cast<std::int32_t>(body.size()), reserved, flag);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Cuts `stream` into reads at the given offsets.
std::vector<Bytes> Cut(const Bytes& stream, std::vector<std::size_t> cuts) {
  std::vector<Bytes> reads;
  std::size_t start = 0;
  cuts.push_back(stream.size());
  for (const std::size_t cut : cuts) {
    reads.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                       stream.begin() + static_cast<std::ptrdiff_t>(cut));
    start = cut;
  }
  return reads;
}

TEST(MinaFrame, HeaderIsLengthLittleEndianThenTwoZeroBytes) {
  const std::string body(300, 'x');
  // 300 is 0x012c, so the length bytes are 2c 01 00 00, and 300 + 6 makes 306.
  const Bytes frame = Mina::BuildMinaFrame(Bytes(body.begin(), body.end()));
  ASSERT_EQ(frame.size(), 306u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x2c, 0x01, 0, 0, 0, 0}));
}

TEST(MinaFrameSplitter, CutsFramesAsTheyComplete) {
  const Bytes two = Join({Frame("{\"a\":1}"), Frame("{\"b\":2}", 9, 0)});
  const Bytes empty = Frame("");
  struct Case {
    const char* name;
    std::vector<Bytes> reads;
    std::vector<std::string> expected;  // bodies handled, "*" marking a compressed one
    std::size_t buffered;               // bytes left over
  };
  const std::vector<Case> cases = {
      {"two frames in one read", {two}, {"{\"a\":1}", "{\"b\":2}"}, 0},
      {"a frame split inside its header and body", Cut(two, {3, 9, 14}), {"{\"a\":1}", "{\"b\":2}"}, 0},
      {"byte by byte",
       Cut(two, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
       {"{\"a\":1}", "{\"b\":2}"},
       0},
      {"an empty body alone waits", {empty}, {}, 6},
      {"an empty body is handled once one more byte arrives", {empty, Bytes{0x05}}, {""}, 1},
      {"the compression flag is reported", {Frame("z", 0, 1)}, {"*z"}, 0},
      {"an incomplete tail stays", {Join({Frame("one"), Bytes{4, 0, 0, 0, 0, 0, 'a'}})}, {"one"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mina::MinaFrameSplitter splitter;
    std::vector<std::string> handled;
    for (const Bytes& read : c.reads) {
      splitter.Feed(read, [&](std::span<const std::uint8_t> body, bool compressed) {
        handled.push_back((compressed ? "*" : "") + std::string(body.begin(), body.end()));
      });
    }
    EXPECT_EQ(handled, c.expected);
    EXPECT_EQ(splitter.BufferedBytes(), c.buffered);
  }
}

// With a maximum of 1024, a length of 1025 is the smallest one that is too large.
TEST(MinaFrameSplitter, RefusesNegativeAndOversizedLengths) {
  struct Case {
    const char* name;
    std::int32_t length;
  };
  for (const Case& c : {Case{"negative", -1}, Case{"beyond the maximum", 1025}, Case{"huge", INT32_MAX}}) {
    SCOPED_TRACE(c.name);
    Mina::MinaFrameSplitter splitter(1024);
    Bytes header;
    Mina::AppendMinaHeader(header, c.length, 0, 0);
    // Six header bytes alone can leave the splitter waiting, as the empty body above shows; a
    // seventh takes the input past that point.
    header.push_back('x');
    EXPECT_THROW(splitter.Feed(header, [](std::span<const std::uint8_t>, bool) {}), std::runtime_error);
  }
}

TEST(Gzip, RoundTripsAndRefusesBadOrOversizedData) {
  const std::string text(5000, 'q');
  const Bytes plain(text.begin(), text.end());
  const Bytes packed = Mina::Gzip(plain);
  EXPECT_EQ(Mina::Gunzip(packed, 1u << 20), plain);
  // The limit applies to the unpacked size: 5000 bytes against 4999 is one too many.
  EXPECT_THROW(Mina::Gunzip(packed, 4999), std::runtime_error);
  EXPECT_THROW(Mina::Gunzip(Bytes{'n', 'o', 't', ' ', 'g', 'z'}, 1u << 20), std::runtime_error);
  // The fixed gzip header takes 10 bytes, so 12 bytes begin validly but break off inside the
  // compressed data.
  EXPECT_THROW(Mina::Gunzip(Bytes(packed.begin(), packed.begin() + 12), 1u << 20), std::runtime_error);
}

}  // namespace
