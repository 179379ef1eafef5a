// Large command answers cross into the page in pieces.
//
// Turning an answer's text into a page string takes the window's thread for
// as long as the text is long (about 60 ms per megabyte on a busy machine,
// twice that counting the copy into the page's process): a roster of 3,000
// students would hold the window for a quarter of a second. An answer longer
// than one piece is therefore kept here and the page is told how many pieces
// to ask for; it asks for them one by one and joins them, and the window
// paints between two pieces.
//
//   page → {command, args}      ← '{"pieces":8,"id":3}'
//   page → {piece: 3}  (8 times) ← the next piece of the text
//
// A piece ends on a character's boundary, so each one is UTF-8 on its own.
// Answers that the page stops asking for (a reload) are dropped with the next
// page load, and only the newest few are kept at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvilex::host {

// Bytes of one piece (at most; a piece ends before a multi-byte character that would cross it).
inline constexpr std::size_t kReplyPieceBytes = 256 * 1024;

// The end offsets of the pieces of `text`, each at most `max_bytes` long and
// ending on a UTF-8 character boundary (a lone byte sequence that cannot end
// sooner is cut at the limit).
std::vector<std::size_t> piece_ends(std::string_view text, std::size_t max_bytes);

class ReplyPieces {
 public:
  explicit ReplyPieces(std::size_t max_bytes = kReplyPieceBytes, std::size_t max_kept = 4)
      : max_bytes_(max_bytes), max_kept_(max_kept) {}

  // True when `text` goes in pieces.
  bool needs_pieces(std::string_view text) const { return text.size() > max_bytes_; }
  // Keeps the text; answers the header text the page receives instead of it.
  std::string keep(std::string text);
  // The next piece of answer `id`, or nothing (unknown, dropped or finished).
  // The answer is forgotten after its last piece.
  std::optional<std::string> next(std::uint64_t id);
  // Forgets every answer (the page that would ask for them is gone).
  void clear() { kept_.clear(); }

 private:
  struct Kept {
    std::uint64_t id;
    std::string text;
    std::vector<std::size_t> ends;
    std::size_t given = 0;
  };
  std::size_t max_bytes_;
  std::size_t max_kept_;
  std::deque<Kept> kept_;
  std::uint64_t next_id_ = 1;
};

}  // namespace corvilex::host
