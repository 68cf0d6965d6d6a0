#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "tests/engine/ui/UiScene.h"
#include "tests/support/TestEnvironment.h"

namespace cragway::test {
namespace {

using engine::Vec2;

class RectTransformTest : public WorldTest {
 protected:
  // A canvas that places its rectangles in screen pixels.
  static engine::Canvas* PixelCanvas() {
    engine::Canvas* canvas = MakeCanvas("Canvas");
    canvas->gameObject().AddComponent<engine::CanvasScaler>()->uiScaleMode =
        engine::CanvasScaler::ScaleMode::ConstantPixelSize;
    return canvas;
  }
  void TearDown() override {
    engine::Screen::SetSize(1280, 720);
    WorldTest::TearDown();
  }
};

struct AnchorCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  // Screen corners (bottom-left, top-right) at 800x600 and at 1600x900.
  Vec2 small0, small1, large0, large1;
};

// The canvas scales a reference of 800x600 to the screen's width: scale 1
// at 800x600, scale 2 at 1600x900 (a canvas of 800x450 units).
const AnchorCase kAnchorCases[] = {
    {"centred box", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100},
     {300, 250}, {500, 350}, {600, 350}, {1000, 550}},
    {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50},
     {690, 540}, {790, 590}, {1380, 780}, {1580, 880}},
    {"bottom bar stretched across", {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-40, 60},
     {20, 20}, {780, 80}, {40, 40}, {1560, 160}},
};

TEST_F(RectTransformTest, AnchoredRectsFollowTheScreenAtTwoResolutions) {
  engine::Canvas* canvas = MakeCanvas("Canvas");
  auto* scaler = canvas->gameObject().AddComponent<engine::CanvasScaler>();
  scaler->uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {800, 600};
  scaler->matchWidthOrHeight = 0;
  std::vector<engine::RectTransform*> rects;
  for (const AnchorCase& c : kAnchorCases) {
    auto* rt = MakeRect(canvas->gameObject(), c.name, {}, {});
    rt->setAnchorMin(c.anchorMin);
    rt->setAnchorMax(c.anchorMax);
    rt->setPivot(c.pivot);
    rt->setAnchoredPosition(c.anchoredPosition);
    rt->setSizeDelta(c.sizeDelta);
    rects.push_back(rt);
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) engine::Screen::SetSize(800, 600);
    else engine::Screen::SetSize(1600, 900);
    Frames(1);
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), pass == 0 ? 1.0f : 2.0f);
    for (size_t i = 0; i < rects.size(); ++i) {
      const AnchorCase& c = kAnchorCases[i];
      SCOPED_TRACE(std::string(c.name) + (pass == 0 ? " at 800x600" : " at 1600x900"));
      engine::Vec3 w[4];
      rects[i]->GetWorldCorners(w);
      Vec2 want0 = pass == 0 ? c.small0 : c.large0, want1 = pass == 0 ? c.small1 : c.large1;
      EXPECT_NEAR(w[0].x, want0.x, 1e-3f);
      EXPECT_NEAR(w[0].y, want0.y, 1e-3f);
      EXPECT_NEAR(w[2].x, want1.x, 1e-3f);
      EXPECT_NEAR(w[2].y, want1.y, 1e-3f);
    }
  }
}

TEST_F(RectTransformTest, MatchingHeightOrABlendScalesByTheHeightOrTheLogMean) {
  engine::CanvasScaler scaler;
  scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
  scaler.referenceResolution = {800, 600};
  scaler.matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor(1600, 300), 0.5f);
  scaler.matchWidthOrHeight = 0.5f;
  EXPECT_NEAR(scaler.ComputeScaleFactor(1600, 300), 1.0f, 1e-5f);  // 2x and 0.5x meet at 1x
}

TEST_F(RectTransformTest, ThePlayersInterfaceScaleGrowsACanvasOnlyAsFarAsItsLayoutFits) {
  struct Case {
    float userScale;
    engine::Vec2 minimum;  // {0, 0}: the reference resolution
    float w, h, factor;
  };
  const Case cases[] = {
      {1.0f, {640, 360}, 1280, 720, 1.0f},   // 100 %: the plain fit
      {1.5f, {640, 360}, 1280, 720, 1.5f},   // room to spare
      {2.0f, {1040, 600}, 1280, 720, 1.2f},  // capped where the layout still fits
      {2.0f, {0, 0}, 1280, 720, 1.0f},       // a layout that fills its reference stays on screen
      {2.0f, {0, 0}, 2560, 720, 1.0f},       // ...also in a wide window (the height decides)
      {1.5f, {1040, 600}, 640, 360, 0.6f},   // a small window: grown only until the layout fills it
      {0.5f, {0, 0}, 1280, 720, 0.5f},       // shrinking always fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.userScale << " at " << c.w << "x" << c.h << ", minimum " << c.minimum.x);
    engine::CanvasScaler scaler;
    scaler.uiScaleMode = engine::CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {1280, 720};
    scaler.screenMatchMode = engine::CanvasScaler::ScreenMatchMode::Expand;
    scaler.minimumLayoutSize = c.minimum;
    engine::CanvasScaler::SetUserScale(c.userScale);
    EXPECT_NEAR(scaler.ComputeScaleFactor(c.w, c.h), c.factor, 1e-5f);
  }
  engine::CanvasScaler::SetUserScale(1);
  engine::CanvasScaler constant;
  engine::CanvasScaler::SetUserScale(2);
  EXPECT_FLOAT_EQ(constant.ComputeScaleFactor(1280, 720), 1.0f) << "a constant pixel size is the author's";
  engine::CanvasScaler::SetUserScale(1);
}

TEST_F(RectTransformTest, MovingTheTransformMovesTheAnchoredPosition) {
  engine::Canvas* canvas = MakeCanvas("Canvas");
  engine::Screen::SetSize(800, 600);
  Frames(1);
  auto* rt = MakeRect(canvas->gameObject(), "Box", {10, 20}, {50, 50});
  // Placed in world (screen) space, as code that positions markers does.
  rt->transform().setPosition({500, 400, 0});
  EXPECT_NEAR(rt->anchoredPosition().x, 100, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition().y, 100, 1e-3f);
  Frames(1);  // the UI pass keeps the move instead of snapping back
  EXPECT_NEAR(rt->transform().position().x, 500, 1e-3f);
  EXPECT_NEAR(rt->transform().position().y, 400, 1e-3f);
  // Reparenting keeps the world position, and the size stays with the anchors.
  auto* other = MakeRect(canvas->gameObject(), "Other", {-200, 0}, {300, 300});
  rt->transform().SetParent(&other->transform(), true);
  Frames(1);
  EXPECT_NEAR(rt->transform().position().x, 500, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition().x, 300, 1e-3f);
  EXPECT_EQ(rt->rect().width, 50);
}

// The UI pass keeps its walk of the canvas from frame to frame while the
// hierarchy keeps its shape; every kind of change must still show on the
// next frame.
TEST_F(RectTransformTest, TheKeptUiPassFollowsChangesMadeBetweenFrames) {
  engine::Screen::SetSize(800, 600);
  engine::Canvas* canvas = MakeCanvas("Canvas");
  auto* panel = MakeRect(canvas->gameObject(), "Panel", {0, 0}, {400, 200});
  auto* box = MakeRect(panel->gameObject(), "Box", {0, 0}, {50, 50}, {1, 1});  // top-right corner of the panel
  auto* image = box->gameObject().AddComponent<engine::Image>();
  auto* other = MakeRect(canvas->gameObject(), "Other", {-300, 0}, {100, 100});
  Frames(2);
  engine::UiSystem* ui = engine::UiSystem::Get();
  ASSERT_NE(ui, nullptr);
  auto listed = [&] {
    for (const auto& g : ui->GraphicsOf(*canvas))
      if (g.get() == image) return true;
    return false;
  };
  ASSERT_NEAR(box->transform().position().x, 600, 1e-3f);
  ASSERT_TRUE(listed());

  // An animation writes the panel's size straight into its fields: the box
  // follows the panel's corner on the next frame.
  auto* anim = panel->gameObject().AddComponent<engine::Animation>();
  engine::Json clip = {{"curves", engine::Json::array({{{"property", "sizeDelta.x"},
                                                        {"keys", engine::Json::array({engine::Json::array({0, 600}), engine::Json::array({0.01, 600})})}}})}};
  anim->SetClip(engine::AnimationClip::FromJson(clip, "Grow", "test"));
  anim->Play();
  Frames(2);
  EXPECT_NEAR(panel->sizeDelta().x, 600, 1e-3f);
  EXPECT_NEAR(box->transform().position().x, 700, 1e-3f);

  // Switching the graphic off and on changes the listed graphics.
  image->setEnabled(false);
  Frames(1);
  EXPECT_FALSE(listed());
  image->setEnabled(true);
  Frames(1);
  EXPECT_TRUE(listed());

  // Moved to another parent without keeping the world pose: the local
  // position stays and counts as a move from the new parent's corner.
  box->transform().SetParent(&other->transform(), false);
  Frames(1);
  EXPECT_NEAR(box->transform().position().x, 100 + 300, 1e-3f);
  EXPECT_NEAR(box->anchoredPosition().x, 250, 1e-3f);

  // A Transform moved by a script is taken into the anchored position on the
  // next frame, so a later resize of the parent carries it with the anchor.
  box->transform().setPosition({120, 300, 0});
  Frames(1);
  other->setSizeDelta({200, 100});
  EXPECT_NEAR(box->transform().position().x, 170, 1e-3f);

  // Deactivated and back: still placed and listed.
  box->gameObject().SetActive(false);
  Frames(1);
  EXPECT_FALSE(listed());
  box->gameObject().SetActive(true);
  Frames(1);
  EXPECT_TRUE(listed());
  EXPECT_NEAR(box->transform().position().x, 170, 1e-3f);

  // A graphic made in another scene and then moved under the canvas.
  engine::GameObject* stray = engine::GameObject::Create("Stray");
  engine::GameObject::DontDestroyOnLoad(stray);
  stray->AddComponent<engine::RectTransform>();
  auto* strayImage = stray->AddComponent<engine::Image>();
  Frames(1);
  stray->transform().SetParent(&panel->transform(), false);
  Frames(1);
  bool found = false;
  for (const auto& g : ui->GraphicsOf(*canvas)) found = found || g.get() == strayImage;
  EXPECT_TRUE(found);
}

struct PlacementChangeCase {
  const char* name;
  // Changes one input of the placement between frames; `panel` is anchored
  // at the canvas's top-right, `box` at the panel's top-right, `leaf` in the
  // middle of the box.
  std::function<void(engine::Canvas&, engine::RectTransform& panel, engine::RectTransform& box,
                     engine::RectTransform& leaf)> change;
};

// Writes one channel of a vector field straight into its object, as an
// animation does (through the field list, past the setters).
void WriteField(engine::Component& c, const std::string& field, int channel, float value) {
  struct Finder final : engine::Fields {
    std::string name;
    void* found = nullptr;
    void visit(const char* n, void* value, const engine::FieldCodec&) override {
      if (name == n) found = value;
    }
  } finder;
  finder.name = field;
  c.Reflect(finder);
  ASSERT_NE(finder.found, nullptr) << field;
  static_cast<float*>(finder.found)[channel] = value;
}

const PlacementChangeCase kPlacementChangeCases[] = {
    {"anchors written past the setters",
     [](auto&, auto&, auto& box, auto&) { WriteField(box, "anchorMin", 0, 0.25f); }},
    {"pivot written past the setters", [](auto&, auto&, auto& box, auto&) { WriteField(box, "pivot", 1, 0); }},
    {"anchored position written past the setters",
     [](auto&, auto& panel, auto&, auto&) { WriteField(panel, "anchoredPosition", 0, -60); }},
    {"size written past the setters", [](auto&, auto& panel, auto&, auto&) { WriteField(panel, "sizeDelta", 1, 300); }},
    {"anchored position set", [](auto&, auto& panel, auto&, auto&) { panel.setAnchoredPosition({-100, -120}); }},
    {"leaf moved through its Transform",
     [](auto&, auto&, auto&, auto& leaf) { leaf.transform().setLocalPosition({7, -3, 0}); }},
    {"box moved through its Transform", [](auto&, auto&, auto& box, auto&) { box.transform().setPosition({100, 100, 0}); }},
    {"panel rotated and scaled through its Transform",
     [](auto&, auto& panel, auto&, auto&) {
       panel.transform().setLocalEulerAngles({0, 0, 90});
       panel.transform().setLocalScale({2, 2, 1});
     }},
    {"screen resized", [](auto&, auto&, auto&, auto&) { engine::Screen::SetSize(1024, 600); }},
    {"canvas scale changed",
     [](engine::Canvas& canvas, auto&, auto&, auto&) {
       canvas.GetComponent<engine::CanvasScaler>()->scaleFactor = 2;
     }},
};

TEST_F(RectTransformTest, EveryKindOfChangeToAPlacementInputIsPlacedOnTheNextFrame) {
  for (const PlacementChangeCase& c : kPlacementChangeCases) {
    SCOPED_TRACE(c.name);
    engine::Runtime::Reset();
    engine::Screen::SetSize(800, 600);
    engine::Canvas* canvas = PixelCanvas();
    auto* panel = MakeRect(canvas->gameObject(), "Panel", {-150, -100}, {300, 200}, {1, 1});
    auto* box = MakeRect(panel->gameObject(), "Box", {-25, -25}, {50, 50}, {1, 1});
    auto* leaf = MakeRect(box->gameObject(), "Leaf", {0, 0}, {10, 10});
    leaf->gameObject().AddComponent<engine::Image>();
    auto* other = MakeRect(canvas->gameObject(), "Other", {0, 0}, {10, 10});
    Frames(3);
    const engine::Vec3 before = leaf->transform().position();

    c.change(*canvas, *panel, *box, *leaf);
    Frames(1);
    // The leaf's world position changed...
    EXPECT_GT((leaf->transform().position() - before).magnitude(), 1.0f);
    // ...and the kept pass placed every rectangle as a full placement from
    // the canvas does: placing again moves nothing.
    std::vector<engine::Vec3> placed;
    for (auto* rt : {panel, box, leaf, other}) placed.push_back(rt->transform().localPosition());
    canvas->rectTransform()->ApplySubtree();
    size_t i = 0;
    for (auto* rt : {panel, box, leaf, other}) {
      SCOPED_TRACE(rt->gameObject().name());
      EXPECT_EQ(rt->transform().localPosition(), placed[i++]);
    }
  }
}

// The kept pass leaves a hidden subtree alone while its parent rectangle
// stands; it must still follow a change of that rectangle while hidden, come
// out placed when shown, and not hold up the rectangles after it.
TEST_F(RectTransformTest, AHiddenSubtreeIsPlacedWhenItsParentChangesAndWhenShown) {
  engine::Screen::SetSize(800, 600);
  engine::Canvas* canvas = PixelCanvas();
  auto* hidden = MakeRect(canvas->gameObject(), "Hidden", {-150, -100}, {300, 200}, {1, 1});
  auto* inner = MakeRect(hidden->gameObject(), "Inner", {-25, -25}, {50, 50}, {1, 1});
  auto* after = MakeRect(canvas->gameObject(), "After", {0, 0}, {10, 10});
  hidden->gameObject().SetActive(false);
  Frames(3);
  // Everything where a full placement from the canvas puts it.
  auto placedInFull = [&] {
    std::vector<engine::Vec3> now;
    for (auto* rt : {hidden, inner, after}) now.push_back(rt->transform().localPosition());
    canvas->rectTransform()->ApplySubtree();
    size_t i = 0;
    for (auto* rt : {hidden, inner, after}) {
      SCOPED_TRACE(rt->gameObject().name());
      EXPECT_EQ(rt->transform().localPosition(), now[i++]);
    }
  };

  const float innerX = inner->transform().position().x;
  engine::Screen::SetSize(1024, 600);  // the canvas, parent of the hidden panel, grows
  Frames(1);
  EXPECT_NEAR(inner->transform().position().x, innerX + 224, 1e-3f);
  placedInFull();

  WriteField(*after, "anchoredPosition", 0, 40);  // past the setters, after the hidden subtree
  Frames(1);
  EXPECT_NEAR(after->transform().localPosition().x, 40, 1e-3f);

  WriteField(*inner, "anchoredPosition", 0, -100);  // while hidden...
  hidden->gameObject().SetActive(true);             // ...then shown
  Frames(1);
  EXPECT_NEAR(inner->transform().position().x, innerX + 224 - 75, 1e-3f);
  placedInFull();
}

}  // namespace
}  // namespace cragway::test
