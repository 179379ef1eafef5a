// The built web UI, compiled into the executable: one brotli stream per file,
// keyed by its path under the application's own origin. Nothing is read from
// disk at run time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvilex::host {

struct EmbeddedFile {
  std::string_view path;       // "/index.html", "/assets/index-XXXX.js", ...
  const unsigned char* data;   // the brotli stream
  std::size_t stored_size;     // bytes of the brotli stream
  std::size_t size;            // bytes once decompressed
};

// The generated table, sorted by path.
std::span<const EmbeddedFile> embedded_files();
// 'sha256-<base64>' of every embedded script's decompressed bytes, for script-src.
std::span<const std::string_view> embedded_script_hashes();

// The file a request path names: "/" stands for "/index.html"; anything not in
// the table is nothing.
const EmbeddedFile* find_embedded(std::string_view request_path);
// The file's bytes, decompressed; nothing when the stream is damaged.
std::optional<std::string> decompress(const EmbeddedFile& file);
// The media type a file's extension implies ("application/octet-stream" when unknown).
std::string_view media_type_for(std::string_view path);

}  // namespace corvilex::host
