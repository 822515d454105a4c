#include "classroom/Options.h"

#include <charconv>
#include <map>
#include <string_view>
#include <system_error>

#include "platform/Url.h"

namespace vemo {
namespace {

constexpr int kMostWindows = 16;

bool isServer(std::string_view address) {
  const auto scheme = schemeOf(address);
  return scheme == "ws" || scheme == "wss";
}

}  // namespace

std::optional<ClassroomOptions> classroomOptionsFrom(const std::vector<std::string>& arguments,
                                                     std::string& error) {
  ClassroomOptions options;
  const std::map<std::string_view, std::string*> texts{{"--servers-file", &options.serversFile},
                                                       {"--relays-file", &options.relaysFile},
                                                       {"--authorities", &options.authorities},
                                                       {"--page", &options.pageFolder},
                                                       {"--page-url", &options.pageUrl},
                                                       {"--query", &options.query},
                                                       {"--log", &options.logFile},
                                                       {"--record", &options.recordFolder}};
  const std::map<std::string_view, bool*> flags{{"--test-media", &options.testMedia},
                                                {"--automation", &options.automation},
                                                {"--inspect", &options.inspect},
                                                {"--help", &options.help},
                                                {"--version", &options.version}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& name = arguments[i];
    if (const auto flag = flags.find(name); flag != flags.end()) {
      *flag->second = true;
      continue;
    }
    const auto text = texts.find(name);
    if (text == texts.end() && name != "--server" && name != "--windows") {
      error = "Unknown option " + name + ".";
      return std::nullopt;
    }
    if (i + 1 == arguments.size()) {
      error = name + " needs a value.";
      return std::nullopt;
    }
    const auto& value = arguments[++i];
    if (text != texts.end()) {
      *text->second = value;
    } else if (name == "--server") {
      if (!isServer(value)) {
        error = "--server: \"" + value + "\" is no address such as wss://host:8188.";
        return std::nullopt;
      }
      options.servers.push_back(value);
    } else {
      const auto [end, problem] =
          std::from_chars(value.data(), value.data() + value.size(), options.windows);
      if (problem != std::errc{} || end != value.data() + value.size() || options.windows < 1 ||
          options.windows > kMostWindows) {
        error = "--windows: \"" + value + "\" is no number from 1 to 16.";
        return std::nullopt;
      }
    }
  }
  if (!options.pageFolder.empty() && !options.pageUrl.empty()) {
    error = "--page and --page-url name two pages; give one of them.";
    return std::nullopt;
  }
  return options;
}

std::string classroomUsage() {
  return R"(Usage: vemo-classroom [OPTION]...
A classroom on the desktop: the classroom page in a window, with the cameras and microphones of this
computer, in rooms on a media server (vemo-server). Each window is a participant of its own.

Options:
  --server URL         a media server, such as wss://media.example.org:8188; may be given
                       several times, and all participants need the same list
  --servers-file FILE  a file with the addresses, one a line, read again before each enter
  --relays-file FILE   a file with STUN and TURN servers, by whose help media finds a way where
                       networks let little through: one a line, such as stun://host:3478 or
                       turn://user:password@host:3478?transport=tcp, lines with # are comments;
                       in a password, other signs than letters and digits stand as %XX, such as
                       %40 for @; read again before each enter
  --authorities FILE   judge the servers' certificates by those in FILE (PEM), not by the
                       system's
  --page DIR           show the page in DIR, not the one that belongs to this build
  --page-url URL       show the page at URL (https, or http on this machine); pages of its
                       origin alone are shown and reach the classroom
  --query TEXT         what the page's address ends with, such as "user=Ada&room=101"
  --windows N          open N windows (1)
  --test-media         test pictures and tones instead of cameras and microphones
  --log FILE           write the log to FILE, not to standard error
  --record DIR         write the whole session of each page to a file in DIR, and at a crash its
                       last minutes to another; the latest 100 are kept, 2 GiB at most
  --inspect            pages can be inspected by a right click
  --automation         open windows only when a WebDriver (WebKitWebDriver) asks for them
  --help               show this text
  --version            show the version

Keys: Ctrl+N another window, Ctrl+R the page anew, Ctrl+S save a recording of the last minutes,
Ctrl+comma settings, Ctrl+W close the window, Ctrl+Q quit.

Exit status: 0 quit, 2 something was wrong with an option, or it could not start.
)";
}

}  // namespace vemo
