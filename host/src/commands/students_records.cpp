/*
 * Turns student and group records into JSON and reads roster arguments back into typed structs.
 * Output has two routes, a Json tree and direct JSON text, which have to agree key for key; both
 * expand the same student field list, while the group keys are written out by hand in each. Input
 * runs through RecordReader, and the larger readers are built from the smaller: an upload plan
 * reads its lists element by element, and those elements reuse the student and group readers.
 */
#include "commands/students_records.hpp"

#include <cmath>

#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

// A field of a Student as its record value.
Json field_json(std::int32_t v) { return Json(v); }
// Without this overload a bool would be promoted to std::int32_t and reach the page as 1 or 0
// instead of true or false.
Json field_json(bool v) { return Json(v); }
Json field_json(const std::string& v) { return Json(v); }
Json field_json(const std::optional<std::string>& v) { return optional_json(v); }
Json field_json(const std::optional<std::int32_t>& v) { return v ? Json(*v) : Json(nullptr); }
// JSON has no notation for NaN or infinity, so such a score becomes null, just like an absent one.
Json field_json(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }
Json field_json(const IdList& ids) { return id_list_to_json(ids); }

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
  // A new field type in the list needs a field_json overload above and a write_field overload
  // below. Nothing here checks for a key listed twice; it would give two members.
  Json::object_t o{CORVILEX_STUDENT_FIELDS(CORVILEX_MEMBER)};
#undef CORVILEX_MEMBER
  return Json(std::move(o));
}

namespace {

void write_field(JsonText& w, std::int32_t v) { w.value(v); }
void write_field(JsonText& w, bool v) { w.value(v); }
void write_field(JsonText& w, const std::string& v) { w.value(v); }
void write_field(JsonText& w, const std::optional<std::string>& v) { w.value(v); }
void write_field(JsonText& w, const std::optional<std::int32_t>& v) { w.value(v); }
void write_field(JsonText& w, const std::optional<double>& v) { w.value(v); }
// An empty list still yields [], not null, as in id_list_to_json.
void write_field(JsonText& w, const IdList& ids) {
  w.begin_array();
  for (std::int32_t id : ids) w.value(id);
  w.end_array();
}

}  // namespace

void write_student(JsonText& w, const Student& s) {
  w.begin_object();
// Expands to a key and its value for each field, in list order, so reordering the list changes
// both output forms at once.
#define CORVILEX_WRITE(type, member, name) \
  w.key(name);                               \
  write_field(w, s.member);
  CORVILEX_STUDENT_FIELDS(CORVILEX_WRITE)
#undef CORVILEX_WRITE
  w.end_object();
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

// The keys and their order repeat group_json by hand; a field added to one must be added to the
// other at the same place.
void write_group(JsonText& w, const BanGroup& g) {
  w.begin_object();
  w.key("id").value(g.id).key("schoolYear").value(g.school_year).key("grade").value(g.grade);
  w.key("groupCode").value(g.group_code).key("description").value(g.description);
  w.key("memberIds");
  write_field(w, g.member_ids);
  w.key("updatedAt").value(g.updated_at);
  w.end_object();
}

Read<StudentUpsert> read_student_upsert(const Json& value) {
  RecordReader r(value, kStudentUpsertKeys, "struct StudentUpsert");
  StudentUpsert s;
  // Each key in record order; the first failure is the answer.
#define CORVILEX_READ(type, member, key) r.field(key, s.member);
  CORVILEX_STUDENT_UPSERT_FIELDS(CORVILEX_READ)
#undef CORVILEX_READ
  return r.result(std::move(s));
}

Read<std::vector<StudentUpsert>> read_student_upserts(const Json& value) {
  return read_list(value, &read_student_upsert);
}

Read<BanGroupUpsert> read_group_upsert(const Json& value) {
  RecordReader r(value, kGroupUpsertKeys, "struct BanGroupUpsert");
  BanGroupUpsert group;
  r.field("groupCode", group.group_code);
  r.field("description", group.description);
  r.field("memberIds", group.member_ids);
  return r.result(std::move(group));
}

namespace {

// Each array gives the record's keys in the order of its array form: [7, {...}] read with
// kUpdateKeys is id 7 and then the student. An array of another length is refused.
constexpr std::array<std::string_view, 2> kUpdateKeys{"id", "student"};
constexpr std::array<std::string_view, 2> kAdditionKeys{"ref", "student"};
constexpr std::array<std::string_view, 2> kGroupUpdateKeys{"id", "group"};
constexpr std::array<std::string_view, 2> kEntryKeys{"key", "value"};
constexpr std::array<std::string_view, 7> kPlanKeys{"updates",      "deletions",      "additions", "groupDeletions",
                                                    "groupUpdates", "groupCreations", "entries"};

Read<UploadUpdate> read_upload_update(const Json& value) {
  RecordReader r(value, kUpdateKeys, "struct UploadUpdate");
  UploadUpdate u;
  r.field("id", u.id);
  r.field("student", u.student, &read_student_upsert);
  return r.result(std::move(u));
}

Read<UploadAddition> read_upload_addition(const Json& value) {
  RecordReader r(value, kAdditionKeys, "struct UploadAddition");
  UploadAddition a;
  r.field("ref", a.ref);
  r.field("student", a.student, &read_student_upsert);
  return r.result(std::move(a));
}

Read<UploadGroupUpdate> read_upload_group_update(const Json& value) {
  RecordReader r(value, kGroupUpdateKeys, "struct UploadGroupUpdate");
  UploadGroupUpdate g;
  r.field("id", g.id);
  r.field("group", g.group, &read_group_upsert);
  return r.result(std::move(g));
}

Read<KvEntry> read_entry(const Json& value) {
  RecordReader r(value, kEntryKeys, "struct KvEntry");
  KvEntry e;
  r.field("key", e.key);
  r.field("value", e.value);
  return r.result(std::move(e));
}

// Wraps an element reader into a reader of one Json value, the form r.field takes for a nested
// value.
template <auto Reader>
auto list_of(const Json& value) {
  return read_list(value, Reader);
}

}  // namespace

// Checks shape and types only; whether an id exists or a ref is used twice is not looked at here.
// One bad element in any list refuses the whole plan, so the upload never starts with part of it.
Read<UploadPlan> read_upload_plan(const Json& value) {
  RecordReader r(value, kPlanKeys, "struct UploadPlan");
  UploadPlan plan;
  r.field("updates", plan.updates, &list_of<&read_upload_update>);
  r.field("deletions", plan.deletions);
  r.field("additions", plan.additions, &list_of<&read_upload_addition>);
  r.field("groupDeletions", plan.group_deletions);
  r.field("groupUpdates", plan.group_updates, &list_of<&read_upload_group_update>);
  r.field("groupCreations", plan.group_creations, &list_of<&read_group_upsert>);
  r.field("entries", plan.entries, &list_of<&read_entry>);
  return r.result(std::move(plan));
}

}  // namespace corvilex::host::commands
