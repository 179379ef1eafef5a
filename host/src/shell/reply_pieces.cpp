/*
 * Cuts a kept text once into byte ranges, then hands those ranges out in order by id and drops the
 * entry with its last piece.
 */
#include "shell/reply_pieces.hpp"

#include <algorithm>

namespace corvilex::host {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::size_t> piece_ends(std::string_view text, std::size_t max_bytes) {
  std::vector<std::size_t> ends;
  std::size_t start = 0;
  while (start < text.size()) {
    // A limit of 0 counts as 1, so the loop can advance. For "aé" (3 bytes) and a limit of 2, the
    // cut steps back from 2 to 1, giving ends 1 and 3.
    std::size_t end = std::min(text.size(), start + std::max<std::size_t>(max_bytes, 1));
    // Step back over continuation bytes so that the next piece begins a character.
    std::size_t cut = end;
    while (cut < text.size() && cut > start && continuation(text[cut])) --cut;
    // Without this, a run of continuation bytes reaching back to start would repeat the same round
    // forever.
    if (cut == start) cut = end;
    ends.push_back(cut);
    start = cut;
  }
  return ends;
}

std::string ReplyPieces::keep(std::string text) {
  Kept kept{next_id_++, std::move(text), {}, 0};
  kept.ends = piece_ends(kept.text, max_bytes_);
  std::string header = "{\"pieces\":" + std::to_string(kept.ends.size()) + ",\"id\":" + std::to_string(kept.id) + "}";
  kept_.push_back(std::move(kept));
  while (kept_.size() > max_kept_) kept_.pop_front();
  return header;
}

std::optional<std::string> ReplyPieces::next(std::uint64_t id) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [id](const Kept& k) { return k.id == id; });
  if (it == kept_.end()) return std::nullopt;
  // Each piece begins where the one before it ended.
  const std::size_t begin = it->given == 0 ? 0 : it->ends[it->given - 1];
  std::string piece = it->text.substr(begin, it->ends[it->given] - begin);
  it->given += 1;
  if (it->given == it->ends.size()) kept_.erase(it);
  return piece;
}

}  // namespace corvilex::host
