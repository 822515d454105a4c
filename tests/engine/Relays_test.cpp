#include "engine/Relays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Folder.h"
#include "engine/EngineOptions.h"

namespace vemo {
namespace {

Relays named(const std::vector<std::string>& relays) {
  EngineOptions options;
  options.relays = relays;
  return relaysOf(options);
}

/// As webrtcbin would take the relay that `text` names.
std::string taken(const std::string& text) {
  const auto relays = named({text});
  EXPECT_TRUE(relays.problems.empty()) << ::testing::PrintToString(relays.problems);
  return relays.usable.size() == 1 ? relays.usable[0].at("192.0.2.7") : "nothing";
}

std::string problemWith(const std::string& text) {
  const auto relays = named({text});
  EXPECT_TRUE(relays.usable.empty());
  return relays.problems.size() == 1 ? relays.problems[0] : "nothing";
}

TEST(RelaysTest, AreTakenWithTheirAddresses) {
  EXPECT_EQ(taken("stun://host:1"), "stun://192.0.2.7:1");
  EXPECT_EQ(taken("STUN://host"), "stun://192.0.2.7:3478");
  EXPECT_EQ(taken("turn://ada:secret@host"), "turn://ada:secret@192.0.2.7:3478");
  EXPECT_EQ(taken("turn://ada:secret@host:443?transport=tcp"),
            "turn://ada:secret@192.0.2.7:443?transport=tcp");
  EXPECT_EQ(named({"stun://host"}).usable.at(0).at("2001:db8::7"), "stun://[2001:db8::7]:3478");
  const auto six = named({"turn://ada:secret@[2001:db8::7]:1"});
  ASSERT_EQ(six.usable.size(), 1U);
  EXPECT_EQ(six.usable[0].host, "2001:db8::7");
  EXPECT_EQ(six.usable[0].name(), "[2001:db8::7]:1");
}

TEST(RelaysTest, AnySignCanStandInAPassword) {
  const auto relays = named({"turn://17%3Aada:%3A%2F%3F%23%5B%5D%40%25%20%C3%BC+=a@host"});
  ASSERT_EQ(relays.usable.size(), 1U);
  EXPECT_EQ(relays.usable[0].user, "17:ada");
  EXPECT_EQ(relays.usable[0].password, ":/?#[]@% \u00fc+=a");
  EXPECT_EQ(relays.usable[0].at("192.0.2.7"),
            "turn://17%3Aada:%3A%2F%3F%23%5B%5D%40%25%20%C3%BC%2B%3Da@192.0.2.7:3478");
}

TEST(RelaysTest, OfWrongOnesItIsSaidWhatIsWrong) {
  const std::string noRelay =
      "Relay 1: this is no address such as turn://user:password@host:3478 or stun://host:3478.";
  const std::string noTransport =
      "Relay 1: behind the ? there may be transport=udp or transport=tcp.";
  const std::string noUser =
      "Relay 1: a TURN server needs a user and a password, as in turn://user:password@host:3478.";
  for (const char* wrong :
       {"", "host", "host:3478", "turn:ada:secret@host", "http://host", "stun://",
        "stun://host/way", "stun://host#part", "stun://host:0", "stun://host:65536",
        "stun://host:x", "turn://ada:secret@", "turn://ada:sec@ret@host", "turn://ada:sec ret@host",
        "turn://ada:sec%ret@host", "turn://ada:sec%00ret@host", "turn://ada:sec/ret@host",
        "turn://ada:secret@host/%"}) {
    EXPECT_EQ(problemWith(wrong), noRelay) << wrong;
  }
  EXPECT_EQ(problemWith(std::string("stun://ho\0st", 12)), noRelay);
  EXPECT_EQ(problemWith("turn://host"), noUser);
  EXPECT_EQ(problemWith("turn://ada@host"), noUser);
  EXPECT_EQ(problemWith("turn://ada:@host"), noUser);
  EXPECT_EQ(problemWith("turn://ada:secret@host?transport=tls"), noTransport);
  EXPECT_EQ(problemWith("turn://ada:secret@host?way=tcp"), noTransport);
  EXPECT_EQ(problemWith("stun://ada:secret@host"),
            "Relay 1: a STUN server has neither a user nor a transport, as in stun://host:3478.");
  EXPECT_EQ(problemWith("turns://ada:secret@host"),
            "Relay 1: relays can't be reached over TLS; name it as turn://, media is encrypted in "
            "any case.");
}

TEST(RelaysTest, AreReadFromAFileALineEach) {
  const Folder folder;
  EngineOptions options;
  options.relays = {"stun://elsewhere"};
  options.relaysFile = folder.write("relays",
                                    "# ours\n\nstun://one\r\n"
                                    "  turn://ada:secret@two \n"
                                    "turn://ada:secret\n"
                                    "stun://three");
  auto relays = relaysOf(options);
  ASSERT_EQ(relays.usable.size(), 2U);
  EXPECT_EQ(relays.usable[0].host, "one");
  EXPECT_EQ(relays.usable[1].host, "two");
  EXPECT_EQ(relays.problems,
            (std::vector<std::string>{
                options.relaysFile + ", line 5: this is no address such as "
                                     "turn://user:password@host:3478 or stun://host:3478.",
                options.relaysFile +
                    ", line 6: there is a STUN server already, and only one is asked."}));
  // A folder is none, though it can be opened, nor is what has no end.
  for (const auto& unreadable : {folder.file("other"), folder.file(""), std::string("/dev/zero")}) {
    options.relaysFile = unreadable;
    relays = relaysOf(options);
    EXPECT_EQ(relays.problems, std::vector<std::string>{unreadable + " can't be read."});
    ASSERT_EQ(relays.usable.size(), 1U);
    EXPECT_EQ(relays.usable[0].host, "elsewhere");
  }
}

}  // namespace
}  // namespace vemo
