/*
 * Reverses the bytes of fixed-width integers and floating-point values; the public overloads
 * forward to two private templates. swapByteOrder reverses unconditionally, while GetBigEndian and
 * GetLittleEndian go through ToOrder, which picks between the value and its reversal. Reversing
 * twice restores the input, so the same call converts a number to the requested order and back
 * again. No state is kept between calls.
 */
#pragma once

// Host and network byte order for the framework socket's numbers: each
// conversion swaps the value's bytes when the host's order differs from the
// requested one and returns it unchanged otherwise.

#include <bit>
#include <cstdint>

namespace Tarnwell {

class Converter {
 public:
  static std::int32_t swapByteOrder(std::int32_t value) { return Swap(value); }
  static std::int64_t swapByteOrder(std::int64_t value) { return Swap(value); }
  static std::uint16_t swapByteOrder(std::uint16_t value) { return Swap(value); }
  static std::uint32_t swapByteOrder(std::uint32_t value) { return Swap(value); }
  static double swapByteOrder(double value) { return Swap(value); }

  static std::int32_t GetBigEndian(std::int32_t value) { return ToOrder<std::endian::big>(value); }
  static std::uint16_t GetBigEndian(std::uint16_t value) { return ToOrder<std::endian::big>(value); }
  static std::uint32_t GetBigEndian(std::uint32_t value) { return ToOrder<std::endian::big>(value); }
  static std::int64_t GetBigEndian(std::int64_t value) { return ToOrder<std::endian::big>(value); }
  static double GetBigEndian(double value) { return ToOrder<std::endian::big>(value); }
  static float GetBigEndian(float value) { return ToOrder<std::endian::big>(value); }

  static std::int32_t GetLittleEndian(std::int32_t value) { return ToOrder<std::endian::little>(value); }
  static std::uint32_t GetLittleEndian(std::uint32_t value) { return ToOrder<std::endian::little>(value); }
  static std::uint16_t GetLittleEndian(std::uint16_t value) { return ToOrder<std::endian::little>(value); }
  static double GetLittleEndian(double value) { return ToOrder<std::endian::little>(value); }

 private:
  template <typename T>
  static T Swap(T value) {
    // The array is wrapped in a struct because std::bit_cast returns its result by value, which a
    // bare array cannot be.
    struct Bytes {
      unsigned char b[sizeof(T)];
    };
    auto bytes = std::bit_cast<Bytes>(value);
    // Half the size is enough, since each step exchanges a pair: 0x11223344 takes two steps and
    // becomes 0x44332211. Running the full length would swap every pair back.
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
      const unsigned char keep = bytes.b[i];
      bytes.b[i] = bytes.b[sizeof(T) - 1 - i];
      bytes.b[sizeof(T) - 1 - i] = keep;
    }
    return std::bit_cast<T>(bytes);
  }

  template <std::endian Wanted, typename T>
  static T ToOrder(T value) {
    return std::endian::native == Wanted ? value : Swap(value);
  }
};

}  // namespace Tarnwell
