/*
 * Checks locatePlugin against real files in a temporary tree and pluginFolders against a made-up
 * set of environment variables. The tree is built by SetUpTestSuite, and both suites that use it,
 * the parameterised one and the plain one, search the same three folders in the order A, B, C. The
 * files hold plain text, so these tests are about finding names, not loading libraries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tools/plughost/plugin_search.h"

namespace {

namespace fs = std::filesystem;

// Folders A, B and C with plug-in files (and one folder) at several depths.
class PluginFolders : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = fs::path(testing::TempDir()) / "plughost_search";
    // Each suite built on this fixture runs this set-up, and an earlier run may have left files
    // too, so the tree starts from nothing.
    fs::remove_all(root);
    const std::string so = pluginSuffix();
    for (const std::string& file :
         std::vector<std::string>{"B/deep/down/p" + so, "B/one/p" + so, "B/two/p" + so, "C/p" + so,
                                  "C/q" + so, "C/r" + so + "/inside", "C/bare"}) {
      // For "C/r" plus the suffix plus "/inside" this makes a folder that bears a plug-in's file
      // name, which the search must pass over.
      fs::create_directories((root / file).parent_path());
      std::ofstream(root / file) << "not a library";
    }
    fs::create_directories(root / "A");
  }

  static std::string in(const std::string& path) { return (root / path).string(); }
  static std::vector<std::string> folders() { return {in("A"), in("B"), in("C")}; }

  static fs::path root;
};

fs::path PluginFolders::root;

struct SearchCase {
  const char* what;
  std::string text;
  std::string found;  // under the root; empty when nothing is
};

class Searches : public PluginFolders, public testing::WithParamInterface<SearchCase> {};

TEST_P(Searches, FindTheFileHostsWouldFind) {
  std::string error;
  const std::optional<std::string> path = locatePlugin(GetParam().text, folders(), error);
  if (GetParam().found.empty()) {
    EXPECT_FALSE(path) << GetParam().what;
    return;
  }
  ASSERT_TRUE(path) << GetParam().what << ": " << error;
  // Compared as paths, so that a different way of writing the separators does not count as a
  // difference.
  EXPECT_EQ(fs::path(*path), fs::path(in(GetParam().found))) << GetParam().what;
}

// For "p", A is empty, B holds it once two folders down and twice one folder down, and C holds it
// at the top. B/one/p is expected: folder order outranks depth, so C/p loses, and the tie between
// one and two goes to one.
INSTANTIATE_TEST_SUITE_P(
    Plughost, Searches,
    testing::Values(
        SearchCase{"the first folder that holds it, its least deep file, the first of equals", "p",
                   std::string("B/one/p") + pluginSuffix()},
        SearchCase{"a name with the suffix", std::string("q") + pluginSuffix(),
                   std::string("C/q") + pluginSuffix()},
        SearchCase{"a name in other letters' case", "Q", std::string("C/q") + pluginSuffix()},
        SearchCase{"a file without the suffix", "bare", "C/bare"},
        SearchCase{"a folder is no plug-in", "r", ""},
        SearchCase{"nothing of that name", "s", ""}));

// The tree does hold files named p, yet a text with a slash or a backslash comes back unchanged.
TEST_F(PluginFolders, APathIsTakenAsItIsAndNeverSearchedFor) {
  std::string error;
  for (const std::string& text :
       std::vector<std::string>{"./p" + std::string(pluginSuffix()), "sub/p", "sub\\p"}) {
    EXPECT_EQ(locatePlugin(text, folders(), error), text);
  }
}

TEST_F(PluginFolders, NothingFoundSaysWhereItLooked) {
  std::string error;
  EXPECT_FALSE(locatePlugin("s", folders(), error));
  EXPECT_EQ(error, "s: no such file here, and no plug-in s" + std::string(pluginSuffix()) + " in " +
                       in("A") + ", " + in("B") + ", " + in("C") +
                       " or their subfolders (give the library's path, or add its folder to "
                       "VST_PATH)");
}

// The variable reads first, nothing, second, first: the empty entry must vanish, or folders[1]
// would not be "second", and the repeated one is kept once, at its first place.
TEST(PluginFolderList, StartsWithTheFoldersOfVstPathInTheirOrder) {
  const std::string s(1, pluginPathSeparator());
  const std::map<std::string, std::string> variables = {
      {"VST_PATH", "first" + s + s + "second" + s + "first"}, {"HOME", "home"}};
  const std::vector<std::string> folders = pluginFolders([&](const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  });
  // An assertion that ends the test, as the two lines below index the list.
  ASSERT_GE(folders.size(), 2U);
  EXPECT_EQ(folders[0], "first");
  EXPECT_EQ(folders[1], "second");
  EXPECT_EQ(std::count(folders.begin(), folders.end(), "first"), 1);
}

}  // namespace
