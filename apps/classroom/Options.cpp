#include "classroom/Options.h"

#include <gio/gio.h>

#include <charconv>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include "engine/EngineOptions.h"
#include "engine/LineList.h"
#include "engine/Relays.h"
#include "platform/Url.h"

namespace vemo {
namespace {

constexpr int kMostWindows = 16;

bool isServer(const std::string& address) {
  const auto scheme = schemeOf(address);
  if (scheme != "ws" && scheme != "wss") return false;
  char* host = nullptr;
  const bool isUrl = g_uri_split_network(address.c_str(), G_URI_FLAGS_NONE, nullptr, &host, nullptr,
                                         nullptr) == TRUE;
  const std::unique_ptr<char, decltype(&g_free)> held(host, g_free);
  return isUrl && host && *host != '\0';
}

std::string noServer(std::string_view address) {
  return "\"" + std::string(address) + "\" is no address such as wss://host:8188.";
}

std::string problemWithServers(const std::string& file) {
  if (file.empty()) return {};
  const auto content = janus::contentOf(file);
  if (!content) return "--servers-file: " + file + " can't be read.";
  for (const auto& line : janus::listedLines(*content)) {
    if (isServer(std::string(line.text))) continue;
    return file + ", line " + std::to_string(line.number) + ": " + noServer(line.text);
  }
  return {};
}

std::string problemWithAuthorities(const std::string& file) {
  if (file.empty()) return {};
  if (!janus::contentOf(file)) return "--authorities: " + file + " can't be read.";
  GError* error = nullptr;
  auto* certificates = g_tls_certificate_list_new_from_file(file.c_str(), &error);
  g_clear_error(&error);
  const bool isNone = certificates == nullptr;
  g_list_free_full(certificates, g_object_unref);
  return isNone ? "--authorities: there are no certificates in " + file + "." : "";
}

}  // namespace

std::string problemWithFiles(const ClassroomOptions& options) {
  if (auto problem = problemWithServers(options.serversFile); !problem.empty()) return problem;
  if (auto problem = problemWithAuthorities(options.authorities); !problem.empty()) return problem;
  EngineOptions named;
  named.relaysFile = options.relaysFile;
  const auto relays = relaysOf(named);
  return relays.problems.empty() ? std::string() : relays.problems.front();
}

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
    if (value.empty() && name != "--query") {
      error = name + " needs a value.";
      return std::nullopt;
    }
    if (text != texts.end()) {
      *text->second = value;
    } else if (name == "--server") {
      if (!isServer(value)) {
        error = "--server: " + noServer(value);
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
