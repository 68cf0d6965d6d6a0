// Rides, leaderboards, pictures and file downloads.
#include <algorithm>
#include <span>

#include "core/GameManager.h"
#include "core/NewGuid.h"
#include "core/PlayerPrefsHelper.h"
#include "core/Utility.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/storage/PlayerPrefs.h"
#include "ghosts/GhostManager.h"
#include "online/DictionaryExtention.h"
#include "online/ServerManager.h"

using namespace engine;

namespace cragway {
namespace {

using Map = ServerManager::Map;
using D = DictionaryExtention;

// Sends finished rides, keeps the leaderboard cache up to date, and fetches pictures, ghosts and
// other files. A board in the cache is marked Loading before its request starts; answers to rides
// and to leaderboard requests both go through ParseLeaderboard, which stores the board and
// announces it to listeners. Two shared records tell what a Loading mark means: loadsInFlight_
// holds boards with a running LoadRoutine, and staleLoading_ holds the time at which a ride gave
// up on a board. The counter here covers ride uploads and file downloads together.
int& RideCalls() {
  static int count = 0;
  return count;
}

// Counts a ride routine from its start to its end, also when it is stopped
// with its client.
struct RideCall {
  RideCall() { ++RideCalls(); }
  ~RideCall() { --RideCalls(); }
  // A copy would lower the count a second time when destroyed, so copying is ruled out.
  RideCall(const RideCall&) = delete;
  RideCall& operator=(const RideCall&) = delete;
};

bool IsScope(const std::string& s) { return s == "friends" || s == "country" || s == "global"; }

// A PNG's size from its header chunk, read before decoding: a small file
// can hold a picture of hundreds of megabytes once decoded.
bool PictureFits(std::span<const uint8_t> png, int maxSide) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, and 4 each for width
  // and height, so the reads up to index 23 stay inside the data.
  if (png.size() < 24 || !std::equal(kSignature, kSignature + 8, png.begin())) return false;
  if (!std::equal(png.begin() + 12, png.begin() + 16, reinterpret_cast<const uint8_t*>("IHDR"))) return false;
  auto side = [&](size_t at) {
    // Big-endian: the bytes 00 00 02 00 give 2 * 256 = 512. Each byte is widened to 32 unsigned
    // bits first, so a high first byte cannot turn the side negative and slip under the limit.
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) | (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  const uint32_t width = side(16), height = side(20);
  return width > 0 && height > 0 && width <= static_cast<uint32_t>(maxSide) && height <= static_cast<uint32_t>(maxSide);
}

}  // namespace

// ---- rides ------------------------------------------------------------------

std::string ServerManager::PreferredLeaderboardScope() {
  // "friends" serves both when nothing is stored and when the stored text is not one of the three
  // scopes.
  std::string scope = PlayerPrefs::GetString(PlayerPrefsKeys::LeaderboardScope, "friends");
  return IsScope(scope) ? scope : "friends";
}

int ServerManager::RideCallsInFlight() { return RideCalls(); }

// The ghost source is called only if the service's answer asks for an upload, so whatever it
// captures must stay valid until then.
void ServerManager::SendRide(const RideUpload& ride, GhostBytesSource ghostBytes) {
  if (ServerManager* s = instance()) s->StartCoroutine(s->RideRoutine(ride, std::move(ghostBytes)));
}

void ServerManager::Announce(const Leaderboard& board) {
  // A copy: a listener may change the cache while it is called.
  const Leaderboard announced = board;
  leaderboardStatusChanged.Invoke(announced);
}

// Marks the cached boards of the level as outdated, sends the ride, stores the board that comes
// back and uploads the ghost if asked to. The scope is read once, so the marks and the request
// agree even if the preference changes during the wait.
Routine ServerManager::RideRoutine(RideUpload ride, GhostBytesSource ghostBytes) {
  RideCall counted;
  const std::string scope = PreferredLeaderboardScope();

  // The ride changes the level's leaderboards: the preferred scope comes
  // back with the answer, the others are loaded again when asked for.
  std::vector<std::string> marked;
  // The keys are collected first because Announce runs listeners that may change the cache, which
  // could invalidate an iterator over it. Each key is looked up again for the same reason.
  std::vector<std::string> keys;
  for (const auto& [key, board] : leaderboards)
    if (board.level == ride.level) keys.push_back(key);
  for (const std::string& key : keys) {
    auto it = leaderboards.find(key);
    if (it == leaderboards.end()) continue;
    Leaderboard& board = it->second;
    board.status = board.scope == scope ? Leaderboard::Status::Loading : Leaderboard::Status::Empty;
    board.rows.reset();
    staleLoading_.erase(key);
    // Noted before Announce, as a listener may remove the board and leave the reference dangling.
    if (board.status == Leaderboard::Status::Loading) marked.push_back(key);
    Announce(board);
  }

  Map body = Map::object();
  body["uuid"] = ride.ride.ToString();
  body["world"] = ride.world;
  body["level"] = ride.level;
  body["vehicle"] = ride.vehicle;
  // Created as an array up front, so a ride without upgrades sends [] and not null.
  body["upgrades"] = Map::array();
  for (int32_t u : ride.upgradeLevels) body["upgrades"].push_back(u);
  body["reason"] = ride.reason;
  body["progress"] = ride.score.Progress;
  body["completed"] = ride.score.Completed;
  body["distance"] = ride.score.Distance;
  body["time"] = ride.score.Time;
  body["coins"] = ride.coins;
  // Taken before the wait for the service, so a slow start of the service does not shift the
  // ride's time.
  body["timestamp"] = DateTimeExtenstions::GetUnixTimestamp();
  body["leaderboardScope"] = scope;
  SetDeviceInfo(body);

  co_await AwaitService();
  Request r = JsonRequest("/ride", body);
  if (r) co_await r->Send();
  std::optional<Map> answer = response(r.get());
  if (!answer) {
    Log::Warning("The ride on " + ride.level + " did not reach the service");
  } else {
    if (const Map* board = D::GetObject(*answer, "leaderboard")) ParseLeaderboard(*board);
    else Log::Warning("The service's answer to a ride has no leaderboard");
    const Map upload = D::GetValue(*answer, "upload", false);
    // Only a JSON true asks for the ghost; 1 or "true" does not.
    if (upload.is_boolean() && upload.get<bool>()) {
      std::optional<std::vector<uint8_t>> bytes;
      if (ghostBytes) bytes = ghostBytes();
      if (bytes && !bytes->empty()) {
        Request g = BinaryRequest("/ride/" + ride.ride.ToString() + "/ghost",
                                  std::string(bytes->begin(), bytes->end()));
        if (g) co_await g->Send();
        if (!isValid(g.get())) Log::Warning("The ghost of the ride on " + ride.level + " was not stored by the service");
      }
    }
  }

  // What this ride left Loading without an answer is loaded again when
  // asked for after a while (see GetLeaderboard).
  const int64_t now = DateTimeExtenstions::GetUnixTimestamp();
  // A board with a running LoadRoutine is left out, since that routine settles it as loaded or
  // Failed. The others get a time stamp, which lets GetLeaderboard ask again later instead of
  // returning Loading forever.
  for (const std::string& key : marked) {
    auto it = leaderboards.find(key);
    if (it != leaderboards.end() && it->second.status == Leaderboard::Status::Loading && !loadsInFlight_.count(key))
      staleLoading_[key] = now;
  }
}

// ---- leaderboards -----------------------------------------------------------

Leaderboard ServerManager::GetLeaderboard(const std::string& level, const std::string& scope) {
  const std::string key = Leaderboard::Key(level, scope);
  auto it = leaderboards.find(key);
  if (it != leaderboards.end()) {
    Leaderboard& board = it->second;
    if (board.status == Leaderboard::Status::Ready) return board;
    if (board.status == Leaderboard::Status::Loading) {
      auto stale = staleLoading_.find(key);
      // Loading without a time stamp means a request is still under way, so no second one is
      // started. With a stamp, the board is asked for again once kStaleLoadingSeconds have passed.
      // Empty and Failed boards skip this wait and are loaded on the next call.
      if (stale == staleLoading_.end() ||
          DateTimeExtenstions::GetUnixTimestamp() - stale->second < kStaleLoadingSeconds)
        return board;
      staleLoading_.erase(stale);
    }
    board.status = Leaderboard::Status::Loading;
  } else {
    it = leaderboards.emplace(key, Leaderboard(level, scope, Leaderboard::Status::Loading)).first;
  }
  // Copied before the coroutine starts, because the load may replace or announce the cached board.
  Leaderboard result = it->second;
  StartCoroutine(LoadRoutine(level, scope));
  return result;
}

// Loads one board and always ends by announcing a result unless it is stopped. A level or scope
// that fails the check leaves the request null, so it takes the same path to Failed as a request
// without an answer.
Routine ServerManager::LoadRoutine(std::string level, std::string scope) {
  const std::string key = Leaderboard::Key(level, scope);
  loadsInFlight_.insert(key);
  Request r;
  // Both become a path of the service's address: plain names only.
  if (GhostManagerImpl::IsPlainName(level) && IsScope(scope)) {
    co_await AwaitService();
    r = JsonRequest("/leaderboards/" + level + "/" + scope, PrepareData());
    if (r) co_await r->Send();
  } else {
    Log::Warning("No leaderboard can be asked for level '" + level + "' and scope '" + scope + "'");
  }
  loadsInFlight_.erase(key);
  std::optional<Map> answer = response(r.get());
  if (answer && ParseLeaderboard(*answer)) {
    auto it = leaderboards.find(key);
    // An answer for another board leaves this one without one.
    if (it == leaderboards.end() || it->second.status != Leaderboard::Status::Loading) co_return;
    Log::Warning("The service answered the leaderboard " + key + " with another one");
  }
  // Replaces the whole entry, or creates it if it was removed during the wait.
  Leaderboard& failed = leaderboards[key] = Leaderboard(level, scope, Leaderboard::Status::Failed);
  Announce(failed);
}

bool ServerManager::ParseLeaderboard(const Map& answer) {
  std::string error;
  std::optional<LeaderboardAnswer> read = LeaderboardAnswer::Read(answer, error);
  if (!read) {
    Log::Warning("The service sent a leaderboard that cannot be read: " + error);
    return false;
  }
  // Refers into the answer that is moved into the cache below, so it must not be used after that
  // move. The key is computed before the move for the same reason.
  const std::string& level = read->leaderboard.level;

  if (read->rank) {
    TextMap<PlayerData::Score> scores = GameManager::bestScores();
    if (PlayerData::Score* best = scores.find(level)) {
      const PlayerData::Score before = *best;
      best->UpdateRank(*read->rank);
      // The game is saved only if the rank changed the score, while StateChanged is raised
      // whenever the level has a best score. A level without one ignores the rank.
      if (!(*best == before)) {
        GameManager::setBestScores(scores);
        GameManager::Save();
      }
      GameManager::StateChanged();
    }
  }

  if (read->ghost) GhostManager::AddMetadata(*read->ghost);

  const std::string key = read->leaderboard.key();
  staleLoading_.erase(key);
  Leaderboard& stored = leaderboards[key] = std::move(read->leaderboard);
  Announce(stored);
  return true;
}

// ---- pictures and files -------------------------------------------------------

void ServerManager::LoadPicture(const std::string& url, std::function<void(Picture)> done) {
  // The callback runs at once for a cached picture and later for a downloaded one. It is not
  // called when there is no instance or the download fails, so callers must not wait for it.
  ServerManager* s = instance();
  if (!s) return;
  if (auto it = s->pictures.find(url); it != s->pictures.end()) {
    if (done) done(it->second);
    return;
  }
  s->StartCoroutine(s->PictureRoutine(url, std::move(done)));
}

Routine ServerManager::PictureRoutine(std::string url, std::function<void(Picture)> done) {
  if (offline_) co_return;
  // An image download: no service headers, whoever serves it.
  WebRequestOptions o = RequestOptions();
  o.kind = WebRequestKind::Download;
  Request r = WebRequest::Get(url, o);
  co_await r->Send();
  if (r->isNetworkError() || r->responseCode() != 200 || r->text().empty()) {
    Log::Warning("No picture came from " + url);
    co_return;
  }
  if (!PictureFits(r->data(), kMaxPictureSide)) {
    Log::Warning("The picture from " + url + " is not a PNG of at most " + std::to_string(kMaxPictureSide) +
                 " pixels a side");
    co_return;
  }
  // The 1 by 1 size is only a start: the sprite's rectangle below takes the size the texture has
  // after LoadImage.
  auto texture = std::make_shared<Texture2D>(1, 1, TextureFormat::RGBA32, false);
  const std::vector<uint8_t> bytes(r->data().begin(), r->data().end());
  if (!texture->LoadImage(bytes)) {
    Log::Warning("The picture from " + url + " is not a readable PNG");
    co_return;
  }
  texture->setName(url);
  Picture picture = Sprite::Create(texture, Rect{0, 0, static_cast<float>(texture->width()),
                                                 static_cast<float>(texture->height())},
                                   Vec2{0, 0});
  if (!picture) co_return;
  pictures[url] = picture;
  if (done) done(picture);
}

// False means the row names no ghost ride or address, and then the callback is not passed on. True
// means only that the race was requested; its outcome goes to the callback.
bool ServerManager::RaceGhost(const std::string& level, const Leaderboard::Row& row, std::function<void(bool)> done) {
  if (!row.ghostRide || !row.ghostUrl || row.ghostUrl->empty()) return false;
  GhostMetadata m;
  m.level = level;
  m.ride = *row.ghostRide;
  m.url = row.ghostUrl;
  m.distance = row.distance;
  m.time = row.time;
  m.progress = row.ghostProgress;
  m.nick = row.nick;
  // The player's own row is the player's own best: shown as such.
  m.personalBest = row.highlighted;
  if (!m.personalBest) {
    m.avatarUrl = row.avatarUrl;
    m.avatarBackgroundColor = row.avatarBackgroundColor;
  }
  GhostManager::Race(m, std::move(done));
  return true;
}

std::optional<engine::nrbf::Guid> ServerManager::RacedRide(const std::string& level) {
  return GhostManager::chosenRide(level);
}

void ServerManager::DownloadFile(const std::string& url, std::function<void(std::optional<std::string>)> done) {
  if (ServerManager* s = instance()) s->StartCoroutine(s->DownloadRoutine(url, std::move(done)));
}

// Unlike a picture download, this calls the callback on failure too, with no path.
Routine ServerManager::DownloadRoutine(std::string url, std::function<void(std::optional<std::string>)> done) {
  // Counted with the rides: the ghost a ride's answer names comes this way.
  RideCall counted;
  // The service's address must be known to tell whether the headers go along.
  co_await AwaitService();
  Request r = AddressRequest("GET", url);
  std::optional<std::string> path;
  if (r) {
    r->options().maxBodyBytes = kMaxDownloadBytes;  // a larger body fails the request
    co_await r->Send();
  }
  // The size is checked here as well as through the request option, so a body over the limit is
  // not written to disk.
  if (r && !r->isNetworkError() && r->responseCode() == 200 && !r->text().empty() &&
      r->text().size() <= kMaxDownloadBytes) {
    path = Utility::IO([&]() -> std::optional<std::string> {
      const std::string dir = Application::temporaryCachePath();
      files::CreateDirectories(dir);
      // A random name: written whole under it or not at all.
      const std::string file = files::Join(dir, "download-" + NewGuid().ToString());
      files::WriteAtomic(file, r->text());
      return file;
    });
  } else {
    Log::Warning("The download of " + url + " failed");
  }
  if (done) done(std::move(path));
}

}  // namespace cragway
