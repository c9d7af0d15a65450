/*
 * Converts whole in-memory buffers to and from gzip with zlib. Gunzip loops, moving output through
 * a fixed chunk into a growing vector, while Gzip sizes its buffer up front and finishes in a
 * single deflate call. Both report failure by throwing std::runtime_error, and once a stream is
 * initialised they end it before throwing or returning.
 */
#include "net/gzip.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace Mina {

namespace {

constexpr int GZIP_WINDOW_BITS = 15 + 16;  // 15-bit window, gzip wrapper only

// zlib may leave msg null, so the numeric code is put in the text regardless.
std::runtime_error ZlibError(const char* what, const z_stream& stream, int code) {
  std::string text = std::string(what) + " (zlib " + std::to_string(code);
  if (stream.msg) text += ": " + std::string(stream.msg);
  return std::runtime_error(text + ")");
}

}  // namespace

std::vector<std::uint8_t> Gunzip(std::span<const std::uint8_t> compressed, std::size_t maxOutput) {
  z_stream stream{};
  if (inflateInit2(&stream, GZIP_WINDOW_BITS) != Z_OK) throw std::runtime_error("gzip: cannot start inflating");
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());

  // The output is collected through a chunk of five times the input's size.
  const std::size_t chunkSize = std::clamp<std::size_t>(compressed.size() * 5, 256, 1u << 20);
  std::vector<std::uint8_t> chunk(chunkSize);
  std::vector<std::uint8_t> output;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    // Z_OK means call again with the chunk emptied. Input that is empty or cut short ends in a
    // call that can make no progress, which returns Z_BUF_ERROR and so stops the loop.
    code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (code != Z_OK && code != Z_STREAM_END) {
      const auto error = code == Z_BUF_ERROR ? std::runtime_error("gzip: the data ends before the stream does")
                                             : ZlibError("gzip: damaged data", stream, code);
      inflateEnd(&stream);
      throw error;
    }
    // Checked before appending, so output never grows past the limit; exactly maxOutput bytes
    // still pass. With a limit of 1000 and 500-byte chunks, a third chunk holding one byte throws.
    if (output.size() + produced > maxOutput) {
      inflateEnd(&stream);
      throw std::runtime_error("gzip: the body expands beyond " + std::to_string(maxOutput) + " bytes");
    }
    output.insert(output.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
  }
  inflateEnd(&stream);
  return output;
}

std::vector<std::uint8_t> Gzip(std::span<const std::uint8_t> plain) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start deflating");
  }
  // deflateBound gives the worst-case size for these settings, which lets one Z_FINISH call
  // complete the stream.
  std::vector<std::uint8_t> output(deflateBound(&stream, static_cast<uLong>(plain.size())) + 32);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = output.data();
  stream.avail_out = static_cast<uInt>(output.size());
  const int code = deflate(&stream, Z_FINISH);
  const std::size_t size = output.size() - stream.avail_out;
  deflateEnd(&stream);
  // Tested after deflateEnd so that the failure path frees zlib's state too.
  if (code != Z_STREAM_END) throw std::runtime_error("gzip: deflating failed");
  output.resize(size);
  return output;
}

}  // namespace Mina
