/*
 * Connects the ghost track rules to vehicles in the scene. The base class finds the chassis and
 * numbers the fixed steps; the recorder passes the chassis pose for each step to its track, and
 * the player moves a kinematic chassis to the pose its track gives. Both turn themselves off in
 * Awake until the race starts. The player also strips its vehicle of what would make it act like a
 * driven one, and adds the renderer that gives it the ghost look.
 */
#include "ghosts/GhostVehicle.h"

#include <cmath>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics2d/HingeJoint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Projector.h"
#include "engine/render/Renderer.h"
#include "ghosts/GhostHelper.h"
#include "vehicles/CarScript.h"
#include "vehicles/HeadCollisionScript.h"

namespace cragway {

ENGINE_REGISTER_COMPONENT(GhostVehicle)
ENGINE_REGISTER_COMPONENT(GhostVehicleRecorder)
ENGINE_REGISTER_COMPONENT(GhostVehiclePlayer)
ENGINE_REGISTER_COMPONENT(GhostRenderer)

// ---- GhostVehicle ----

void GhostVehicle::Awake() {
  vehicle = GetComponent<CarScript>();
  if (vehicle && vehicle->chassis) chassisTransform = &vehicle->chassis->transform();
  if (!chassisTransform) {
    engine::Log::Error("Ghost component on " + name() + " without a vehicle chassis");
    // Falling back to the object's own transform keeps the pointer usable for the recorder, which
    // dereferences it without a test.
    chassisTransform = &transform();
  }
}

engine::Vec3 GhostVehicle::position() const { return chassisTransform ? chassisTransform->position() : engine::Vec3{}; }

void GhostVehicle::FixedUpdate() {
  // Counted before the call, so with `frame` starting at 0 the first step is numbered 1, as the
  // track rules expect.
  ++frame;
  DoFixedUpdate(frame);
}

// ---- recorder ----

void GhostVehicleRecorder::Awake() {
  // The base has to run first, since it finds the vehicle whose identifier is copied below.
  // Without a vehicle the identifier is an empty string, which still makes the file Valid.
  GhostVehicle::Awake();
  file = GhostFile();
  file.Vehicle = vehicle ? vehicle->identifier : std::string();
  setEnabled(false);  // enabled at the start of the race
}

// Must run before the first recorded step, because samples are differences from this origin.
void GhostVehicleRecorder::Start() { track.Begin(file, GhostHelper::GetGhostPosition(*chassisTransform)); }

void GhostVehicleRecorder::DoFixedUpdate(int64_t frameNumber) {
  track.Step(file, frameNumber, GhostHelper::GetGhostPosition(*chassisTransform));
}

void GhostVehicleRecorder::Freeze(float seconds) { GhostTrackRecorder::Freeze(file, seconds, engine::Time::fixedDeltaTime()); }

// ---- player ----

namespace {
void DestroyHeadCollision(engine::GameObject& root) {
  for (HeadCollisionScript* h : root.GetComponentsInChildren<HeadCollisionScript>(true))
    engine::Object::DestroyImmediate(h);
}
}  // namespace

void GhostVehiclePlayer::Awake() {
  GhostVehicle::Awake();
  // A ghost touches only the ground and itself: it never pushes the player's
  // vehicle and never takes a pickup (it keeps the "Player" tag).
  for (int layer = 0; layer < 32; ++layer)
    if (layer != GhostLayers::Ghost && layer != GhostLayers::Terrain)
      engine::Physics2D::IgnoreLayerCollision(GhostLayers::Ghost, layer, true);
  // The collision rules above go by layer, so they cover this vehicle only once it is on the ghost
  // layer.
  GhostLayers::SetLayer(gameObject(), GhostLayers::Ghost);
  if (vehicle) {
    vehicle->park = false;
    vehicle->setEnabled(false);
  }
  chassisBody = chassisTransform ? chassisTransform->GetComponent<engine::Rigidbody2D>() : nullptr;
  // A kinematic body ignores forces and goes where it is told, so gravity and contacts cannot pull
  // the chassis off its track.
  if (chassisBody) chassisBody->setBodyType(engine::RigidbodyType2D::Kinematic);
  DestroyHeadCollision(gameObject());
  for (engine::HingeJoint2D* j : gameObject().GetComponentsInChildren<engine::HingeJoint2D>(true)) {
    // Joints that can break become a hundred times stronger, for example 500 becomes 50000; an
    // infinite limit already means unbreakable and is left alone.
    if (!std::isinf(j->breakForce())) j->setBreakForce(j->breakForce() * 100);
    if (!std::isinf(j->breakTorque())) j->setBreakTorque(j->breakTorque() * 100);
  }
  renderer_ = gameObject().AddComponent<GhostRenderer>();
  setEnabled(false);  // enabled at the start of the race
}

// Repeats the removal done in Awake, for scripts added in between.
void GhostVehiclePlayer::Start() { DestroyHeadCollision(gameObject()); }

void GhostVehiclePlayer::Init() {
  // `file` must already hold the track, as the origin is read from it here.
  track.Init(file);
  engine::Vec3 p = transform().position();
  // Tracks carry no depth and MoveChassis sets only x and y, so this shift in z is made once here;
  // a second call would shift again.
  transform().setPosition({p.x, p.y, p.z + 1});
  MoveChassis();
}

void GhostVehiclePlayer::MoveChassis() {
  if (!chassisBody) return;
  chassisBody->MovePosition({track.restoredPosition.x, track.restoredPosition.y});
  chassisBody->MoveRotation(track.restoredRotation);
}

void GhostVehiclePlayer::DoFixedUpdate(int64_t frameNumber) {
  bool going = track.Step(file, frameNumber);
  if (!going) {
    // The track is over: the ghost stays where it is for the rest of the ride.
    for (engine::Rigidbody2D* b : gameObject().GetComponentsInChildren<engine::Rigidbody2D>(true))
      b->setBodyType(engine::RigidbodyType2D::Static);
    // Each further track step would add the last movement to the pose again, so stepping has to
    // stop here.
    setEnabled(false);
  }
  MoveChassis();
}

// ---- renderer ----

void GhostRenderer::Awake() {
  // One copy per source material, so renderers that shared a material still share its copy, while
  // other objects using the original keep their look.
  std::map<const engine::Material*, std::shared_ptr<engine::Material>> copies;
  for (engine::Renderer* r : gameObject().GetComponentsInChildren<engine::Renderer>(true)) {
    std::vector<std::shared_ptr<engine::Material>> list = r->sharedMaterials();
    bool changed = false;
    for (auto& m : list) {
      if (!m) continue;
      // Indexing inserts an empty pointer for a material not seen before, which is what the next
      // test looks for.
      auto& copy = copies[m.get()];
      if (!copy) {
        copy = std::make_shared<engine::Material>(*m, "Sprites/Ghost");
        ghostMaterials.push_back(copy);
      }
      m = copy;
      changed = true;
    }
    if (changed) r->setSharedMaterials(std::move(list));
  }
  for (engine::ParticleSystem* p : gameObject().GetComponentsInChildren<engine::ParticleSystem>(true))
    p->gameObject().SetActive(false);
  // Every projector, not only the blob shadow: any projected shadow or
  // light would draw solid under the translucent ghost.
  for (engine::Projector* p : gameObject().GetComponentsInChildren<engine::Projector>(true)) p->setEnabled(false);
}

void GhostRenderer::LateUpdate() {
  // The renderers hold these same copies, so setting the value here reaches them all without
  // visiting each one.
  for (auto& m : ghostMaterials) m->SetFloat("_Alpha", alpha);
}

}  // namespace cragway
