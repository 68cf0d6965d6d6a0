#include "app/Options.h"

#include <charconv>

namespace cragway::app {

std::string UsageText() {
  return "Usage: cragway [options]\n"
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
         "  --size WxH          window (or headless picture) size in pixels, e.g. 720x1280 (default 1280x720)\n"
         "  --help              show this text\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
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
      o.help = true;
    } else if (a == "--frames") {
      std::string v;
      if (!value(v)) return std::nullopt;
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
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
    } else if (a == "--autopilot") {
      o.autopilot = true;
    } else if (a == "--autopilot=throttle") {
      o.autopilot = true;
      o.throttleOnly = true;
    } else if (a == "--exit-after-ride") {
      o.exitAfterRide = true;
    } else if (a == "--size") {
      std::string v;
      if (!value(v)) return std::nullopt;
      const size_t x = v.find('x');
      int w = 0, h = 0;
      bool ok = x != std::string::npos;
      if (ok) {
        auto [pw, ew] = std::from_chars(v.data(), v.data() + x, w);
        auto [ph, eh] = std::from_chars(v.data() + x + 1, v.data() + v.size(), h);
        ok = ew == std::errc() && pw == v.data() + x && eh == std::errc() && ph == v.data() + v.size();
      }
      if (!ok || w < 160 || h < 160 || w > 8192 || h > 8192) {
        error = "--size needs WIDTHxHEIGHT between 160 and 8192, not '" + v + "'";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace cragway::app
