/*
 * Computes SHA-256 with OpenSSL's one-shot EVP_Digest and writes bytes or a digest as lower-case
 * hex or as padded base64. The Digest overloads view the array as bytes and forward to the text
 * versions.
 */
#include "core/spec/SHA256Hex.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace hvl::SHA256Hex {

Digest digest(std::string_view bytes) {
    Digest d{};
    unsigned int len = 0;
    // Throws rather than return a partial digest when OpenSSL fails or reports a length other than
    // the array's size.
    if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &len, EVP_sha256(), nullptr) != 1 || len != d.size())
        throw std::runtime_error("SHA-256 is unavailable");
    return d;
}

std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
    return out;
}

std::string hex(const Digest& d) {
    return hex(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

std::string base64(std::string_view bytes) {
    if (bytes.empty()) return {};
    std::string out;
    // EVP_EncodeBlock takes an int length; encode in whole groups of three bytes.
    constexpr std::size_t kChunk = 3 * (1u << 20);
    // Sized for the largest chunk: 4 characters for each started group of 3 bytes, plus the
    // terminator EVP_EncodeBlock writes.
    std::vector<unsigned char> buf(4 * ((std::min(bytes.size(), kChunk) + 2) / 3) + 1);
    // Every chunk but the last is a multiple of 3, so padding can appear only at the end and the
    // pieces join into one base64 text.
    for (std::size_t pos = 0; pos < bytes.size(); pos += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - pos);
        const int written = EVP_EncodeBlock(buf.data(), reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                            static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(written));
    }
    return out;
}

std::string base64(const Digest& d) {
    return base64(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

}  // namespace hvl::SHA256Hex
