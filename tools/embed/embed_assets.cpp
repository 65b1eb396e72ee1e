// tavrin-embed-assets: turns build outputs into C++ sources of the program.
//
//   tavrin-embed-assets <dist-dir> <out.cpp>
//       The built page: every file Brotli-compressed (raw stream, 22-bit window), a perfect-hash
//       table found for these keys, the SHA-256 content-security hashes of the scripts, and the
//       page's content-security policy, which the page build writes beside the page (it is not
//       one of the page's files). Fails when the page build or its policy is missing, or when the
//       policy does not name the hash of every script.
//   tavrin-embed-assets --icon <raw-rgba-file> <width> <height> <out.cpp>
//       The window's default icon as raw RGBA bytes.
//
// The output is written only when it changed, so an unchanged page does not relink the program.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/assets/asset_hash.hpp"

namespace fs = std::filesystem;
using tavrin::page_assets::find_layout;

namespace {

constexpr int kQuality = 11;
constexpr int kWindowBits = 22;
// Start of the fixed sequence of candidate hash keys: the same files always give the same table.
constexpr uint64_t kLayoutSeed = 0x74617672696e0001ULL;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "tavrin-embed-assets: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail("cannot read " + p.string());
  return bytes;
}

void write_if_changed(const fs::path& out, const std::string& text) {
  std::error_code ec;
  if (fs::is_regular_file(out, ec)) {
    if (read_file(out) == text) return;
  }
  if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
  fs::path tmp = out;
  tmp += ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << text;
    o.close();
    if (!o) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, out, ec);
  if (ec) fail("cannot write " + out.string() + ": " + ec.message());
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && std::string_view(s).substr(s.size() - tail.size()) == tail;
}

BrotliEncoderMode mode_for(const std::string& key) {
  for (auto ext : {".woff2", ".woff", ".ttf", ".otf"}) {
    if (ends_with(key, ext)) return BROTLI_MODE_FONT;
  }
  for (auto ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt", ".map"}) {
    if (ends_with(key, ext)) return BROTLI_MODE_TEXT;
  }
  return BROTLI_MODE_GENERIC;
}

std::string compress(const std::string& key, const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  if (out.empty()) out.resize(64);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, mode_for(key), plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("cannot compress " + key);
  }
  out.resize(size);
  // The program decodes every file on each request: make sure this one comes back whole.
  std::string back(plain.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const uint8_t*>(out.data()), &back_size,
                              reinterpret_cast<uint8_t*>(back.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != plain.size() || back != plain) {
    fail("compressed " + key + " does not decode to the same bytes");
  }
  return out;
}

std::string csp_sha256(const std::string& plain) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(plain.data(), plain.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len != 32) {
    fail("SHA-256 failed");
  }
  unsigned char b64[64] = {};
  int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

void byte_array(std::ostringstream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(8) const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out << "\n";
    out << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

std::string cxx_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct PageFile {
  std::string key;
  std::string stored;
  std::size_t plain_size = 0;
  std::string csp;  // empty unless a script
};

// The file beside the built page that holds its policy (web/scripts/page-policy.mjs).
constexpr const char* kPolicyFile = "content-security-policy.txt";

std::string trimmed(std::string s) {
  const char* blank = " \t\r\n";
  auto first = s.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

int embed_page(const fs::path& dist, const fs::path& out_path) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) fail("the page build is missing: no folder " + dist.string() + " (build the page first)");
  if (!fs::is_regular_file(dist / "index.html", ec)) {
    fail("the page build is missing: no index.html in " + dist.string() + " (build the page first)");
  }
  if (!fs::is_regular_file(dist / kPolicyFile, ec)) {
    fail("the page build has no content-security policy: no " + std::string(kPolicyFile) + " in " + dist.string());
  }
  const std::string policy = trimmed(read_file(dist / kPolicyFile));
  if (policy.empty() || policy.find_first_of("\r\n") != std::string::npos) {
    fail(std::string(kPolicyFile) + " must hold the policy on one line");
  }
  std::vector<PageFile> files;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), dist).generic_string();
    if (rel == kPolicyFile) continue;
    PageFile f;
    f.key = "/" + rel;
    std::string plain = read_file(it->path());
    f.plain_size = plain.size();
    f.stored = compress(f.key, plain);
    if (ends_with(f.key, ".js") || ends_with(f.key, ".mjs")) f.csp = csp_sha256(plain);
    files.push_back(std::move(f));
  }
  if (ec) fail("cannot list " + dist.string() + ": " + ec.message());
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  auto layout = find_layout(keys, kLayoutSeed);
  if (!layout) fail(layout.error());

  // Script hashes: by key, ignoring case. The page build's policy names each script file's hash:
  // one it does not name would be a file that the page build did not make.
  std::string script_src;
  for (std::size_t at = 0; at < policy.size();) {
    std::size_t end = std::min(policy.find(';', at), policy.size());
    std::string directive = trimmed(policy.substr(at, end - at));
    if (directive.starts_with("script-src ")) script_src = directive + " ";
    at = end + 1;
  }
  std::vector<const PageFile*> scripts;
  for (const auto& f : files) {
    if (f.csp.empty()) continue;
    if (script_src.find(" " + f.csp + " ") == std::string::npos) {
      fail("the page's content-security policy does not name the hash of " + f.key);
    }
    scripts.push_back(&f);
  }
  std::sort(scripts.begin(), scripts.end(), [](const PageFile* a, const PageFile* b) {
    auto la = lower(a->key), lb = lower(b->key);
    return la != lb ? la < lb : a->key < b->key;
  });

  std::ostringstream out;
  std::size_t stored_total = 0, plain_total = 0;
  for (const auto& f : files) {
    stored_total += f.stored.size();
    plain_total += f.plain_size;
  }
  out << "// Generated by tavrin-embed-assets from the page build; do not edit.\n"
      << "// " << files.size() << " files, " << stored_total << " bytes stored for " << plain_total << " plain bytes.\n"
      << "#include \"config/assets/page_assets.hpp\"\n\n"
      << "namespace tavrin::page_assets {\nnamespace {\n\n";
  for (std::size_t slot = 0; slot < layout->order.size(); ++slot) {
    const PageFile& f = files[layout->order[slot]];
    out << "// " << f.key << ": " << f.stored.size() << " stored, " << f.plain_size << " plain\n";
    out << "const char kKey" << slot << "[] = {";
    for (unsigned char c : f.key) out << static_cast<unsigned>(c) << ',';
    out << "};\n";
    byte_array(out, "kData" + std::to_string(slot), f.stored);
  }
  out << "\nconst Displacement kFileDisplacements[] = {";
  for (const auto& d : layout->displacements) out << "{" << d.d1 << "u, " << d.d2 << "u}, ";
  if (layout->displacements.empty()) out << "{0u, 0u}";
  out << "};\n";
  out << "const FileEntry kFileEntries[] = {\n";
  for (std::size_t slot = 0; slot < layout->order.size(); ++slot) {
    const PageFile& f = files[layout->order[slot]];
    out << "    {kKey" << slot << ", " << f.key.size() << "u, kData" << slot << ", " << f.stored.size() << "u},\n";
  }
  if (files.empty()) out << "    {nullptr, 0u, nullptr, 0u},\n";
  out << "};\n";
  out << "const CspHash kScriptHashes[] = {\n";
  for (const auto* s : scripts) out << "    {CspKind::Script, " << cxx_string(s->csp) << "},  // " << s->key << "\n";
  if (scripts.empty()) out << "    {CspKind::Script, \"\"},\n";
  out << "};\n";
  out << "constexpr char kPolicy[] = " << cxx_string(policy) << ";\n";
  out << "\n}  // namespace\n\n";
  out << "EmbeddedAssets page_record() {\n"
      << "  constexpr uint64_t kHashKey = 0x" << std::hex << layout->hash_key << std::dec << "ULL;\n"
      << "  FileTable files{kHashKey, std::span(kFileDisplacements, " << layout->displacements.size()
      << "), std::span(kFileEntries, " << files.size() << ")};\n"
      << "  // No document has hashes of its own: the per-document table is empty.\n"
      << "  DocumentTable documents{kHashKey, {}, {}};\n"
      << "  return EmbeddedAssets(files, std::span(kScriptHashes, " << scripts.size() << "), documents, kPolicy);\n"
      << "}\n\n}  // namespace tavrin::page_assets\n";
  write_if_changed(out_path, out.str());
  std::cout << "tavrin-embed-assets: " << files.size() << " files, " << stored_total << " bytes stored for "
            << plain_total << " plain bytes\n";
  return 0;
}

int embed_icon(const fs::path& rgba, const std::string& width, const std::string& height, const fs::path& out_path) {
  unsigned long w = std::stoul(width), h = std::stoul(height);
  std::string bytes = read_file(rgba);
  if (w == 0 || h == 0 || bytes.size() != w * h * 4) {
    fail(rgba.string() + " holds " + std::to_string(bytes.size()) + " bytes, not " + width + " x " + height + " x 4");
  }
  std::ostringstream out;
  out << "// Generated by tavrin-embed-assets from " << rgba.filename().string() << "; do not edit.\n"
      << "#include \"config/assets/window_icon.hpp\"\n\nnamespace tavrin::config {\nnamespace {\n";
  byte_array(out, "kRgba", bytes);
  out << "}  // namespace\n\nfw::Icon default_window_icon() {\n  fw::Icon icon;\n  icon.width = " << w
      << ";\n  icon.height = " << h << ";\n  icon.rgba.assign(kRgba, kRgba + sizeof kRgba);\n  return icon;\n}\n\n"
      << "}  // namespace tavrin::config\n";
  write_if_changed(out_path, out.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 6 && std::string(argv[1]) == "--icon") return embed_icon(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 3) return embed_page(argv[1], argv[2]);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  std::cerr << "usage: tavrin-embed-assets <dist-dir> <out.cpp>\n"
               "       tavrin-embed-assets --icon <raw-rgba-file> <width> <height> <out.cpp>\n";
  return 2;
}
