// Lists written straight as JSON text carry the same bytes as the JSON
// tree's dump of the same records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/students_records.hpp"
#include "dispatch/bodies.hpp"

namespace corvilex::test {
namespace {

using host::dispatch::Json;
using host::dispatch::JsonText;

Student student(std::int32_t id, std::string name) {
  Student s;
  s.id = id;
  s.school_year = 2027;
  s.grade = 3;
  s.name = std::move(name);
  s.gender = "F";
  s.created_at = "2027-02-01 09:00:00";
  s.updated_at = "2027-02-01 09:00:01";
  return s;
}

std::string tree_dump(const std::vector<Student>& list) {
  Json a = Json::array();
  for (const Student& s : list) a.push_back(host::commands::student_json(s));
  return a.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string text_of(const std::vector<Student>& list) {
  auto answer = host::dispatch::answer_list_text(Result<std::vector<Student>>(list), &host::commands::write_student);
  EXPECT_TRUE(answer);
  return answer ? answer->text : "";
}

TEST(JsonText, StudentListsWrittenStraightMatchTheTreeByteForByte) {
  std::vector<Student> list;
  // Every field empty or null.
  list.push_back(student(1, "가"));
  // Every field set: Korean, escapes, control bytes, lists, numbers.
  Student full = student(2, "김\"민\\준\"\n\t");
  full.prev_class_no = 3;
  full.prev_class_order = -7;
  full.score_total = 87.25;
  full.birth_date = "2015-03-01";
  full.address = "서울시 종로구 \x01\x1f\x7f 123-45\r\b\f";
  full.phone = "";
  full.prev_school = "한빛초등학교";
  full.eng_name = "Kim / Min-jun";
  full.eng_level = "A";
  full.viet_level = "B";
  full.student_no = "20231";
  full.prev_class_name = "2-1";
  full.twin_ids = {5};
  full.same_ban_ids = {1, 2147483647, -2147483647 - 1};
  full.diff_ban_ids = {};
  full.guide_score = 3;
  full.guide_note = "생활 지도 메모 😀 \u2028\u2029";
  full.study_score = -1;
  full.study_note = std::string("NUL\0inside", 10);
  full.special_edu = true;
  full.special_note = "특수";
  full.transfer_type = "IN";
  full.multi_culture = true;
  full.other_flag = true;
  full.welfare = true;
  full.teacher_child = true;
  full.notes = "비고";
  full.confirmed = true;
  full.excluded = true;
  list.push_back(full);
  // Numbers of every form, a score that is no number, and ill-formed UTF-8
  // (a cut sequence, an overlong form, a surrogate, a stray continuation byte).
  for (const double score : {0.1, 1e21, -0.0, 100.0, 1.0 / 3.0, 5e-324, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()}) {
    Student s = student(static_cast<std::int32_t>(list.size() + 1), "점수");
    s.score_total = score;
    list.push_back(s);
  }
  for (const char* bad : {"\xea\xb0", "\xc0\xaf", "\xed\xa0\x80", "ok\x80ok", "\xf4\x90\x80\x80", "\xf0\x9f\x98\x80"}) {
    list.push_back(student(static_cast<std::int32_t>(list.size() + 1), bad));
  }
  EXPECT_EQ(text_of(list), tree_dump(list));
  EXPECT_EQ(text_of({}), "[]");
  EXPECT_EQ(text_of({list[0]}), tree_dump({list[0]}));
}

TEST(JsonText, ContainersAndSeparators) {
  JsonText w;
  w.begin_object().key("a").begin_array().end_array().key("b").begin_object().end_object().key("c");
  w.begin_array().value(1).null().value(true).value("x").begin_array().value(2).end_array().end_array().end_object();
  EXPECT_EQ(w.take(), R"({"a":[],"b":{},"c":[1,null,true,"x",[2]]})");
}

}  // namespace
}  // namespace corvilex::test
