#include "commands/students_records.hpp"

#include <cmath>

#include "dispatch/records.hpp"

namespace corvilex::host::commands {

using namespace dispatch;

namespace {

template <class T>
Json optional_value(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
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
  Json::object_t o{
      {"id", s.id},
      {"schoolYear", s.school_year},
      {"grade", s.grade},
      {"prevClassNo", optional_value(s.prev_class_no)},
      {"prevClassOrder", optional_value(s.prev_class_order)},
      {"name", s.name},
      {"gender", s.gender},
      {"scoreTotal", s.score_total && std::isfinite(*s.score_total) ? Json(*s.score_total) : Json(nullptr)},
      {"birthDate", optional_json(s.birth_date)},
      {"address", optional_json(s.address)},
      {"phone", optional_json(s.phone)},
      {"prevSchool", optional_json(s.prev_school)},
      {"engName", optional_json(s.eng_name)},
      {"engLevel", optional_json(s.eng_level)},
      {"vietLevel", optional_json(s.viet_level)},
      {"studentNo", optional_json(s.student_no)},
      {"prevClassName", optional_json(s.prev_class_name)},
      {"twinIds", id_list_to_json(s.twin_ids)},
      {"sameBanIds", id_list_to_json(s.same_ban_ids)},
      {"diffBanIds", id_list_to_json(s.diff_ban_ids)},
      {"guideScore", s.guide_score},
      {"guideNote", optional_json(s.guide_note)},
      {"studyScore", s.study_score},
      {"studyNote", optional_json(s.study_note)},
      {"specialEdu", s.special_edu},
      {"specialNote", optional_json(s.special_note)},
      {"transferType", optional_json(s.transfer_type)},
      {"multiCulture", s.multi_culture},
      {"otherFlag", s.other_flag},
      {"welfare", s.welfare},
      {"teacherChild", s.teacher_child},
      {"notes", optional_json(s.notes)},
      {"confirmed", s.confirmed},
      {"excluded", s.excluded},
      {"createdAt", s.created_at},
      {"updatedAt", s.updated_at},
  };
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
  std::string reason;
  // Reads one key into its field; the first failure is kept and ends the read.
  auto take = [&reason](auto&& read, auto& field) {
    if (!reason.empty()) return;
    auto v = read;
    if (!v) {
      reason = v.error();
      return;
    }
    field = std::move(*v);
  };
  take(r->opt_i32("prevClassNo"), s.prev_class_no);
  take(r->opt_i32("prevClassOrder"), s.prev_class_order);
  take(r->text("name"), s.name);
  take(r->text("gender"), s.gender);
  take(r->opt_f64("scoreTotal"), s.score_total);
  take(r->opt_text("birthDate"), s.birth_date);
  take(r->opt_text("address"), s.address);
  take(r->opt_text("phone"), s.phone);
  take(r->opt_text("prevSchool"), s.prev_school);
  take(r->opt_text("engName"), s.eng_name);
  take(r->opt_text("engLevel"), s.eng_level);
  take(r->opt_text("vietLevel"), s.viet_level);
  take(r->opt_text("studentNo"), s.student_no);
  take(r->opt_text("prevClassName"), s.prev_class_name);
  take(r->id_list("twinIds"), s.twin_ids);
  take(r->id_list("sameBanIds"), s.same_ban_ids);
  take(r->id_list("diffBanIds"), s.diff_ban_ids);
  take(r->i32("guideScore"), s.guide_score);
  take(r->opt_text("guideNote"), s.guide_note);
  take(r->i32("studyScore"), s.study_score);
  take(r->opt_text("studyNote"), s.study_note);
  take(r->boolean("specialEdu"), s.special_edu);
  take(r->opt_text("specialNote"), s.special_note);
  take(r->opt_text("transferType"), s.transfer_type);
  take(r->boolean("multiCulture"), s.multi_culture);
  take(r->boolean("otherFlag"), s.other_flag);
  take(r->boolean("welfare"), s.welfare);
  take(r->boolean("teacherChild"), s.teacher_child);
  take(r->opt_text("notes"), s.notes);
  take(r->boolean("confirmed"), s.confirmed);
  take(r->boolean("excluded"), s.excluded);
  if (!reason.empty()) return std::unexpected(std::move(reason));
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
