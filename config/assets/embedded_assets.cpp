/*
 * Turns a webview request path into an uncompressed file with its content type.
 * AssetServer::resolve decodes the path, builds candidate names, maps each to a table key with
 * key_of and asks EmbeddedAssets::get, which looks the key up and inflates the Brotli stream anew
 * on each call. The type then comes from the key's extension or, failing that, from the leading
 * bytes, and it decides whether the policy goes with the answer. The lookups change no shared
 * state.
 */
#include "config/assets/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/encoding/utf8.hpp"

namespace tavrin::page_assets {
namespace {

constexpr std::size_t kWorkBuffer = 4096;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with_bytes(std::span<const unsigned char> b, std::string_view sig) {
  return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(),
                                              [](char c, unsigned char u) { return static_cast<unsigned char>(c) == u; });
}

// The -1 for a non-digit lets percent_decode test both digits before it combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only ASCII letters change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::vector<unsigned char>> decompress(std::span<const unsigned char> stream) {
  // The deleter frees the decoder state on every return below, the failures included.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!dec) return std::nullopt;
  std::vector<unsigned char> out;
  // A first guess only: the plain size is not known here, and the vector grows past it as needed.
  out.reserve(stream.size());
  std::array<uint8_t, kWorkBuffer> buf;
  std::size_t pos = 0;
  while (true) {
    // The stream goes in and the plain bytes come out in pieces of at most kWorkBuffer bytes.
    std::size_t avail_in = std::min(kWorkBuffer, stream.size() - pos);
    const uint8_t* next_in = stream.data() + pos;
    BrotliDecoderResult r;
    // Each round empties buf into out and offers it again in full, while next_in and avail_in
    // carry on from where the decoder stopped.
    do {
      uint8_t* next_out = buf.data();
      std::size_t avail_out = buf.size();
      r = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.insert(out.end(), buf.data(), next_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // The position follows what the decoder really consumed, not what was offered. An empty stream
    // leaves it at 0 and is refused below as ending early.
    pos = static_cast<std::size_t>(next_in - stream.data());
    if (r == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the stored data is not what was written.
      if (pos != stream.size()) return std::nullopt;
      return out;
    }
    if (pos == stream.size()) return std::nullopt;  // the stream ends early
  }
}

std::optional<std::vector<unsigned char>> EmbeddedAssets::get(std::string_view key) const {
  const FileEntry* e = files_.find(key);
  if (!e) return std::nullopt;
  return decompress({e->data, static_cast<std::size_t>(e->data_len)});
}

std::vector<CspHash> EmbeddedAssets::script_hashes(std::string_view key) const {
  // A key without a document entry still gets the global hashes. Hashes present in both lists
  // appear twice.
  std::vector<CspHash> out(global_.begin(), global_.end());
  if (const DocumentHashes* d = documents_.find(key)) out.insert(out.end(), d->hashes, d->hashes + d->count);
  return out;
}

std::string content_type(std::string_view key, std::span<const unsigned char> bytes) {
  const std::string name = lower(key);
  struct ByName {
    std::string_view ext, type;
  };
  static constexpr ByName kByName[] = {
      {".html", "text/html"},       {".htm", "text/html"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"},  {".css", "text/css"},           {".json", "application/json"},
      {".map", "application/json"}, {".svg", "image/svg+xml"},      {".png", "image/png"},
      {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},        {".gif", "image/gif"},
      {".webp", "image/webp"},      {".ico", "image/vnd.microsoft.icon"}, {".woff2", "font/woff2"},
      {".woff", "font/woff"},       {".ttf", "font/ttf"},           {".otf", "font/otf"},
      {".txt", "text/plain"},       {".wasm", "application/wasm"},  {".webmanifest", "application/manifest+json"},
  };
  // The dot is part of each extension, so "/a.mjs" does not match ".js" and the order of the
  // entries does not matter.
  for (const auto& t : kByName) {
    if (ends_with(name, t.ext)) return std::string(t.type);
  }
  // Unknown names: recognise the common signatures.
  struct BySignature {
    std::string_view sig, type;
  };
  // The length 4 keeps the leading NUL of the last signature. Without it the view would be empty,
  // and an empty signature matches any bytes.
  static constexpr BySignature kBySignature[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"}, {"\xff\xd8\xff", "image/jpeg"}, {"GIF8", "image/gif"},
      {"wOF2", "font/woff2"},              {"wOFF", "font/woff"},          {"%PDF-", "application/pdf"},
      {std::string_view("\0asm", 4), "application/wasm"},
  };
  for (const auto& t : kBySignature) {
    if (starts_with_bytes(bytes, t.sig)) return std::string(t.type);
  }
  // Only the first 256 bytes are searched, so an XML file whose "<svg" comes later is not
  // recognised as SVG.
  std::string head = lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 256)));
  auto first = head.find_first_not_of(" \t\r\n");
  std::string_view start = first == std::string::npos ? std::string_view() : std::string_view(head).substr(first);
  if (start.starts_with("<!doctype html") || start.starts_with("<html")) return "text/html";
  if (start.starts_with("<svg") || (start.starts_with("<?xml") && head.find("<svg") != std::string::npos)) {
    return "image/svg+xml";
  }
  return "application/octet-stream";
}

std::string percent_decode(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Both digits must lie inside the path: "%2F" gives 2 * 16 + 15 = 47, a "/", while a final
    // "%2" is copied as it stands.
    if (path[i] == '%' && i + 2 < path.size()) {
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(path[i]);
  }
  // UTF-8 is read after all escapes are joined, so "%C3%A9" becomes one character instead of two
  // invalid bytes.
  return encoding::utf8_decode_lossy(bytes);
}

std::string key_of(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The last component sets start to size + 1, which ends the loop. "a//b\c" gives "/a/b/c", and
  // an empty path gives "/".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      key += '/';
      key += path.substr(start, end - start);
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

Result<fw::Asset> AssetServer::resolve(std::string_view request_path) const {
  std::string_view raw = request_path;
  // This runs before decoding, so a final "%2F" is not removed here. A bare "/" becomes empty and
  // then "index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // The order sets the priority: an exact name wins over the guesses. The last entry answers
  // unknown paths with the start page, so the error below needs that file to be unavailable too.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    std::string key = key_of(candidate);
    // "." and ".." are kept in the key, and no file's key holds them, so they never match.
    auto bytes = assets_.get(key);
    // A missing key and a stream that fails to decode look the same here, and both move on to the
    // next candidate.
    if (!bytes) continue;
    fw::Asset a;
    a.path = std::move(key);
    // The type must be worked out before the bytes are moved into the asset.
    a.mime_type = content_type(a.path, *bytes);
    a.bytes = std::move(*bytes);
    if (a.mime_type == "text/html") a.csp = std::string(assets_.policy());
    return a;
  }
  return err("asset not found: " + path);
}

}  // namespace tavrin::page_assets
