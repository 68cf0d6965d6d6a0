// Physics2D: the static facade of the one 2D physics world shared by all
// loaded scenes. Units are Box2D's (metres, kilograms, seconds); angles at
// this API are degrees, counterclockwise positive.
//
// Layers 0..31 collide according to a symmetric 32x32 matrix (all pairs on by
// default). Changes take effect on existing colliders at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Collider2D;
class Rigidbody2D;
class Transform;

enum class ForceMode2D { Force = 0, Impulse = 1 };

// Result of a ray cast; converts to false when nothing was hit.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Rigidbody2D* rigidbody = nullptr;  // the body the collider is attached to (null for static colliders)
  Transform* transform = nullptr;    // the collider's transform
  Vec2 point;
  Vec2 normal;
  float distance = 0;
  float fraction = 0;  // of the cast distance
  explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
 public:
  static constexpr uint32_t AllLayers = 0xFFFFFFFFu;
  static constexpr uint32_t IgnoreRaycastLayer = 1u << 2;
  static constexpr uint32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  // Distance below which the physics engine takes two points as one (its linear slop).
  static constexpr float kLinearSlop = 0.005f;

  // World gravity, default (0, -9.81).
  static Vec2 gravity();
  static void setGravity(Vec2 g);

  // Ray casts and overlap tests report trigger colliders (default true).
  static bool queriesHitTriggers();
  static void setQueriesHitTriggers(bool v);
  // A ray starting inside a collider reports it at distance 0 (default true).
  static bool queriesStartInColliders();
  static void setQueriesStartInColliders(bool v);

  static int velocityIterations();  // default 8
  static void setVelocityIterations(int n);
  static int positionIterations();  // default 3
  static void setPositionIterations(int n);

  // Wall-clock time inside the physics engine's own world step, summed over
  // the steps taken while timing is on (off by default: no clock reads).
  // For benchmarks that split a frame's cost; survives Runtime::Reset.
  static void setStepTiming(bool on);
  static double stepSeconds();

  // ---- layer collision matrix ----
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  // Bit i set: `layer` collides with layer i.
  static uint32_t GetLayerCollisionMask(int layer);
  static void SetLayerCollisionMask(int layer, uint32_t mask);

  // ---- queries ----
  // Closest hit along the ray within `distance`, on layers in `layerMask`.
  static RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = Infinity,
                              uint32_t layerMask = DefaultRaycastLayers);
  // Raycast(origins[i], {0, directionY}, distance, layerMask) into
  // results[i] for each of `count` vertical rays, the same answers with the
  // per-query setup done once.
  static void RaycastVertical(const Vec2* origins, size_t count, float directionY, float distance,
                              uint32_t layerMask, RaycastHit2D* results);
  // All hits, nearest first; returns their number.
  static int RaycastAll(Vec2 origin, Vec2 direction, std::vector<RaycastHit2D>& results, float distance = Infinity,
                        uint32_t layerMask = DefaultRaycastLayers);
  static Collider2D* OverlapPoint(Vec2 point, uint32_t layerMask = AllLayers);
  static Collider2D* OverlapCircle(Vec2 center, float radius, uint32_t layerMask = AllLayers);
  static int OverlapCircleAll(Vec2 center, float radius, std::vector<Collider2D*>& results,
                              uint32_t layerMask = AllLayers);

  static bool IsTouching(const Collider2D& a, const Collider2D& b);
  static bool IsTouchingLayers(const Collider2D& c, uint32_t layerMask = AllLayers);

  // Runs one physics step the way the frame loop does after FixedUpdate:
  // transforms moved by scripts reach their bodies, effectors push, Box2D
  // steps, transforms follow the bodies, overloaded joints break and the
  // contact callbacks are delivered.
  static void Simulate(float dt);
  // Brings the physics world up to date with the scene now (new colliders
  // and joints, moved transforms) instead of at the next step or query.
  static void SyncTransforms();

  // Number of steps run since the world was made (for tests and tools).
  static uint64_t stepCount();
};

}  // namespace engine
