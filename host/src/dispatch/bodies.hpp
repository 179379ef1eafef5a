// Helpers shared by the command files for the usual shapes of a command:
// read the arguments, run the operation, answer its record, list or count.
//
//   table.add_text("groups_list", Guard::SignedIn, list_text_in_scope(&list_groups, &write_group));
//   table.add("groups_update", Guard::Write,
//             args(int_arg("id"), record_arg("group", &read_group_upsert))
//                 .body([](Platform& p, std::int32_t id, const BanGroupUpsert& group) {
//                   return answer_stored(update_group(p, id, group), &group_json);
//                 }));
//
// The operations themselves look records up by id through `found`
// (corvilex/stored.hpp), which gives the area's not-found refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvilex/error.hpp"
#include "corvilex/log.hpp"
#include "corvilex/platform.hpp"
#include "corvilex/stored.hpp"
#include "dispatch/args.hpp"
#include "dispatch/json.hpp"
#include "dispatch/json_text.hpp"
#include "dispatch/table.hpp"

namespace corvilex::host::dispatch {

// ---- Answers ----

// The record through its JSON writer, or the failure.
template <class T, class W>
Result<Json> answer(Result<T> outcome, W&& to_json) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return to_json(*outcome);
}

// Every record of the list written straight as JSON text by
// `write(JsonText&, record)`, as an array, without building a tree first.
template <class T, class W>
Result<JsonTextAnswer> answer_list_text(Result<std::vector<T>> outcome, W&& write) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  JsonText w;
  w.begin_array();
  for (const T& record : *outcome) write(w, record);
  w.end_array();
  return JsonTextAnswer{w.take()};
}

// A record that a write stored and then read back.
//
// Stored but read-back failed: once the write is stored, the command answers
// success. It answers the record as read back; should reading it back fail
// (the database fails, or the row is gone), it answers the record as it was
// written, and the failure goes to the log as a warning. The write is kept
// either way. An error would tell the user that nothing was saved and invite
// a retry that stores the record a second time (a second student, a second
// run); every field the answer holds is known from the write itself.
template <class T, class W>
Result<Json> answer_stored(Result<Stored<T>> outcome, W&& to_json) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  const Result<std::optional<T>>& read_back = outcome->read_back;
  if (read_back && *read_back) return to_json(**read_back);
  log::warn("corvilex_lib", "저장한 기록을 다시 읽지 못해 저장한 값으로 답합니다: " +
                                (read_back ? std::string("행이 없습니다") : read_back.error().message));
  return to_json(outcome->written);
}

// A count as a number.
inline Result<Json> answer_count(Result<std::int32_t> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return Json(*outcome);
}

// An operation without a result: null.
inline Result<Json> answer_done(Status outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return Json(nullptr);
}

// ---- Arguments ----
//
// An argument reader is a callable `Arg<T>(const Call&)`. `args` reads a
// command's arguments with them, in order (the first unreadable one is the
// refusal), and `body` binds the values into the command's body, which gets
// them after the platform: `body(Platform&, values...)`.

inline auto int_arg(std::string_view key) {
  return [key](const Call& call) { return call.arg_i32(key); };
}
inline auto text_arg(std::string_view key) {
  return [key](const Call& call) { return call.arg_text(key); };
}
// Absent or null is no value.
inline auto optional_text_arg(std::string_view key) {
  return [key](const Call& call) { return call.arg_optional_text(key); };
}
inline auto bool_arg(std::string_view key) {
  return [key](const Call& call) { return call.arg_bool(key); };
}
inline auto id_list_arg(std::string_view key) {
  return [key](const Call& call) { return call.arg_id_list(key); };
}
// A record (or a list of records) read by its value reader.
template <class F>
auto record_arg(std::string_view key, F reader) {
  return [key, reader](const Call& call) { return call.arg(key, reader); };
}
// schoolYear and grade, in that order.
inline Arg<Scope> scope_arg(const Call& call) { return read_scope(call); }

template <class R>
using ArgValue = typename std::invoke_result_t<const R&, const Call&>::value_type;

template <class... Readers>
class ArgList {
 public:
  explicit ArgList(Readers... readers) : readers_(std::move(readers)...) {}

  // The command: its arguments read by the readers, then `run(platform, values...)`
  // under the lock, answering Result<Json>.
  template <class Run>
  Prepare body(Run run) const {
    return bind<Body>(std::move(run));
  }

  // The same for a body that writes its answer as JSON text (Result<JsonTextAnswer>).
  template <class Run>
  TextPrepare text_body(Run run) const {
    return bind<TextBody>(std::move(run));
  }

 private:
  template <class B, class Run>
  std::function<Arg<B>(const Call&)> bind(Run run) const {
    using Answer = std::invoke_result_t<B, Platform&>;
    return [readers = readers_, run = std::move(run)](const Call& call) -> Arg<B> {
      std::optional<ArgError> refusal;
      auto read = [&](const auto& reader) {
        using T = ArgValue<std::decay_t<decltype(reader)>>;
        if (refusal) return std::optional<T>();
        auto value = reader(call);
        if (!value) {
          refusal = std::move(value.error());
          return std::optional<T>();
        }
        return std::optional<T>(std::move(*value));
      };
      // Braced initialisation reads the arguments left to right.
      auto values = std::apply(
          [&](const auto&... r) { return std::tuple<std::optional<ArgValue<Readers>>...>{read(r)...}; }, readers);
      if (refusal) return std::unexpected(std::move(*refusal));
      return std::apply(
          [&](auto&... v) {
            return B([run, ... bound = std::move(*v)](Platform& p) -> Answer { return run(p, bound...); });
          },
          values);
    };
  }

  std::tuple<Readers...> readers_;
};

template <class... Readers>
ArgList<Readers...> args(Readers... readers) {
  return ArgList<Readers...>(std::move(readers)...);
}

// ---- Common commands ----

// A command whose one argument is the record's id: `run(platform, id)`.
template <class Run>
Prepare by_id(Run run) {
  return args(int_arg("id")).body(std::move(run));
}

// A command that lists the records of one school year and grade through the
// reader `list(conn, schoolYear, grade)`, written as JSON text by
// `write(JsonText&, record)`.
template <class List, class W>
TextPrepare list_text_in_scope(List list, W write) {
  return args(&scope_arg).text_body([list, write](Platform& p, const Scope& scope) {
    return answer_list_text(list(p.conn, scope.school_year, scope.grade), write);
  });
}

// A command without arguments whose body writes its answer as JSON text.
inline TextPrepare text_without_args(TextBody body) {
  return [body = std::move(body)](const Call&) -> Arg<TextBody> { return body; };
}

}  // namespace corvilex::host::dispatch
