#pragma once
// The SHA-256 digest, and its two written forms: lower-case hexadecimal and standard Base64.
#include <array>
#include <string>
#include <string_view>

namespace hvl::SHA256Hex {

using Digest = std::array<unsigned char, 32>;

// The SHA-256 digest of the bytes, in digest order.
Digest digest(std::string_view bytes);

// Lower-case hexadecimal, two digits per byte (64 characters).
std::string hex(const Digest& d);
std::string hex(std::string_view bytes);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);
std::string base64(const Digest& d);

}  // namespace hvl::SHA256Hex
