// Records of the operations that look up or write one record.
//
// What a write stored: the record as the write wrote it, and what reading it
// back from the database afterwards gave (the record, no such row, or the
// failure). The operations that write a record and answer it report both; the
// commands choose the answer from them by one rule (see the host's command
// helpers, answer_stored).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvilex/error.hpp"

namespace corvilex {

template <class T>
struct Stored {
  T written;
  Result<std::optional<T>> read_back;
};

// The record a look-up by id found, or NotFound with the area's refusal text.
template <class T>
Result<T> found(Result<std::optional<T>> loaded, std::string_view not_found) {
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  if (!*loaded) return fail(ErrorKind::NotFound, std::string(not_found));
  return std::move(**loaded);
}

}  // namespace corvilex
