#include "engine/Relays.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/EngineOptions.h"
#include "engine/Gst.h"
#include "engine/LineList.h"

namespace vemo {
namespace {

using janus::GText;

constexpr int kUsualPort = 3478;
constexpr const char* kNoRelay =
    "this is no address such as turn://user:password@host:3478 or stun://host:3478";

/// What an address consists of; what it has not is empty.
struct AddressParts {
  std::string scheme, user, password, host, path, query, fragment;
  int port = -1;
};

/// Nothing when it is no address.
std::optional<AddressParts> addressPartsOf(const std::string& text) {
  gchar* scheme = nullptr;
  gchar* user = nullptr;
  gchar* password = nullptr;
  gchar* host = nullptr;
  gchar* path = nullptr;
  gchar* query = nullptr;
  gchar* fragment = nullptr;
  gint port = -1;
  const bool isAddress =
      g_uri_split_with_user(text.c_str(), G_URI_FLAGS_HAS_PASSWORD, &scheme, &user, &password,
                            nullptr, &host, &port, &path, &query, &fragment, nullptr) != FALSE;
  const auto taken = [](gchar* part) {
    const GText held(part);
    return std::string(held ? held.get() : "");
  };
  // Of what is no address some parts may be there all the same.
  AddressParts parts{taken(scheme), taken(user),  taken(password), taken(host),
                     taken(path),   taken(query), taken(fragment), port};
  return isAddress ? std::optional(std::move(parts)) : std::nullopt;
}

std::string withPort(const std::string& host, std::uint16_t port) {
  const bool hasColons = host.find(':') != std::string::npos;
  return (hasColons ? '[' + host + ']' : host) + ':' + std::to_string(port);
}

bool isPrintable(char c) { return g_ascii_isgraph(c) != FALSE; }

/// Puts what `text` says into `relay`; why it can't, without a word of the text, in which there is
/// a password.
std::optional<std::string> readRelay(const std::string& text, Relay& relay) {
  const bool isText = std::ranges::all_of(text, isPrintable);
  const auto parts = isText ? addressPartsOf(text) : std::nullopt;
  if (!parts) return kNoRelay;
  if (parts->scheme == "turns" || parts->scheme == "stuns") {
    // What webrtcbin takes by these names it reaches without TLS.
    return "relays can't be reached over TLS; name it as turn://, media is encrypted in any case";
  }
  relay.passesOn = parts->scheme == "turn";
  const bool isKnown = relay.passesOn || parts->scheme == "stun";
  // Of two @ the first would end the password, and the rest of it be a host that is told of.
  if (!isKnown || parts->host.empty() || !parts->path.empty() || !parts->fragment.empty() ||
      parts->port == 0 || std::ranges::count(text, '@') > 1) {
    return kNoRelay;
  }
  if (relay.passesOn && (parts->user.empty() || parts->password.empty())) {
    return "a TURN server needs a user and a password, as in turn://user:password@host:3478";
  }
  if (!relay.passesOn && (!parts->user.empty() || !parts->query.empty())) {
    return "a STUN server has neither a user nor a transport, as in stun://host:3478";
  }
  constexpr std::string_view kTransport = "transport=";
  if (!parts->query.empty()) {
    if (parts->query.starts_with(kTransport))
      relay.transport = parts->query.substr(kTransport.size());
    if (relay.transport != "udp" && relay.transport != "tcp") {
      return "behind the ? there may be transport=udp or transport=tcp";
    }
  }
  relay.user = parts->user;
  relay.password = parts->password;
  relay.host = parts->host;
  relay.port = static_cast<std::uint16_t>(parts->port < 0 ? kUsualPort : parts->port);
  return std::nullopt;
}

}  // namespace

std::string Relay::name() const { return withPort(host, port); }

std::string Relay::at(const std::string& address) const {
  const auto escaped = [](const std::string& text) {
    return std::string(GText(g_uri_escape_string(text.c_str(), nullptr, FALSE)).get());
  };
  return (passesOn ? "turn://" + escaped(user) + ':' + escaped(password) + '@' : "stun://") +
         withPort(address, port) + (transport.empty() ? "" : "?transport=" + transport);
}

Relays relaysOf(const EngineOptions& options) {
  Relays relays;
  const auto add = [&relays](std::string_view text, const std::string& place) {
    Relay relay;
    auto problem = readRelay(std::string(text), relay);
    const bool isSecond =
        !problem && !relay.passesOn &&
        std::ranges::any_of(relays.usable, [](const Relay& known) { return !known.passesOn; });
    if (isSecond) problem = "there is a STUN server already, and only one is asked";
    if (problem) {
      relays.problems.push_back(place + ": " + *problem + '.');
    } else {
      relays.usable.push_back(std::move(relay));
    }
  };
  const auto& file = options.relaysFile;
  const auto content = file.empty() ? std::nullopt : janus::contentOf(file);
  if (content) {
    for (const auto& line : janus::listedLines(*content)) {
      add(line.text, file + ", line " + std::to_string(line.number));
    }
    return relays;
  }
  if (!file.empty()) relays.problems.push_back(file + " can't be read.");
  for (std::size_t i = 0; i < options.relays.size(); ++i) {
    add(options.relays[i], "Relay " + std::to_string(i + 1));
  }
  return relays;
}

}  // namespace vemo
