/*
 * Checks the path helpers against case tables in both posix and windows styles. Windows style
 * accepts either slash, writes backslashes and keeps drive and UNC share roots. Posix style treats
 * a backslash as an ordinary character.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace shell::detail::paths;

// An input path and the expected result.
struct Case {
  const char* in;
  const char* out;
};

TEST(Paths, NormalizePosix) {
  // Empty becomes ".". ".." cannot climb above "/", but a relative path keeps its leading ".."
  // parts, and a trailing slash is kept.
  for (const Case& c : std::vector<Case>{{"", "."},
                                         {".", "."},
                                         {"/", "/"},
                                         {"//a//b/", "/a/b/"},
                                         {"a/./b/../c", "a/c"},
                                         {"../a/..", ".."},
                                         {"a/../..", ".."},
                                         {"/../a", "/a"},
                                         {"a/..", "."},
                                         {"./", "./"},
                                         {"a\\b", "a\\b"}}) {
    EXPECT_EQ(normalize(c.in, Style::posix), c.out) << c.in;
  }
}

TEST(Paths, NormalizeWindows) {
  // A drive-relative path such as "C:a\..\.." keeps its drive and the leftover "..". A UNC server
  // and share form a root that ".." cannot pop.
  for (const Case& c : std::vector<Case>{{"", "."},
                                         {"C:\\", "C:\\"},
                                         {"C:/a/b/../c", "C:\\a\\c"},
                                         {"C:\\..\\a", "C:\\a"},
                                         {"C:a\\..\\..", "C:.."},
                                         {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
                                         {"/a//b\\", "\\a\\b\\"},
                                         {"a/b", "a\\b"}}) {
    EXPECT_EQ(normalize(c.in, Style::windows), c.out) << c.in;
  }
}

TEST(Paths, JoinAndResolve) {
  // The empty part is skipped, "../b" cancels "a", and join keeps the trailing separator of "c/".
  const std::vector<std::string> parts{"a", "", "../b", "c/"};
  EXPECT_EQ(join(parts, Style::posix), "b/c/");
  EXPECT_EQ(join(std::vector<std::string>{}, Style::posix), ".");
  EXPECT_EQ(join(parts, Style::windows), "b\\c\\");

  // Unlike join, resolve drops the trailing separator, so the result is "/home/u/b/c" rather than
  // "/home/u/b/c/".
  EXPECT_EQ(resolve(parts, "/home/u", Style::posix), "/home/u/b/c");
  // An absolute part restarts the result, discarding earlier parts and the working directory.
  EXPECT_EQ(resolve(std::vector<std::string>{"x", "/etc", "y"}, "/home/u", Style::posix), "/etc/y");
  EXPECT_EQ(resolve(std::vector<std::string>{}, "/home/u", Style::posix), "/home/u");
  EXPECT_EQ(resolve(std::vector<std::string>{"/"}, "/home/u", Style::posix), "/");
  EXPECT_EQ(resolve(parts, "C:\\Users\\u", Style::windows), "C:\\Users\\u\\b\\c");
  // A rooted path without a drive takes the drive of the working directory, here D:.
  EXPECT_EQ(resolve(std::vector<std::string>{"\\tmp", "x"}, "D:\\w", Style::windows), "D:\\tmp\\x");
  EXPECT_EQ(resolve(std::vector<std::string>{"C:x"}, "C:\\w", Style::windows), "C:\\w\\x");
  EXPECT_EQ(resolve(std::vector<std::string>{"E:x"}, "C:\\w", Style::windows), "E:\\x");
}

TEST(Paths, Parts) {
  struct PartCase {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
    bool absolute;
  };
  // A trailing slash is ignored by dirname and basename. A name that only starts with a dot has no
  // extension, a final dot gives ".", and ".." has no extension.
  for (const PartCase& c : std::vector<PartCase>{
           {"/a/b/c.txt", "/a/b", "c.txt", ".txt", true},
           {"/a/b/", "/a", "b", "", true},
           {"a", ".", "a", "", false},
           {"/", "/", "", "", true},
           {"", ".", "", "", false},
           {".bashrc", ".", ".bashrc", "", false},
           {"a/.b.tar.gz", "a", ".b.tar.gz", ".gz", false},
           {"a/b.", "a", "b.", ".", false},
           {"..", ".", "..", "", false},
       }) {
    EXPECT_EQ(dirname(c.path, Style::posix), c.dir) << c.path;
    EXPECT_EQ(basename(c.path, std::nullopt, Style::posix), c.base) << c.path;
    EXPECT_EQ(extname(c.path, Style::posix), c.ext) << c.path;
    EXPECT_EQ(is_absolute(c.path, Style::posix), c.absolute) << c.path;
  }
  // A file at the drive root keeps the separator in dirname, "C:\". A UNC dirname keeps the share
  // with its trailing backslash.
  for (const PartCase& c : std::vector<PartCase>{
           {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt", true},
           {"C:\\a", "C:\\", "a", "", true},
           {"C:\\", "C:\\", "", "", true},
           {"C:a", "C:", "a", "", false},
           {"\\\\srv\\share\\f.log", "\\\\srv\\share\\", "f.log", ".log", true},
           {"/x/y", "/x", "y", "", true},
           {"a\\b", "a", "b", "", false},
       }) {
    EXPECT_EQ(dirname(c.path, Style::windows), c.dir) << c.path;
    EXPECT_EQ(basename(c.path, std::nullopt, Style::windows), c.base) << c.path;
    EXPECT_EQ(extname(c.path, Style::windows), c.ext) << c.path;
    EXPECT_EQ(is_absolute(c.path, Style::windows), c.absolute) << c.path;
  }
  // The suffix is stripped only when the name ends with it. It is kept when the suffix is the
  // whole name, as with ".txt".
  EXPECT_EQ(basename("/a/b.txt", ".txt", Style::posix), "b");
  EXPECT_EQ(basename("/a/.txt", ".txt", Style::posix), ".txt");
  EXPECT_EQ(basename("/a/b.txt", "x", Style::posix), "b.txt");
}

}  // namespace
