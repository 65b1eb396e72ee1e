/*
 * Declares a path, data and size record and an external array.
 */
#pragma once
#include <cstddef>

namespace tavrin::page_assets {
struct File {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};
extern const File kFiles[];
extern const std::size_t kFileCount;
}  // namespace tavrin::page_assets
