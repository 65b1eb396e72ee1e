#pragma once
// The page's files as they are kept in the program: Brotli streams in a perfect-hash table, the
// content-security hashes of the page's scripts, and the server that answers the webview from them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/assets/asset_hash.hpp"
#include "framework/core/assets.hpp"

namespace tavrin::page_assets {

// One file: four 64-bit words (key address, key length, stored bytes address, stored length).
// The key is an absolute path ("/index.html"), not NUL-terminated; the bytes are a raw Brotli stream.
struct FileEntry {
  const char* key;
  uint64_t key_len;
  const unsigned char* data;
  uint64_t data_len;
  std::string_view key_view() const { return {key, static_cast<std::size_t>(key_len)}; }
};
static_assert(sizeof(FileEntry) == 32);

enum class CspKind { Script, Style };

struct CspHash {
  CspKind kind;
  std::string_view value;  // "'sha256-<base64>'"
  bool operator==(const CspHash&) const = default;
};

// A document's own hashes, in the per-document map.
struct DocumentHashes {
  const char* key;
  uint64_t key_len;
  const CspHash* hashes;
  uint64_t count;
  std::string_view key_view() const { return {key, static_cast<std::size_t>(key_len)}; }
};

template <class Entry>
struct HashTable {
  uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const Entry> entries;

  // One hash, one slot read and one comparison; nothing allocated.
  const Entry* find(std::string_view key) const {
    auto slot = slot_of(hash_key, displacements, entries.size(), key);
    if (!slot || *slot >= entries.size()) return nullptr;
    const Entry& e = entries[*slot];
    return e.key_view() == key ? &e : nullptr;
  }
};

using FileTable = HashTable<FileEntry>;
using DocumentTable = HashTable<DocumentHashes>;

// Decodes a raw Brotli stream; nothing when it does not decode completely.
std::optional<std::vector<unsigned char>> decompress(std::span<const unsigned char> stream);

class EmbeddedAssets {
 public:
  // `policy`: the page's content-security policy, sent with every HTML document; empty for none.
  EmbeddedAssets(FileTable files, std::span<const CspHash> global_script_hashes, DocumentTable documents,
                 std::string_view policy = {})
      : files_(files), global_(global_script_hashes), documents_(documents), policy_(policy) {}

  // The plain bytes of a file, in a new buffer each call; nothing when the key names no file or
  // its stream does not decode.
  std::optional<std::vector<unsigned char>> get(std::string_view key) const;

  // The global script hashes followed by the document's own ones.
  std::vector<CspHash> script_hashes(std::string_view key) const;

  const FileTable& files() const { return files_; }

  // The page's content-security policy (made by the page build, with the hashes of its scripts and
  // of the document's inline boot script); empty for none.
  std::string_view policy() const { return policy_; }

 private:
  FileTable files_;
  std::span<const CspHash> global_;
  DocumentTable documents_;
  std::string_view policy_;
};

// The content type of a served file, from its name and, for unknown names, its first bytes.
std::string content_type(std::string_view key, std::span<const unsigned char> bytes);

// Answers the webview's requests to the application's own origin (app://main/<path>); every HTML
// answer carries the page's content-security policy.
class AssetServer : public fw::Assets {
 public:
  explicit AssetServer(EmbeddedAssets assets) : assets_(assets) {}
  // Removes one trailing "/", percent-decodes, then tries the path, the path + ".html", the path +
  // "/index.html" and "index.html"; "." and ".." never match. Fails with "asset not found: " + path.
  Result<fw::Asset> resolve(std::string_view request_path) const override;
  const EmbeddedAssets& assets() const { return assets_; }

 private:
  EmbeddedAssets assets_;
};

// The table key of a relative path: "/" + its components joined with "/" ("\" separates too,
// empty components vanish, "." and ".." are kept as they are).
std::string key_of(std::string_view path);

// Percent-decoding of a request path; the decoded bytes are read as UTF-8 with U+FFFD for invalid
// sequences. A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view path);

}  // namespace tavrin::page_assets
