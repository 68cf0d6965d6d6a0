// cragway-server: the reference online service of the game.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/Identity.h"
#include "server/Service.h"
#include "server/Storage.h"

namespace {

// --help prints this text to stdout and the service never starts. The defaults in it are plain
// words, not taken from the options: a new default port or key file in main has to be written here
// as well.
const char* kUsage =
    "Usage: cragway-server [options]\n"
    "\n"
    "Serves the game's online calls under /api/simple and a health check at /health.\n"
    "\n"
    "  --listen HOST            address to listen on (default 127.0.0.1)\n"
    "  --port N                 port (default 8443; 0 picks a free one)\n"
    "  --tls-cert FILE          TLS certificate chain (PEM)\n"
    "  --tls-key FILE           TLS private key (PEM)\n"
    "                           without both, plain HTTP and only on a loopback address\n"
    "  --database URL           sqlite:PATH (default sqlite:cragway-service.sqlite)\n"
    "                           or postgresql://user@host/dbname?...\n"
    "  --database-connections N PostgreSQL connections (default 8)\n"
    "  --operator-config FILE   remote configuration, level prices, gift and message\n"
    "                           (JSON; re-read on SIGHUP)\n"
    "  --public-url URL         the address games reach the service under, for ghost\n"
    "                           and avatar addresses (default: the listening one)\n"
    "  --link-base URL          start of invitation links (+ \"i/\" + code); default:\n"
    "                           the public address + \"/\", where their page is served\n"
    "  --assets DIR             the game's assets, for the catalog (default: the build's)\n"
    "  --workers N              most worker threads, one per open connection (default 256)\n"
    "  --read-timeout S         seconds a read may stall (default 5)\n"
    "  --write-timeout S        seconds a write may stall (default 5)\n"
    "  --signin-key FILE        the sign-in provider's RSA signing key (PEM); made\n"
    "                           with mode 0600 when missing (default\n"
    "                           cragway-signin-key.pem)\n"
    "  --signin-issuer URL      the issuer of its tokens (default: the public URL)\n"
    "  --signin-client ID=URI   another client of the sign-in provider and its\n"
    "                           redirect address (repeatable; \"cragway\" with\n"
    "                           http://127.0.0.1/callback is always registered)\n"
    "  --trust-issuer ISSUER=ID also take ID tokens of another OpenID provider:\n"
    "                           its issuer URL (https; http only on loopback) and\n"
    "                           the game's client id there (repeatable)\n"
    "  --trust-ca FILE          CA certificates (PEM) to check trusted issuers'\n"
    "                           TLS with (default: the system's)\n"
    "  --help                   this text\n"
    "\n"
    "Operator commands (on --database; they do not serve):\n"
    "  --export-player UUID     print everything stored about one player as JSON\n"
    "  --delete-player UUID     delete one player: rides, ghosts, mirror, ledger,\n"
    "                           events, friendships, profile; then send SIGUSR1\n"
    "                           to a running service so that its ranks drop the\n"
    "                           player at once\n"
    "                           service so that its ranks drop the player at once\n"
    "\n"
    "SIGHUP reloads the operator file; SIGUSR1 reloads the ranks from the database;\n"
    "SIGTERM or SIGINT stops the service cleanly.\n";

// Reads a whole decimal number between lo and hi, both included. strtol stops at the first
// character it can't use, so "80x" leaves `end` on the x and is refused. A number too large for a
// long comes back as the largest long, which the range check then refuses. `out` keeps its old
// value on failure.
bool ParseInt(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The test for empty text is needed because strtol gives 0 for it with `end` at the terminator.
  // Without it, an empty --port value would count as 0 and ask for a free port.
  if (!*text || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

// Parses the options, then either runs one operator command and exits, or starts the service and
// stays in the signal loop until told to stop. The exit status is 2 for a bad command line, 1 when
// a command or the start fails, and 0 otherwise.
int main(int argc, char** argv) {
  cragway::server::ServiceOptions o;
  // Set before the options are read, so that --port and --signin-key replace these values.
  o.port = 8443;
  o.signIn.keyFile = "cragway-signin-key.pem";
  std::string exportPlayer, deletePlayer;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and moves `i` onto it, so the loop goes on
    // behind the value. It has to be called once per option, as a second call would consume
    // another argument. When nothing follows, it ends the process.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "cragway-server: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    // Fetches the option's value and stores it only when it is a number within the bounds.
    // Otherwise it names the bounds and ends the process, so callers need no check of their own.
    auto number = [&](int lo, int hi, int* out) {
      const char* v = value();
      if (!ParseInt(v, lo, hi, out)) {
        std::fprintf(stderr, "cragway-server: %s wants a number from %d to %d\n", a.c_str(), lo, hi);
        std::exit(2);
      }
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--listen") {
      o.host = value();
    } else if (a == "--port") {
      number(0, 65535, &o.port);
    } else if (a == "--tls-cert") {
      o.tlsCert = value();
    } else if (a == "--tls-key") {
      o.tlsKey = value();
    } else if (a == "--database") {
      o.database = value();
    } else if (a == "--database-connections") {
      number(1, 256, &o.databaseConnections);
    } else if (a == "--operator-config") {
      o.operatorConfig = value();
    } else if (a == "--public-url") {
      o.publicUrl = value();
    } else if (a == "--link-base") {
      o.linkBase = value();
    } else if (a == "--assets") {
      o.assetsDir = value();
    } else if (a == "--workers") {
      number(1, 4096, &o.maxWorkers);
    } else if (a == "--read-timeout") {
      number(1, 600, &o.readTimeoutSeconds);
    } else if (a == "--write-timeout") {
      number(1, 600, &o.writeTimeoutSeconds);
    } else if (a == "--signin-key") {
      o.signIn.keyFile = value();
    } else if (a == "--signin-issuer") {
      o.signIn.issuer = value();
    } else if (a == "--signin-client") {
      std::string v = value();
      // The first equals sign splits the text, so the address may hold more of them: "app=URI?a=b"
      // gives the id "app" and the address "URI?a=b". A missing sign, an empty id or an empty
      // address is refused.
      size_t eq = v.find('=');
      if (eq == 0 || eq == std::string::npos || eq + 1 == v.size()) {
        std::fprintf(stderr, "cragway-server: --signin-client wants ID=URI\n");
        return 2;
      }
      // The id fills the client's first two fields, and the address becomes the one entry of its
      // list. Repeating the option adds another client.
      o.signIn.clients.push_back({v.substr(0, eq), v.substr(0, eq), {v.substr(eq + 1)}});
    } else if (a == "--trust-issuer") {
      std::string why;
      auto t = cragway::server::ParseTrustedIssuer(value(), &why);
      if (!t) {
        // The parser's reason in `why` completes the message.
        std::fprintf(stderr, "cragway-server: --trust-issuer %s\n", why.c_str());
        return 2;
      }
      o.trusted.issuers.push_back(*t);
    } else if (a == "--trust-ca") {
      o.trusted.caFile = value();
    } else if (a == "--export-player") {
      exportPlayer = value();
    } else if (a == "--delete-player") {
      deletePlayer = value();
    } else {
      std::fprintf(stderr, "cragway-server: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }

  // Runs after the whole command line is read, so --database may stand before or after the
  // command. When both commands are given, the export is carried out and nothing is deleted.
  if (!exportPlayer.empty() || !deletePlayer.empty()) {
    const std::string& given = exportPlayer.empty() ? deletePlayer : exportPlayer;
    // Storage is asked with the canonical form of the GUID, not with the text as typed. Text that
    // can't be turned into one ends here, before the database is opened.
    auto uuid = cragway::server::CanonicalGuid(given);
    if (!uuid) {
      std::fprintf(stderr, "cragway-server: %s is not a player's GUID\n", given.c_str());
      return 2;
    }
    try {
      // One connection is enough, since the command makes its calls one after another. A
      // std::exception from here on is reported below and ends with status 1.
      auto storage = cragway::server::OpenStorage(o.database, 1);
      if (!exportPlayer.empty()) {
        auto data = storage->ExportPlayer(*uuid);
        if (!data) {
          std::fprintf(stderr, "cragway-server: no player %s\n", uuid->c_str());
          return 1;
        }
        // The JSON goes to stdout and the messages to stderr, so the output can be redirected into
        // a file by itself.
        std::printf("%s\n", data->dump(2).c_str());
        return 0;
      }
      // The value returned here becomes part of the announcement, so the deletion has to come
      // first. An unknown player ends the command without an announcement.
      auto deleted = storage->DeletePlayer(*uuid);
      if (!deleted) {
        std::fprintf(stderr, "cragway-server: no player %s\n", uuid->c_str());
        return 1;
      }
      // Services on the same PostgreSQL database take the player off their
      // ranks at once; on SQLite the running service needs SIGUSR1.
      storage->AnnounceRankChange("operator " + std::to_string(*deleted) + " *");
      std::fprintf(stderr, "cragway-server: player %s deleted\n", uuid->c_str());
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cragway-server: %s\n", e.what());
      return 1;
    }
  }

  // Signals are taken by this thread alone (sigwait); the workers started
  // below inherit the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Has to come before the service is built, because a thread takes its mask from the thread that
  // starts it. A signal that arrives during start-up stays pending until sigwait takes it.
  // Unblocked, it would end the process by its default action.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the other side has closed would otherwise kill the process. With
  // SIGPIPE ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  cragway::server::Service service(o);
  std::string error;
  if (!service.Start(&error)) {
    std::fprintf(stderr, "cragway-server: %s\n", error.c_str());
    return 1;
  }
  const bool tls = !o.tlsCert.empty();
  // The port is asked of the service, because --port 0 leaves the choice to start-up.
  std::fprintf(stderr, "cragway-server: listening on %s://%s:%d\n", tls ? "https" : "http", o.host.c_str(),
               service.Port());
  std::fflush(stderr);

  // Signals are handled one at a time in ordinary code, so the branches may lock, allocate and
  // print, which a signal handler could not safely do. Repeats of one signal that arrive during a
  // reload merge into a single pending one.
  for (;;) {
    int sig = 0;
    // On failure `sig` holds no signal, so the loop waits again.
    if (sigwait(&signals, &sig) != 0) continue;
    if (sig == SIGHUP) {
      // A failed reload is reported and the service keeps running.
      if (service.ReloadOperatorConfig(&error)) {
        std::fprintf(stderr, "cragway-server: operator file reloaded\n");
      } else {
        std::fprintf(stderr, "cragway-server: operator file kept as it was: %s\n", error.c_str());
      }
      std::fflush(stderr);
      continue;
    }
    if (sig == SIGUSR1) {
      if (service.ReloadRanks(&error)) {
        std::fprintf(stderr, "cragway-server: ranks reloaded\n");
      } else {
        std::fprintf(stderr, "cragway-server: ranks not reloaded: %s\n", error.c_str());
      }
      std::fflush(stderr);
      continue;
    }
    // With the two reload signals handled above, SIGTERM and SIGINT are what remains of the set.
    std::fprintf(stderr, "cragway-server: stopping\n");
    // Stops the service before main returns and `service` is destroyed.
    service.Stop();
    std::fprintf(stderr, "cragway-server: stopped\n");
    return 0;
  }
}
