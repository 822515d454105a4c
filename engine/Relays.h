#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemo {

struct EngineOptions;

/// A server by whose help media finds a way where there is no direct one: a STUN server tells this
/// computer its address outside, a TURN server passes media on.
struct Relay {
  bool passesOn = false;  ///< a TURN server
  std::string user;       ///< of a TURN server
  std::string password;   ///< of a TURN server; in no log and no sentence
  std::string host;       ///< a name or an address
  std::uint16_t port = 0;
  std::string transport;  ///< to a TURN server: "udp" or "tcp"; empty: both are tried

  /// Without user and password.
  std::string name() const;
  /// As webrtcbin takes it, with the address that `host` has.
  std::string at(const std::string& address) const;
};

/// Relays, and what is wrong with others.
struct Relays {
  std::vector<Relay> usable;
  /// A sentence each that names file and line, and quotes nothing of it.
  std::vector<std::string> problems;
};

/// Those that EngineOptions::relays or, if it is named, EngineOptions::relaysFile lists. Each is
///
///     stun://HOST[:PORT]
///     turn://USER:PASSWORD@HOST[:PORT][?transport=udp|tcp]
///
/// with port 3478 where none is named. In USER and PASSWORD what is neither a letter nor a digit
/// may be written as %XX, and : / ? # [ ] @ and % have to be. There is no TURN over TLS. In the
/// file an address stands on a line of its own; lines that are empty or begin with # count for
/// nothing. Of STUN servers the first is used. Any thread.
Relays relaysOf(const EngineOptions& options);

}  // namespace vemo
