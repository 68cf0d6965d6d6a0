#include "level/HouseSpotView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/VehicleDescriptor.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Raycaster.h"
#include "engine/ui/RectTransform.h"
#include "level/HouseSpotArt.h"
#include "services/Localization.h"
#include "vehicles/CarScript.h"
#include "vehicles/HovercraftScript.h"

using namespace engine;

namespace cragway {

using namespace spotart;

ENGINE_REGISTER_COMPONENT(HouseSpotView)
ENGINE_REGISTER_COMPONENT(HouseSpotPicture)

namespace {

// The fixed step the rides were recorded at.
constexpr float kStep = 0.02f;

Vec2 Rotate(Vec2 v, float degrees) {
  const float a = degrees * kDeg2Rad, c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

float ZDegrees(const Quat& q) { return q.eulerAngles().z; }

}  // namespace

bool HouseSpotView::Begin(Setup setup, GhostFile ride) {
  setup_ = std::move(setup);
  Decode(ride);
  GameObject& root = gameObject();
  if (keys_.size() < 2 || !BuildVehicle(root, setup_.vehicle)) {
    Log::Warning("House spot of '" + setup_.vehicle + "' cannot be shown");
    return false;
  }
  BuildGround(root);
  {
    GameObject* cam = GameObject::CreateChild(root, "Spot Camera");
    auto* c = cam->AddComponent<Camera>();
    c->orthographic = true;
    c->orthographicSize = 4.2f;
    c->clearFlags = CameraClearFlags::SolidColor;
    c->backgroundColor = WorldPalette(setup_.world).sky;
    c->cullingMask = 1u << kLayer;
    // Into a picture the spot's interface shows over everything else.
    picture_ = std::make_shared<RenderTexture>(std::max(Screen::width(), 16), std::max(Screen::height(), 16));
    c->targetTexture = picture_;
    camera_ = &cam->transform();
  }
  BuildCanvas();
  startFrame_ = Time::frameCount();
  cameraY_ = CameraHeight(keys_.front());
  Place(0);
  return true;
}

void HouseSpotView::Decode(GhostFile& ride) {
  keys_.clear();
  Vec2 p{static_cast<float>(ride.OriginX) / 100.0f, static_cast<float>(ride.OriginY) / 100.0f};
  float r = static_cast<float>(ride.OriginR);
  int64_t frame = 0;
  keys_.push_back({0, p, r});
  while (auto s = ride.Get()) {
    frame += std::max<int64_t>((*s)[0], 1);
    p += Vec2{static_cast<float>((*s)[1]) / 100.0f, static_cast<float>((*s)[2]) / 100.0f};
    r += static_cast<float>((*s)[3]);
    keys_.push_back({static_cast<float>(frame) * kStep, p, r});
  }
  // The spot starts just before the vehicle moves off.
  size_t first = 0;
  while (first + 1 < keys_.size() && Vec2::Distance(keys_[first + 1].position, keys_.front().position) < 0.05f) ++first;
  if (first > 0 && first + 2 < keys_.size()) {
    const float start = std::max(0.0f, keys_[first].time - 0.5f);
    keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(first));
    for (Key& k : keys_) k.time -= start;
    keys_.front().time = 0;
  }
}

HouseSpotView::Key HouseSpotView::PoseAt(float t) const {
  // A ride shorter than the spot stays where it ended (past the finish line).
  t = std::clamp(t, 0.0f, keys_.back().time);
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const Key& k) { return v < k.time; });
  if (it == keys_.begin()) return keys_.front();
  if (it == keys_.end()) return keys_.back();
  const Key& b = *it;
  const Key& a = *(it - 1);
  const float u = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1.0f;
  return {t, a.position + (b.position - a.position) * u, a.rotation + (b.rotation - a.rotation) * u};
}

bool HouseSpotView::BuildVehicle(GameObject& root, const std::string& vehicle) {
  const VehicleDescriptor* d = VehicleDescriptor::Find(vehicle);
  const Prefab* prefab = d ? d->vehicle.get() : nullptr;
  if (!prefab) return false;
  // The spot's root is inactive while it is built: the copy's components do
  // not wake, so no physics body, sound or driving script ever starts.
  GameObject* copy = Instantiate(*prefab, &root);
  if (!copy) return false;
  copy->setName("Spot Vehicle");
  copy->setTag("Untagged");  // the scenes look for their own vehicle by its tag
  auto* car = copy->GetComponent<CarScript>();
  GameObject* chassis = car ? car->chassis.get() : nullptr;
  if (!chassis) {
    Object::DestroyImmediate(copy);
    return false;
  }
  const Vec3 c = chassis->transform().position();
  const float restRotation = ZDegrees(chassis->transform().rotation());
  float lowest = c.y;
  bool wheels = false;
  for (Rigidbody2D* body : copy->GetComponentsInChildren<Rigidbody2D>(true)) {
    Transform& t = body->transform();
    Part part;
    part.transform = &t;
    part.offset = Vec2{t.position().x - c.x, t.position().y - c.y};
    part.rotation = ZDegrees(t.rotation()) - restRotation;
    GameObject& g = body->gameObject();
    const bool wheel = car && (&g == car->frontWheel.get() || &g == car->rearWheel.get());
    if (auto* circle = g.GetComponent<CircleCollider2D>(); wheel && circle) {
      part.wheelRadius = std::max(0.05f, circle->radius());
      lowest = std::min(lowest, t.position().y - part.wheelRadius);
      wheels = true;
    }
    parts_.push_back(part);
  }
  // The hovercraft floats at its ground distance (that of an unupgraded one,
  // as the bundled rides are ridden).
  if (wheels) groundBelowChassis_ = c.y - lowest;
  else if (auto* hover = dynamic_cast<HovercraftScript*>(car)) groundBelowChassis_ = hover->minGroundDistance;
  // Only what draws stays: transforms, renderers (particles aside) and meshes.
  std::vector<Component*> all;
  copy->GetComponentsInChildren(all, true);
  std::vector<Component*> strip;
  for (Component* comp : all) {
    if (dynamic_cast<Transform*>(comp) || dynamic_cast<MeshFilter*>(comp)) continue;
    if (dynamic_cast<Renderer*>(comp) && !dynamic_cast<ParticleSystem*>(comp)) continue;
    strip.push_back(comp);
  }
  // Joints before the bodies they hold, scripts first of all.
  std::stable_sort(strip.begin(), strip.end(), [](Component* a, Component* b) {
    return (dynamic_cast<Rigidbody2D*>(a) != nullptr) < (dynamic_cast<Rigidbody2D*>(b) != nullptr);
  });
  for (Component* comp : strip) Object::DestroyImmediate(comp);
  copy->setLayerRecursively(kLayer);
  return !parts_.empty();
}

void HouseSpotView::BuildGround(GameObject& root) {
  // The ground is where the wheels were: the lowest wheel point over each
  // half unit of the ride, joined up and smoothed.
  constexpr float kBin = 0.5f;
  float minX = keys_.front().position.x, maxX = minX;
  for (const Key& k : keys_) minX = std::min(minX, k.position.x), maxX = std::max(maxX, k.position.x);
  minX -= 30;
  maxX += 30;
  const size_t n = static_cast<size_t>((maxX - minX) / kBin) + 1;
  std::vector<float> y(n, std::numeric_limits<float>::infinity());
  auto mark = [&](float x, float h) {
    const auto i = static_cast<size_t>(std::clamp((x - minX) / kBin, 0.0f, static_cast<float>(n - 1)));
    y[i] = std::min(y[i], h);
  };
  for (const Key& k : keys_) {
    bool any = false;
    for (const Part& p : parts_) {
      if (p.wheelRadius <= 0) continue;
      const Vec2 w = k.position + Rotate(p.offset, k.rotation);
      mark(w.x, w.y - p.wheelRadius);
      any = true;
    }
    if (!any) mark(k.position.x, k.position.y - groundBelowChassis_);
  }
  // Gaps take the line between their neighbours; the ends run flat.
  size_t last = n;
  for (size_t i = 0; i < n; ++i) {
    if (std::isinf(y[i])) continue;
    if (last == n) {
      for (size_t j = 0; j < i; ++j) y[j] = y[i];
    } else {
      for (size_t j = last + 1; j < i; ++j)
        y[j] = y[last] + (y[i] - y[last]) * static_cast<float>(j - last) / static_cast<float>(i - last);
    }
    last = i;
  }
  if (last == n) return;
  for (size_t j = last + 1; j < n; ++j) y[j] = y[last];
  std::vector<Vec2> line(n), hills(n);
  for (size_t i = 0; i < n; ++i) {
    const float prev = y[i > 0 ? i - 1 : i], next = y[i + 1 < n ? i + 1 : i];
    const float x = minX + static_cast<float>(i) * kBin;
    line[i] = {x, std::min(y[i], (prev + 2 * y[i] + next) * 0.25f) + kDepthOffset};
    hills[i] = {x, y[i] + 2.5f + 1.6f * std::sin(x * 0.11f) + 0.8f * std::sin(x * 0.37f + 1.3f) + kDepthOffset};
  }
  const Palette colours = WorldPalette(setup_.world);
  Band(root, "Spot Hills", hills, 60, 30, colours.hills);
  Band(root, "Spot Ground", line, 60, 2, colours.ground);
  std::vector<Vec2> grass = line;
  for (Vec2& g : grass) g.y += 0.06f;
  Band(root, "Spot Grass", grass, 0.32f, 1.5f, colours.grass);
}

void HouseSpotView::BuildCanvas() {
  GameObject* root = GameObject::Create("House Spot Canvas");
  root->SetActive(false);
  root->setLayer(5);
  GameObject::DontDestroyOnLoad(root);
  root->AddComponent<RectTransform>();
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = 900;  // over the scenes' interfaces
  auto* scaler = root->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1280, 720};
  scaler->screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
  root->AddComponent<GraphicRaycaster>();
  canvas->UpdateRootRect();
  canvas_ = root;

  // The replay over the whole screen; clicks stop here, so nothing below the
  // spot can be pressed while it runs.
  {
    GameObject* g = GameObject::CreateChild(*root, "Picture");
    g->setLayer(5);
    auto* rt = g->AddComponent<RectTransform>();
    rt->setAnchorMin({0, 0});
    rt->setAnchorMax({1, 1});
    rt->setSizeDelta({0, 0});
    auto* picture = g->AddComponent<HouseSpotPicture>();
    picture->texture = picture_;
    pictureView_ = picture;
    picture->raycastTarget = true;
  }
  // The top band: who this is from and what it shows.
  {
    RectTransform* band = UiRect(*root, "Caption Band", {0.5f, 1}, {0, 0}, {1280, 120});
    band->setAnchorMin({0, 1});
    band->setAnchorMax({1, 1});
    band->setSizeDelta({0, 120});
    auto* img = band->gameObject().AddComponent<Image>();
    img->color = {0, 0, 0, 0.45f};
    img->raycastTarget = false;
    UiText(band->gameObject(), "From", {0, 1}, {28, -10}, {520, 30}, 20, TextAnchor::UpperLeft,
           Localization::GetText("spot.from"))
        ->color = {1, 0.85f, 0.4f, 1};
    UiText(band->gameObject(), "Caption", {0, 1}, {28, -44}, {900, 64}, 40, TextAnchor::UpperLeft, setup_.caption)
        ->fontStyle = FontStyle::Bold;
  }
  // Top right: the count-down, then the skip (or close) button in its place.
  countdown_ = UiText(*root, "Countdown", {1, 1}, {-28, -36}, {300, 48}, 24, TextAnchor::MiddleRight, "");
  Text* skipCaption = nullptr;
  skip_ = UiButton(*root, "Skip", {1, 1}, {-28, -32}, {200, 56}, {0.95f, 0.95f, 0.92f, 1}, 24,
                   Localization::GetText(setup_.rewarded ? "spot.skip" : "spot.close"), &skipCaption);
  skipCaption_ = skipCaption;
  skip_->gameObject().SetActive(false);
  Ref<HouseSpotView> self(this);
  skip_->onClick.AddListener([self] {
    if (self) self->Skip();
  });
  // Bottom: the way to what the spot shows.
  action_ = UiButton(*root, "Action", {0.5f, 0}, {0, 44}, {420, 76}, {0.93f, 0.62f, 0.16f, 1}, 30, setup_.action);
  action_->onClick.AddListener([self] {
    if (self) self->Open();
  });
  // The time line along the bottom edge.
  {
    RectTransform* track = UiRect(*root, "Progress Track", {0.5f, 0}, {0, 0}, {1280, 8});
    track->setAnchorMin({0, 0});
    track->setAnchorMax({1, 0});
    track->setSizeDelta({0, 8});
    track->gameObject().AddComponent<Image>()->color = {0, 0, 0, 0.5f};
    RectTransform* bar = UiRect(track->gameObject(), "Progress", {0, 0.5f}, {0, 0}, {0, 8});
    bar->setAnchorMin({0, 0});
    bar->setAnchorMax({0, 1});
    bar->gameObject().AddComponent<Image>()->color = {1, 0.8f, 0.25f, 1};
    progress_ = bar;
  }
  root->SetActive(true);
}

void HouseSpotView::Place(float t) {
  const Key pose = PoseAt(t);
  const Vec2 before = chassis_;
  chassis_ = pose.position;
  if (t > 0) travelled_ += (chassis_ - before).x;
  for (Part& p : parts_) {
    Transform* tr = p.transform.get();
    if (!tr) continue;
    const Vec2 at = pose.position + Rotate(p.offset, pose.rotation);
    float rotation = pose.rotation + p.rotation;
    if (p.wheelRadius > 0) rotation -= travelled_ / p.wheelRadius * kRad2Deg;
    tr->setPosition({at.x, at.y + kDepthOffset, tr->position().z});
    tr->setRotation(Quat::Euler(0, 0, rotation));
  }
  if (Transform* cam = camera_.get()) {
    const float dt = std::clamp(Time::unscaledDeltaTime(), 0.0f, 0.1f);
    cameraY_ += (CameraHeight(pose) - cameraY_) * std::min(1.0f, dt * 3.0f);
    cam->setPosition({pose.position.x + 2.5f, cameraY_ + kDepthOffset, -10});
  }
}

void HouseSpotView::FollowWindowSize() {
  // A window resized during the spot gets a picture of its new size.
  const int w = std::max(Screen::width(), 16), h = std::max(Screen::height(), 16);
  if (!picture_ || (picture_->width() == w && picture_->height() == h)) return;
  picture_ = std::make_shared<RenderTexture>(w, h);
  if (Transform* cam = camera_.get())
    if (auto* c = cam->GetComponent<Camera>()) c->targetTexture = picture_;
  if (pictureView_) pictureView_->texture = picture_;
}

float HouseSpotView::CameraHeight(const Key& pose) const {
  // A little above the chassis; lower for a vehicle that floats high, so
  // the ground stays in the picture.
  return pose.position.y + 0.8f - std::max(0.0f, groundBelowChassis_ - 0.9f) * 0.6f;
}

bool HouseSpotView::skipShown() const { return skip_ && skip_->gameObject().activeSelf(); }

Vec3 HouseSpotView::vehiclePosition() const { return {chassis_.x, chassis_.y + kDepthOffset, 0}; }

void HouseSpotView::Update() {
  if (ended_) return;
  elapsed_ += std::clamp(Time::unscaledDeltaTime(), 0.0f, 0.25f);
  if (elapsed_ >= setup_.duration) {
    End(ShowResult::Finished);
    return;
  }
  Place(elapsed_);
  FollowWindowSize();
  const float left = setup_.duration - elapsed_;
  const bool skippable = elapsed_ >= setup_.skipAfter;
  if (skip_ && skippable != skip_->gameObject().activeSelf()) skip_->gameObject().SetActive(skippable);
  if (Text* t = countdown_.get()) {
    // Before the button: when it comes; after it: when the reward comes.
    const int seconds = static_cast<int>(std::ceil(skippable ? left : setup_.skipAfter - elapsed_));
    std::string line;
    if (skippable && setup_.rewarded) line = Localization::GetText("spot.rewardIn");
    else if (!skippable) line = Localization::GetText(setup_.rewarded ? "spot.skipIn" : "spot.closeIn");
    if (const size_t at = line.find("{0}"); at != std::string::npos) line.replace(at, 3, std::to_string(seconds));
    t->setText(line);
    // Beside the button once it shows, alone in its place before.
    if (auto* rt = t->gameObject().GetComponent<RectTransform>())
      rt->setAnchoredPosition(skippable ? Vec2{-250, -36} : Vec2{-28, -36});
  }
  if (RectTransform* bar = progress_.get()) {
    if (auto* parent = bar->gameObject().parent() ? bar->gameObject().parent()->GetComponent<RectTransform>() : nullptr)
      bar->setSizeDelta({parent->rect().width * std::clamp(elapsed_ / setup_.duration, 0.0f, 1.0f), 0});
  }
  // Keys: Escape skips or closes once allowed, Return takes the spot's
  // button; not in the frame of the key press that opened the spot.
  if (Time::frameCount() <= startFrame_) return;
  // A controller's B and A do the same.
  if (skippable && (Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::JoystickButton1))) Skip();
  else if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter) ||
           Input::GetKeyDown(KeyCode::JoystickButton0))
    Open();
}

void HouseSpotView::Skip() {
  if (ended_ || elapsed_ < setup_.skipAfter) return;
  End(elapsed_ >= setup_.duration ? ShowResult::Finished : ShowResult::Skipped);
}

void HouseSpotView::Open() {
  if (ended_) return;
  SpotLinks::Request(setup_.link);
  // A rewarded spot left before its end gives nothing; the post-roll has no reward.
  End(elapsed_ >= setup_.duration || !setup_.rewarded ? ShowResult::Finished : ShowResult::Skipped);
}

void HouseSpotView::End(ShowResult result) {
  if (ended_) return;
  ended_ = true;
  if (GameObject* c = canvas_.get()) Object::Destroy(c);
  Object::Destroy(&gameObject());
  if (auto done = std::exchange(setup_.onFinish, {})) done(result);
}

void HouseSpotView::OnDestroy() {
  if (GameObject* c = canvas_.get()) Object::Destroy(c);
}

}  // namespace cragway
