// The shell's facility table, and the page's whole-file facilities called
// through it on real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "shell/facilities.hpp"
#include "shell/file_scope.hpp"
#include "shell/whole_file.hpp"

namespace fs = std::filesystem;
using namespace corvilex::host;
using nlohmann::json;

namespace {

// Calls a facility that answers at once; the answer, or nothing when none came.
std::optional<FacilityReply> call(const FacilityTable& table, std::string_view name, const json& args) {
  std::optional<FacilityReply> answer;
  int answers = 0;
  // The lambda captures this function's locals by reference, so the helper suits facilities that
  // respond before `invoke` returns. One that kept the callback and used it afterwards would write
  // through dangling references.
  table.invoke(name, args, [&](FacilityReply reply) {
    ++answers;
    answer = std::move(reply);
  });
  // Zero answers is a legal outcome, which the "later" facility below relies on, so the bound is
  // at most one. A second reply would overwrite the first, and this count is what exposes it.
  EXPECT_LE(answers, 1) << name;
  return answer;
}

json refusal_text(const std::string& reason) { return json(reason); }

TEST(FacilityTable, AnswersByNameRefusesUnknownNamesAndSurvivesAFailingFacility) {
  FacilityTable table;
  table.add("echo", [](const json& args, Respond respond) { respond(facility_value(args.dump())); });
  table.add("later", [](const json&, Respond) {});  // answers when a dialog closes, say
  // Called with an empty object, `at("missing")` throws, so the handler ends without responding.
  // The table itself has to turn the exception into a refusal.
  table.add("throws", [](const json& args, Respond) { (void)args.at("missing").get<bool>(); });
  // The first registration of a name wins: the echo call below still gets its own arguments back,
  // not "second", and the repeated name is reported by `duplicates()`.
  table.add("echo", [](const json&, Respond respond) { respond(facility_value("\"second\"")); });

  EXPECT_EQ(table.duplicates(), std::vector<std::string>{"echo"});
  EXPECT_EQ(table.names(), (std::vector<std::string>{"echo", "later", "throws"}));
  EXPECT_TRUE(table.contains("later"));
  EXPECT_FALSE(table.contains("Echo"));

  auto echoed = call(table, "echo", json{{"a", 1}});
  ASSERT_TRUE(echoed);
  EXPECT_TRUE(echoed->ok);
  EXPECT_EQ(echoed->json, R"({"a":1})");

  EXPECT_FALSE(call(table, "later", json::object()));

  auto unknown = call(table, "Echo", json::object());
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->ok);
  EXPECT_EQ(json::parse(unknown->json), refusal_text("unknown shell facility: Echo"));

  auto failed = call(table, "throws", json::object());
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  // The rest of the text comes from the JSON library's exception, so the fixed prefix alone is
  // compared.
  EXPECT_TRUE(json::parse(failed->json).get<std::string>().starts_with("shell facility failed: "));
}

TEST(FacilityTable, RefusalsAreJsonStringsEvenForBytesThatAreNotText) {
  // The byte 0xFF cannot occur in UTF-8, and the JSON library's default serializer throws on it.
  // The refusal has to replace it with U+FFFD so that the reply still parses.
  const FacilityReply refused = facility_refusal("파일을 열 수 없습니다: /tmp/\xFF.xlsx");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(json::parse(refused.json), json("파일을 열 수 없습니다: /tmp/\uFFFD.xlsx"));
}

// Gives each test a fresh directory tree in which `Documents` is the allowed root, `data` is the
// shell's data folder and `Elsewhere` lies outside both. `table_` is declared after `scope_`, so
// it is destroyed first and its handlers do not outlive the scope they were registered with.
class WholeFileFacilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Clearing the path first
    // removes what an aborted run with the same id may have left.
    root_ = fs::temp_directory_path() / ("corvilex-file-facilities-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "Documents");
    fs::create_directories(root_ / "Elsewhere");
    // The explicit length keeps the embedded zero byte; without it the string would end after four
    // bytes. The temporary stream closes at the end of the statement, so the file is complete
    // before a test reads it.
    std::ofstream(root_ / "Documents" / "roster.xlsx", std::ios::binary) << std::string("PK\x03\x04\0\xFF", 6);
    std::ofstream(root_ / "Elsewhere" / "other.xlsx") << "x";
    scope_.emplace(std::vector<fs::path>{root_ / "Documents"}, root_ / "data");
    register_whole_file_facilities(table_, *scope_, root_ / "data");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string doc(const char* name) const { return (root_ / "Documents" / name).string(); }

  fs::path root_;
  std::optional<FileScope> scope_;
  FacilityTable table_;
};

TEST_F(WholeFileFacilities, ReadAndWriteWholeFilesAsBase64WithinTheScope) {
  auto read = call(table_, "read_file", json{{"path", doc("roster.xlsx")}});
  ASSERT_TRUE(read && read->ok) << (read ? read->json : "no answer");
  // The six bytes encode as two groups of three: 50 4B 03 gives "UEsD" and 04 00 FF gives "BAD/",
  // so no padding appears.
  EXPECT_EQ(json::parse(read->json), json("UEsDBAD/"));

  auto written = call(table_, "write_file", json{{"path", doc("notices.xlsx")}, {"base64", "UEsDBAD/"}});
  ASSERT_TRUE(written && written->ok) << (written ? written->json : "no answer");
  EXPECT_EQ(written->json, "null");
  std::ifstream in(doc("notices.xlsx"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("PK\x03\x04\0\xFF", 6));

  // Writing over an existing file replaces its content: `notices.xlsx` held six bytes and must end
  // with none, not keep the old tail.
  auto emptied = call(table_, "write_file", json{{"path", doc("notices.xlsx")}, {"base64", ""}});
  ASSERT_TRUE(emptied && emptied->ok);
  EXPECT_EQ(fs::file_size(doc("notices.xlsx")), 0u);
}

TEST_F(WholeFileFacilities, AReadOverTheCallersLimitIsRefusedFromTheFileSize) {
  // The limit is inclusive: a six-byte file passes at 6 and is refused at 5. That refusal is an
  // object carrying the size and the limit, where the other refusals here are plain strings.
  auto exact = call(table_, "read_file", json{{"path", doc("roster.xlsx")}, {"maxBytes", 6}});
  ASSERT_TRUE(exact && exact->ok) << (exact ? exact->json : "no answer");
  EXPECT_EQ(json::parse(exact->json), json("UEsDBAD/"));

  auto over = call(table_, "read_file", json{{"path", doc("roster.xlsx")}, {"maxBytes", 5}});
  ASSERT_TRUE(over);
  EXPECT_FALSE(over->ok);
  EXPECT_EQ(json::parse(over->json),
            (json{{"tooLarge", 6}, {"maxBytes", 5}, {"message", "파일이 너무 큽니다: " + doc("roster.xlsx")}}));

  // A limit that is no whole number leaves the shell's own.
  for (const json& odd : {json(-1), json("5"), json(2.5)}) {
    auto read = call(table_, "read_file", json{{"path", doc("roster.xlsx")}, {"maxBytes", odd}});
    ASSERT_TRUE(read && read->ok) << odd.dump();
  }
}

TEST_F(WholeFileFacilities, RefuseWhatThePageMayNotTouchWithTheirTexts) {
  const std::string other = (root_ / "Elsewhere" / "other.xlsx").string();
  const std::string key = (root_ / "data" / "dbkey.bin").string();
  struct Case {
    const char* facility;
    json args;
    std::string refusal;
  };
  // A missing path gets the same refusal as a relative one, with nothing after the colon. The last
  // two cases name an allowed path, so what they test is the check of `base64`.
  const Case cases[] = {
      {"read_file", json::object(), "절대 경로가 아닙니다: "},
      {"read_file", json{{"path", "Documents/roster.xlsx"}}, "절대 경로가 아닙니다: Documents/roster.xlsx"},
      {"read_file", json{{"path", other}}, "허용되지 않은 경로입니다: " + other},
      {"write_file", json{{"path", key}, {"base64", ""}}, "허용되지 않은 경로입니다: " + key},
      {"write_file", json{{"path", doc("a.xlsx")}}, "write_file needs {path, base64}"},
      {"write_file", json{{"path", doc("a.xlsx")}, {"base64", 3}}, "write_file needs {path, base64}"},
  };
  for (const auto& c : cases) {
    auto answer = call(table_, c.facility, c.args);
    ASSERT_TRUE(answer) << c.refusal;
    EXPECT_FALSE(answer->ok) << c.refusal;
    EXPECT_EQ(json::parse(answer->json), json(c.refusal));
  }
  EXPECT_FALSE(fs::exists(doc("a.xlsx")));
  EXPECT_FALSE(fs::exists(key));
}

}  // namespace
