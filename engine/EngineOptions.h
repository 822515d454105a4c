#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/ImageDecoder.h"

namespace vemo {

/// The pixels of an image.
struct RgbaPicture {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgba;  ///< red, green, blue, alpha of each pixel, rows from the top
};

/// In EngineOptions::screen, where it stands alone: what the user picks in the desktop's screencast
/// portal (org.freedesktop.portal.ScreenCast), by pipewiresrc.
inline constexpr const char* kScreenPortal = "portal";

/// What the screen of this session is captured by: ximagesrc under X11, the portal under Wayland,
/// where X programs see none of the others' windows, and where there is no display. Any thread,
/// while none changes the environment.
std::string screenOfSession();

/// What an engine needs to know of the place where it runs. Sources and sinks are GStreamer
/// descriptions; the first that can be used is, and where none can, a test picture, silence, or
/// nowhere stands for them; for silence and nowhere, until one can.
struct EngineOptions {
  std::string version = "1.0.0";

  /// Addresses such as "wss://host:8188"; a room is on one of them (see serverOf). Read again
  /// from `serversFile`, one a line, before each enter and speed test if that is named.
  std::vector<std::string> servers;
  std::string serversFile;
  std::string adminKey;  ///< with which rooms are made where the server wants one
  /// A file with certificates in PEM, by which those of servers are judged instead of the system's.
  std::string authorities;
  /// STUN and TURN servers, by whose help media finds a way where networks let little through, such
  /// as "turn://user:password@host:3478"; relaysOf (engine/Relays.h) says what may be named. Read
  /// again from `relaysFile`, one a line, before each enter and speed test if that is named. What
  /// can't be used leaves a record in the log, without the password, and the rest is used.
  std::vector<std::string> relays;
  std::string relaysFile;
  std::int64_t mostAnchors = 16;  ///< in a room that this engine makes

  std::vector<std::string> frontCamera{"v4l2src"};
  std::vector<std::string> backCamera{"v4l2src device=/dev/video1"};
  std::vector<std::string> microphone{"pulsesrc", "alsasrc"};
  std::string speaker = "pulsesink";
  std::vector<std::string> screen{screenOfSession()};
  std::string musicFolder;  ///< where paths of music begin that are not absolute; empty: where the
                            ///< program was started
  std::string sessionBus;   ///< the address of the bus that has the portal; empty: the session's

  /// The pixels of an image that the host's decoder made; null when it is none of these.
  std::function<std::shared_ptr<const RgbaPicture>(const VEMOImage&)> pixelsOf;
  /// If set, what would be played comes here instead, 48 kHz stereo, on a streaming thread.
  std::function<void(const std::int16_t* values, std::size_t count)> onPlayed;

  /// If set, told when the screen begins and ends to be captured, on the engine's thread.
  std::function<void(bool shared)> onScreenShared;

  std::chrono::milliseconds answerTimeout{10'000};  ///< of a server, and of the portal
  /// Of a user whom the portal asks what of the screen is to be shared.
  std::chrono::milliseconds choiceTimeout{300'000};
  std::chrono::milliseconds keepalive{5'000};  ///< how often a server shows that it is there
};

}  // namespace vemo
