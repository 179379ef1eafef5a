/*
 * Checks the table of UI files built into the program and the application context that is built
 * from it. Lookup by path yields a table entry, decompression turns that entry into bytes, and
 * those bytes are then compared with the recorded size, the expected HTML or the published script
 * hashes. The last test ties the table to the content security policy, which has to list the same
 * hashes in the same order. The tests only read the table, so they can run in any order.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <regex>
#include <string>

#include "shell/app_context.hpp"
#include "shell/embedded_files.hpp"

using namespace corvilex::host;

namespace {

// Builds a CSP source expression independently of the host code: SHA-256 over the raw bytes, then
// padded base64, wrapped in the single quotes that CSP syntax requires.
std::string csp_hash(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  // A 32-byte digest encodes to 44 characters, and EVP_EncodeBlock adds a terminating NUL, so 45
  // of the 64 bytes are used. The returned length leaves out the NUL.
  unsigned char b64[64];
  const int n = EVP_EncodeBlock(b64, digest, static_cast<int>(len));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

}  // namespace

// The table is the real one generated from the built UI.
TEST(EmbeddedFiles, RootAndIndexGiveTheEntryDocument) {
  const EmbeddedFile* root = find_embedded("/");
  const EmbeddedFile* index = find_embedded("/index.html");
  ASSERT_NE(index, nullptr);
  // Compares addresses, so both paths must lead to the same entry, not to two equal copies.
  EXPECT_EQ(root, index);
  const auto html = decompress(*index);
  ASSERT_TRUE(html);
  EXPECT_EQ(html->size(), index->size);
  EXPECT_NE(html->find("<html lang=\"ko\">"), std::string::npos);
  EXPECT_NE(html->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(html->find("<title>Corvilex</title>"), std::string::npos);
}

TEST(EmbeddedFiles, EntryDocumentHasOneModuleScriptOneStyleSheetAndNothingInline) {
  const auto html = decompress(*find_embedded("/index.html"));
  ASSERT_TRUE(html);
  // Matches opening tags only, with or without attributes. A count of one plus a match for
  // module_script means the single script is the external module.
  const std::regex script(R"(<script\b[^>]*>)");
  const std::regex module_script(R"(<script type="module" crossorigin src="/assets/[^"]+\.js"></script>)");
  const std::regex sheet(R"(<link rel="stylesheet" crossorigin href="/assets/[^"]+\.css">)");
  EXPECT_EQ(std::distance(std::sregex_iterator(html->begin(), html->end(), script), std::sregex_iterator()), 1);
  EXPECT_TRUE(std::regex_search(*html, module_script)) << *html;
  EXPECT_TRUE(std::regex_search(*html, sheet)) << *html;
  EXPECT_EQ(html->find("<style"), std::string::npos);
}

TEST(EmbeddedFiles, UnknownPathsAreNotFound) {
  // Lookup is an exact, case-sensitive match: a missing leading slash, an added trailing slash or
  // an unresolved dot segment each makes the path unknown.
  for (const char* path : {"/nope.html", "/index.htm", "/INDEX.HTML", "index.html", "/assets/", "/index.html/",
                           "/../index.html", "/assets/../index.html"}) {
    EXPECT_EQ(find_embedded(path), nullptr) << path;
  }
}

TEST(EmbeddedFiles, EveryFileDecompressesToItsSize) {
  ASSERT_FALSE(embedded_files().empty());
  for (const EmbeddedFile& f : embedded_files()) {
    SCOPED_TRACE(std::string(f.path));
    // Also catches duplicate paths, since a lookup can return the address of only one of them.
    EXPECT_EQ(find_embedded(f.path), &f);
    const auto bytes = decompress(f);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), f.size);
  }
}

TEST(EmbeddedFiles, DamagedStreamGivesNothing) {
  const EmbeddedFile& real = *find_embedded("/index.html");
  // Keeps the real stored length and expected size, so only the content is wrong. The string must
  // outlive the entry, which is given a pointer into it.
  const std::string garbage(real.stored_size, '\x7f');
  const EmbeddedFile damaged{real.path, reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(),
                             real.size};
  EXPECT_FALSE(decompress(damaged));
}

TEST(EmbeddedFiles, ScriptHashesCoverEveryScriptsDecompressedBytes) {
  std::vector<std::string> expected;
  for (const EmbeddedFile& f : embedded_files()) {
    if (f.path.ends_with(".js")) expected.push_back(csp_hash(*decompress(f)));
  }
  ASSERT_FALSE(expected.empty());
  std::vector<std::string> actual(embedded_script_hashes().begin(), embedded_script_hashes().end());
  // Vector equality is order-sensitive, so the hashes must follow the order of the .js entries in
  // the table.
  EXPECT_EQ(actual, expected);
  // 53 is 8 characters for the opening quote and "sha256-", 44 of base64 and 1 closing quote.
  for (const auto& h : actual) EXPECT_EQ(h.size(), 53u) << h;
}

TEST(EmbeddedFiles, MediaTypesFollowTheExtension) {
  // The extension is matched without regard to case (.SVG), and a dot in a folder name does not
  // count, so /dir.js/file gets the fallback type.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-AB12.js", "text/javascript; charset=utf-8"},
      {"/assets/index-AB12.css", "text/css; charset=utf-8"},
      {"/assets/PretendardVariable-X.woff2", "font/woff2"},
      {"/assets/logo.SVG", "image/svg+xml"},
      {"/assets/a.png", "image/png"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/assets/x.unknown", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

TEST(AppContext, PolicyHasFiveDirectivesInOrderWithTheScriptHashes) {
  const AppContext ctx = app_context();
  const std::string& csp = ctx.content_security_policy;
  std::string script_src = "script-src 'self'";
  for (const auto h : embedded_script_hashes()) script_src += " " + std::string(h);
  // Compares the whole string, so directive order, spacing and the absence of a trailing semicolon
  // all matter.
  EXPECT_EQ(csp, "default-src 'self'; connect-src 'none'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
                     script_src);
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.title, "Corvilex — 학급편성");
  EXPECT_EQ(ctx.identifier, "kr.quillstone.corvilex");
  EXPECT_EQ(ctx.files.size(), embedded_files().size());
}
