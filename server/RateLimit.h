#pragma once

// Token buckets per key (a profile or an address): `burst` requests at once,
// refilled at `perMinute`. A refused request learns how many seconds to wait.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cragway::server {

struct RateLimit {
  double burst = 0;      // 0: no limit
  double perMinute = 0;
};

class TokenBuckets {
 public:
  explicit TokenBuckets(RateLimit limit) : limit_(limit) {}

  // True when the request may go ahead; else *retryAfter is the whole
  // seconds until a token is back.
  bool Take(const std::string& key, double now, int64_t* retryAfter) {
    if (limit_.burst <= 0) return true;
    const double rate = limit_.perMinute / 60.0;
    std::lock_guard lock(mutex_);
    if (buckets_.size() > kPruneAt) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{limit_.burst, now});
    Bucket& b = it->second;
    if (!fresh) {
      b.tokens = std::min(limit_.burst, b.tokens + (now - b.at) * rate);
      b.at = now;
    }
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return true;
    }
    if (retryAfter) *retryAfter = rate > 0 ? static_cast<int64_t>(std::ceil((1 - b.tokens) / rate)) : 3600;
    return false;
  }

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  static constexpr size_t kPruneAt = 100000;

  // Buckets that have refilled are the same as absent ones.
  void Prune(double now) {
    const double rate = limit_.perMinute / 60.0;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      if (it->second.tokens + (now - it->second.at) * rate >= limit_.burst) {
        it = buckets_.erase(it);
      } else {
        ++it;
      }
    }
  }

  RateLimit limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The service's limits on rides and leaderboard loads.
struct RateLimits {
  RateLimit ridePerProfile{10, 20};
  RateLimit ridePerAddress{200, 600};
  RateLimit boardPerProfile{30, 120};
  RateLimit boardPerAddress{600, 6000};
};

}  // namespace cragway::server
