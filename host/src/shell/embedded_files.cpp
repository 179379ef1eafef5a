/*
 * Finds UI files in the compiled-in table, unpacks them and names their media type. A request path
 * goes to find_embedded, and the entry it returns can be given to decompress, while media_type_for
 * needs only the path text. Nothing is cached, so each decompress call unpacks the stream again.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace corvilex::host {

const EmbeddedFile* find_embedded(std::string_view request_path) {
  if (request_path.empty() || request_path == "/") request_path = "/index.html";
  const auto files = embedded_files();
  // The search relies on the table being sorted by this same comparison. It yields the first path
  // not less than the request, so a missing "/b.js" may land on "/c.js"; the equality check below
  // turns that into null.
  const auto it = std::lower_bound(files.begin(), files.end(), request_path,
                                   [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != request_path) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const EmbeddedFile& file) {
  std::string out(file.size, '\0');
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream shorter than
  // the recorded size is caught below and a longer one fails to decode.
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(file.stored_size, file.data, &out_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != file.size) return std::nullopt;
  return out;
}

std::string_view media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  }};
  // Only the last segment is searched for a dot: "/v1.2/readme" has no extension, while
  // "/a/app.min.JS" gives ".JS", lowered to ".js" before the lookup.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace corvilex::host
