/*
 * Turns the command line into an Options value and holds the help text. The arguments are walked
 * once from left to right; an option with a value also consumes the argument after it, and a bare
 * cragway: address becomes the one to open. The first mistake sets the error text and ends the
 * parse without a result. Combinations that contradict each other are checked after the walk, so
 * they are caught in whatever order the options were given.
 */
#include "app/Options.h"

#include "services/DesktopDevice.h"

#include <cctype>
#include <charconv>

namespace cragway::app {

bool IsGameAddress(const std::string& arg) {
  const std::string scheme = "cragway:";
  // The loop reads arg at each index of the scheme, so a shorter argument has to leave first.
  if (arg.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(arg[i])) != scheme[i]) return false;
  return true;
}

// main prints this to stdout for --help and to stderr after a bad command line. Nothing ties it to
// ParseOptions: a new option has to be added in both places.
std::string UsageText() {
  return "Usage: cragway [options] [cragway://ADDRESS]\n"
         "  cragway://i/CODE    open the game with a friend's invitation (the desktop hands these over)\n"
         "  --headless          no window and no audio; fixed 1/60 s frames, as fast as possible\n"
         "  --frames N          quit after N frames\n"
         "  --scene NAME        start in the scene NAME instead of the start-up screen\n"
         "  --data-dir DIR      keep the profile and settings in DIR\n"
         "  --cache-dir DIR     keep downloaded and cached files in DIR\n"
         "  --dump-profile      print the stored profile and settings as JSON and exit\n"
         "  --screenshot FILE   save the last frame as a PNG picture at exit (headless: needs an X display)\n"
         "  --level ID          start the level ID after start-up\n"
         "  --vehicle ID        drive the vehicle ID\n"
         "  --autopilot         a built-in driver works the pedals\n"
         "  --autopilot=throttle  the built-in driver only holds the throttle (a careless rider)\n"
         "  --exit-after-ride   quit when the first ride is over and saved; print its result as one JSON line\n"
         "                      (with \"saved\": false and exit status 1 when the progress could not be written)\n"
         "  --service URL       use the online service at URL (https://host[:port][/api/simple]; plain\n"
         "                      http only to this computer) and remember it; --service default forgets it\n"
         "                      and goes back to the service built into the game\n"
         "  --service-ca FILE   also trust the certificate authorities in FILE (PEM) for that service\n"
         "  --offline           no online service: every call fails as without a network\n"
         "  --tv                the big picture mode for this run: TV rules and remote-control navigation\n"
         "  --size WxH          the window's size (default 1280x720), or the headless picture's\n"
         "  --input-script FILE play the timed key and pointer events of FILE (one a line: '<frame> key return',\n"
         "                      '<frame> click <x> <y>', ...; see app/InputScript.h)\n"
         "  --help              show this text\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value and moves i past it, so the loop does not read it as an
    // option. It is taken whatever it looks like: "--scene --tv" asks for a scene named "--tv". An
    // empty argument counts as missing, because an empty string in Options means the option was
    // not given.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--dump-profile") {
      o.dumpProfile = true;
    } else if (a == "--help" || a == "-h") {
      // The walk goes on, so a mistake elsewhere on the line is reported instead of the help.
      o.help = true;
    } else if (a == "--frames") {
      std::string v;
      if (!value(v)) return std::nullopt;
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // The number must fill the whole value, so "60fps" is refused. 0 is refused because in
      // Options it means no limit.
      if (ec != std::errc() || p != v.data() + v.size() || n == 0) {
        error = "--frames needs a positive whole number, not '" + v + "'";
        return std::nullopt;
      }
      o.frames = n;
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return std::nullopt;
    } else if (a == "--cache-dir") {
      if (!value(o.cacheDir)) return std::nullopt;
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return std::nullopt;
    } else if (a == "--level") {
      if (!value(o.level)) return std::nullopt;
    } else if (a == "--vehicle") {
      if (!value(o.vehicle)) return std::nullopt;
    } else if (a == "--service") {
      if (!value(o.service)) return std::nullopt;
    } else if (a == "--service-ca") {
      if (!value(o.serviceCa)) return std::nullopt;
    } else if (a == "--offline") {
      o.offline = true;
    } else if (a == "--size") {
      std::string v;
      if (!value(v)) return std::nullopt;
      // Splits at the first 'x': "1280x720" gives 1280 and 720, while in "1280x720x2" the second
      // number stops short of the end and the size is refused.
      const size_t x = v.find('x');
      int w = 0, h = 0;
      bool ok = x != std::string::npos;
      if (ok) {
        auto [p1, e1] = std::from_chars(v.data(), v.data() + x, w);
        auto [p2, e2] = std::from_chars(v.data() + x + 1, v.data() + v.size(), h);
        ok = e1 == std::errc() && p1 == v.data() + x && e2 == std::errc() && p2 == v.data() + v.size();
      }
      if (!ok || w < 320 || h < 240 || w > 7680 || h > 4320) {
        error = "--size needs WIDTHxHEIGHT from 320x240 to 7680x4320, not '" + v + "'";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--input-script") {
      if (!value(o.inputScript)) return std::nullopt;
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--autopilot=throttle") {
      // This form switches the driver on by itself; a plain --autopilot later on the line leaves
      // throttleOnly set.
      o.autopilot = true;
      o.throttleOnly = true;
    } else if (a == "--exit-after-ride") {
      o.exitAfterRide = true;
    } else if (a == "--tv") {
      o.tv = true;
    } else if (IsGameAddress(a)) {
      // A second address is an error, whereas a repeated option with a value simply replaces the
      // earlier one.
      if (!o.url.empty()) {
        error = "only one cragway: address can be given";
        return std::nullopt;
      }
      // The argument is already known to be meant as an address, so a bad one gets its own message
      // and not "unknown option".
      if (!DesktopDevice::IsGameAddress(a)) {
        error = "the cragway: address is too long or holds spaces or control characters";
        return std::nullopt;
      }
      o.url = a;
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  if (o.offline && (!o.service.empty() || !o.serviceCa.empty())) {
    error = "--offline cannot be combined with --service or --service-ca";
    return std::nullopt;
  }
  // "default" counts as no address here: main then takes the built-in service without looking at
  // the CA file.
  if (!o.serviceCa.empty() && (o.service.empty() || o.service == "default")) {
    error = "--service-ca needs --service URL";
    return std::nullopt;
  }
  return o;
}

}  // namespace cragway::app
