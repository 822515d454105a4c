#include "classroom/PageGate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Folder.h"

namespace vemo {
namespace {

class PageGateTest : public ::testing::Test {
 protected:
  PageGateTest() {
    std::filesystem::create_directories(pages_ / "part");
    write(pages_ / "classroom.html");
    write(pages_ / "part" / "script.js");
    write(pages_ / ".hidden");
    write(outside_);
    std::filesystem::create_symlink(outside_, pages_ / "link.html");
  }
  static void write(const std::filesystem::path& file) { std::ofstream(file) << "content"; }

  PageGate gate() {
    std::string error;
    return *PageGate::forFolder(pages_, error);
  }

  const Folder folder_;
  const std::filesystem::path pages_ = folder_.file("pages");
  const std::filesystem::path outside_ = folder_.file("secret");
};

TEST_F(PageGateTest, ServesWhatIsInTheFolder) {
  EXPECT_EQ(gate().start(), "vemo://classroom/classroom.html");
  EXPECT_EQ(gate().fileFor("vemo://classroom/classroom.html"), pages_ / "classroom.html");
  EXPECT_EQ(gate().fileFor("vemo://classroom/classroom.html?user=Ada#top"),
            pages_ / "classroom.html");
  EXPECT_EQ(gate().fileFor("vemo://classroom/part/script.js"), pages_ / "part" / "script.js");
}

TEST_F(PageGateTest, NothingElseIsServed) {
  for (const char* uri :
       {"vemo://classroom/../secret", "vemo://classroom/part/../../secret",
        "vemo://classroom/%2e%2e/secret", "vemo://classroom/..%2fsecret",
        "vemo://classroom/part%2f..%2f..%2fsecret", "vemo://classroom//etc/passwd",
        "vemo://classroom/link.html", "vemo://classroom/.hidden", "vemo://classroom/none.html",
        "vemo://classroom", "vemo://other/classroom.html", "vemo:classroom.html",
        "file:///etc/passwd", "https://classroom/classroom.html",
        "vemo://classroom:1/classroom.html", "vemo://classroom%00/classroom.html", ""}) {
    EXPECT_EQ(gate().fileFor(uri), std::nullopt) << uri;
  }
}

TEST_F(PageGateTest, OnlyItsOwnOriginIsAllowed) {
  const auto folder = gate();
  EXPECT_TRUE(folder.allows("vemo://classroom/anything"));
  for (const char* uri :
       {"vemo://classroom.example.org/", "vemo://classroom@example.org/", "https://classroom/",
        "about:blank", "data:text/html,x", "file:///", "javascript:alert(1)", "", "vemo://"}) {
    EXPECT_FALSE(folder.allows(uri)) << uri;
  }
  std::string error;
  const auto other = PageGate::forUrl("https://class.example.org:8443/room.html", error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->start(), "https://class.example.org:8443/room.html");
  EXPECT_TRUE(other->allows("https://class.example.org:8443/"));
  EXPECT_TRUE(other->allows("https://CLASS.example.org:8443/x"));
  for (const char* uri :
       {"https://class.example.org/", "http://class.example.org:8443/",
        "https://class.example.org:8443@elsewhere.org/", "https://example.org:8443/",
        "https://xclass.example.org:8443/", "vemo://classroom/classroom.html"}) {
    EXPECT_FALSE(other->allows(uri)) << uri;
  }
  EXPECT_EQ(other->fileFor("vemo://classroom/classroom.html"), std::nullopt);
}

TEST_F(PageGateTest, WhatOthersCouldChangeOnItsWayIsNoPage) {
  std::string error;
  for (const char* url : {"https://example.org/", "http://localhost:5173/", "http://127.0.0.1/",
                          "http://[::1]:80/"}) {
    EXPECT_TRUE(PageGate::forUrl(url, error)) << url;
  }
  for (const char* url : {"http://example.org/", "http://localhost.example.org/", "file:///etc/",
                          "nowhere", "http://127.0.0.1.example.org/", ""}) {
    EXPECT_FALSE(PageGate::forUrl(url, error)) << url;
    EXPECT_EQ(error, "--page-url: \"" + std::string(url) +
                         "\" is no https address, nor one of this machine.");
  }
}

TEST_F(PageGateTest, AFolderWithoutAPageIsNamed) {
  std::string error;
  EXPECT_FALSE(PageGate::forFolder(pages_ / "part", error));
  EXPECT_EQ(error, "There is no page in " + (pages_ / "part").string() + '.');
}

}  // namespace
}  // namespace vemo
