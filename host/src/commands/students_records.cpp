#include "commands/students_records.hpp"

#include <cmath>

#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// A field of a Student as its record value.
Json field_json(std::int32_t v) { return Json(v); }
Json field_json(bool v) { return Json(v); }
Json field_json(const std::string& v) { return Json(v); }
Json field_json(const std::optional<std::string>& v) { return optional_json(v); }
Json field_json(const std::optional<std::int32_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json field_json(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }
Json field_json(const IdList& ids) { return id_list_to_json(ids); }

// Reads one key of a StudentUpsert argument into its field, by the field's
// type (see RecordReader for what each refuses).
template <class T>
Read<void> take(Read<T> value, T& field) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = std::move(*value);
  return {};
}
Read<void> read_key(const RecordReader& r, std::string_view key, std::int32_t& field) {
  return take(r.i32(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, std::optional<std::int32_t>& field) {
  return take(r.opt_i32(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, bool& field) {
  return take(r.boolean(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, std::string& field) {
  return take(r.text(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, std::optional<std::string>& field) {
  return take(r.opt_text(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, std::optional<double>& field) {
  return take(r.opt_f64(key), field);
}
Read<void> read_key(const RecordReader& r, std::string_view key, IdList& field) {
  return take(r.id_list(key), field);
}

}  // namespace

Json id_list_to_json(const IdList& ids) {
  Json list = Json::array();
  for (std::int32_t id : ids) list.push_back(id);
  return list;
}

Json student_json(const Student& s) {
  // Built as one ordered list of members: the keys are known to be distinct,
  // so the per-key search of operator[] (linear in an ordered object) is not
  // needed; listing 1,000 students builds 36,000 members.
#define CORVILEX_MEMBER(type, field, key) {key, field_json(s.field)},
  Json::object_t o{CORVILEX_STUDENT_FIELDS(CORVILEX_MEMBER)};
#undef CORVILEX_MEMBER
  return Json(std::move(o));
}

Json group_json(const BanGroup& g) {
  Json o = Json::object();
  o["id"] = g.id;
  o["schoolYear"] = g.school_year;
  o["grade"] = g.grade;
  o["groupCode"] = g.group_code;
  o["description"] = optional_json(g.description);
  o["memberIds"] = id_list_to_json(g.member_ids);
  o["updatedAt"] = g.updated_at;
  return o;
}

Read<StudentUpsert> read_student_upsert(const Json& value) {
  auto r = RecordReader::open(value, kStudentUpsertKeys, "struct StudentUpsert");
  if (!r) return std::unexpected(r.error());
  StudentUpsert s;
  // Each key in record order; the first failure is the answer.
#define CORVILEX_TAKE(type, field, key) \
  if (auto done = read_key(*r, key, s.field); !done) return std::unexpected(std::move(done.error()));
  CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_TAKE)
#undef CORVILEX_TAKE
  return s;
}

Read<std::vector<StudentUpsert>> read_student_upserts(const Json& value) {
  return read_list(value, &read_student_upsert);
}

Read<BanGroupUpsert> read_group_upsert(const Json& value) {
  auto r = RecordReader::open(value, kGroupUpsertKeys, "struct BanGroupUpsert");
  if (!r) return std::unexpected(r.error());
  auto code = r->text("groupCode");
  if (!code) return std::unexpected(code.error());
  auto description = r->opt_text("description");
  if (!description) return std::unexpected(description.error());
  auto members = r->id_list("memberIds");
  if (!members) return std::unexpected(members.error());
  return BanGroupUpsert{std::move(*code), std::move(*description), std::move(*members)};
}

}  // namespace corvilex::host::commands
