// Large sprites drawn as their cells: the cells cover every texel that shows,
// the opaque ones only opaque texels, and the picture on screen is the one
// the whole quad gives, whether or not the opaque cells go ahead of the
// transparent queue.
#include <cmath>
#include <functional>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteCoverage.h"
#include "engine/render/SpriteRenderer.h"
#include "tests/engine/render/GlTestSupport.h"

using namespace engine;

namespace cragway::test {
namespace {

// A picture of `w` x `h` whose alpha at (x, y) (rows from the bottom) is
// `alpha(x, y)`; its colour varies with x and y so that misplaced texture
// coordinates show.
std::shared_ptr<Texture2D> Picture(int w, int h, const std::function<float(int, int)>& alpha) {
  auto t = std::make_shared<Texture2D>(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->SetPixel(x, y, {0.2f + 0.6f * static_cast<float>(x % 97) / 97.0f, 0.8f - 0.5f * static_cast<float>(y) / static_cast<float>(h), 0.3f,
                         alpha(x, y)});
  t->Apply();
  return t;
}

// A hill: opaque below a wavy skyline, a soft edge of 6 rows, empty above.
float Hill(int x, int y) {
  const float sky = 120.0f + 40.0f * std::sin(static_cast<float>(x) / 37.0f);
  const float d = sky - static_cast<float>(y);
  return d >= 6 ? 1.0f : d <= 0 ? 0.0f : d / 6.0f;
}

uint8_t AlphaAt(const Texture2D& t, int x, int y) { return t.rawData()[(static_cast<size_t>(y) * t.width() + x) * 4 + 3]; }

struct CoverageCase {
  const char* name;
  int w, h;
  std::function<float(int, int)> alpha;
  RectInt rect;
  bool someOpaque, someEmpty;
};

class CoverageOf : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageOf, CoversWhatShowsAndCallsOpaqueOnlyOpaqueTexels) {
  const CoverageCase& c = GetParam();
  auto t = Picture(c.w, c.h, c.alpha);
  const SpriteCoverage cov = SpriteCoverage::Compute(*t, c.rect);
  EXPECT_EQ(!cov.opaque.empty(), c.someOpaque);
  EXPECT_EQ(cov.emptyCells > 0, c.someEmpty);
  auto inside = [](const SpriteCoverage::Box& b, int x, int y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; };
  for (const SpriteCoverage::Box& b : cov.opaque) {
    ASSERT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= c.rect.width && b.y1 <= c.rect.height);
    // Opaque up to the margin beyond the box, where the texture has texels.
    for (int y = b.y0 - 2; y < b.y1 + 2; ++y)
      for (int x = b.x0 - 2; x < b.x1 + 2; ++x) {
        const int tx = c.rect.x + x, ty = c.rect.y + y;
        if (tx < 0 || ty < 0 || tx >= c.w || ty >= c.h) continue;
        ASSERT_EQ(AlphaAt(*t, tx, ty), 255) << "texel (" << tx << ", " << ty << ") under an opaque box";
      }
  }
  for (int y = 0; y < c.rect.height; ++y)
    for (int x = 0; x < c.rect.width; ++x) {
      if (AlphaAt(*t, c.rect.x + x, c.rect.y + y) == 0) continue;
      bool covered = false;
      for (const auto& b : cov.opaque) covered = covered || inside(b, x, y);
      for (const auto& b : cov.partial) covered = covered || inside(b, x, y);
      ASSERT_TRUE(covered) << "visible texel (" << x << ", " << y << ") of the rect in no cell";
    }
  // Partial cells never overlap (they are blended once each).
  for (size_t i = 0; i < cov.partial.size(); ++i)
    for (size_t j = i + 1; j < cov.partial.size(); ++j) {
      const auto &a = cov.partial[i], &b = cov.partial[j];
      EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CoverageOf,
    ::testing::Values(
        CoverageCase{"hill", 300, 200, Hill, {0, 0, 300, 200}, true, true},
        CoverageCase{"hill_in_an_atlas_rect", 300, 200, Hill, {17, 9, 250, 170}, true, true},
        CoverageCase{"opaque", 100, 70, [](int, int) { return 1.0f; }, {0, 0, 100, 70}, true, false},
        CoverageCase{"empty", 100, 70, [](int, int) { return 0.0f; }, {0, 0, 100, 70}, false, true},
        CoverageCase{"translucent", 100, 70, [](int, int) { return 0.5f; }, {0, 0, 100, 70}, false, false},
        // One translucent texel in an opaque picture: its cell and the
        // cells whose margin reaches it are blended, the rest stay opaque.
        CoverageCase{"one_soft_texel", 128, 128, [](int x, int y) { return x == 70 && y == 40 ? 0.5f : 1.0f; },
                     {0, 0, 128, 128}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- on screen ----

Camera* Ortho(Color background) {
  GameObject* g = GameObject::Create("Main Camera");
  g->setTag("MainCamera");
  g->transform().setPosition({0, 0, -10});
  Camera* c = g->AddComponent<Camera>();
  c->orthographic = true;
  c->orthographicSize = 5;
  c->backgroundColor = background;
  return c;
}

SpriteRenderer* AddSprite(const char* name, std::shared_ptr<Sprite> s, Vec3 at) {
  GameObject* g = GameObject::Create(name);
  g->transform().setPosition(at);
  auto* r = g->AddComponent<SpriteRenderer>();
  r->sprite = std::move(s);
  return r;
}

// A small red sign low in the view, where the hill is opaque, set apart
// from the hill by its sorting order.
enum class Sign {
  None,
  BehindDrawnLater,   // behind the hill, drawn after it: it shows
  InFrontDrawnEarlier,  // in front of the hill, drawn before it: the hill hides it
};

struct ScreenCase {
  const char* name;
  Sign sign;
  int drawCalls;  // with the hill drawn as its cells
};

class LargeSpriteOnScreen : public GlTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(LargeSpriteOnScreen, LooksAsTheWholeQuadDoes) {
  Ortho({0.9f, 0.9f, 1, 1});
  // Behind: a far layer of plain blue.
  auto blue = std::make_shared<Texture2D>(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) blue->SetPixel(x, y, {0.1f, 0.2f, 0.9f, 1});
  blue->Apply();
  AddSprite("far", Sprite::Create(blue, {0, 0, 4, 4}, {0.5f, 0.5f}, 0.25f), {0, 0, 5});
  // The hill, magnified 1.5 times (12 px per unit at 8 texels per unit),
  // flipped to mirror it: its skyline crosses the upper half of the view,
  // opaque cells fill the lower part.
  auto hill = Picture(640, 240, Hill);
  SpriteRenderer* hillR = AddSprite("hill", Sprite::Create(hill, {0, 0, 640, 240}, {0.5f, 0.5f}, 8), {3.3f, 6.0f, 1});
  hillR->flipX = true;
  ASSERT_NE(hillR->sprite->coverage(), nullptr);
  const Sign sign = GetParam().sign;
  if (sign != Sign::None) {
    auto red = std::make_shared<Texture2D>(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) red->SetPixel(x, y, {1, 0, 0, 1});
    red->Apply();
    const bool behind = sign == Sign::BehindDrawnLater;
    SpriteRenderer* signR = AddSprite("sign", Sprite::Create(red, {0, 0, 4, 4}, {0.5f, 0.5f}, 4), {0, -3, behind ? 3.0f : 0.0f});
    signR->sortingOrder = 1;
    if (!behind) hillR->sortingOrder = 2;
  }

  Frames(1);
  const int cellsCalls = RenderDevice::current()->stats().drawCalls;
  auto cells = ReadScreen();
  // The same frame with the hill as one blended quad: "Sprites/Ghost" at
  // alpha 1 draws what "Sprites/Default" does, and is never cut into cells.
  hillR->setSharedMaterial(std::make_shared<Material>(*SpriteRenderer::defaultMaterial(), "Sprites/Ghost"));
  Frames(1);
  auto whole = ReadScreen();

  EXPECT_EQ(cellsCalls, GetParam().drawCalls);
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!Near(cells->GetPixel(x, y), ToRgb(whole->GetPixel(x, y)), 2)) {
        if (differing++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << Near(cells->GetPixel(x, y), ToRgb(whole->GetPixel(x, y)), 2).message();
      }
  EXPECT_EQ(differing, 0);
  const bool red = static_cast<bool>(Near(cells->GetPixel(kWidth / 2, kHeight / 2 - 36), {255, 0, 0}));
  if (sign == Sign::BehindDrawnLater) {
    EXPECT_TRUE(red) << "the sign drawn later shows";
  }
  if (sign == Sign::InFrontDrawnEarlier) {
    EXPECT_FALSE(red) << "the sign drawn earlier stays under the hill";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, LargeSpriteOnScreen,
                         // Far layer, the hill's opaque cells ahead, its blended cells.
                         ::testing::Values(ScreenCase{"opaque_cells_ahead", Sign::None, 3},
                                           // The sign must stay in front: all of the hill is blended in
                                           // order (far layer, hill, sign).
                                           ScreenCase{"sign_in_front_by_order", Sign::BehindDrawnLater, 3},
                                           // The sign must stay hidden: likewise (far layer, sign, hill).
                                           ScreenCase{"sign_under_by_order", Sign::InFrontDrawnEarlier, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cragway::test
