// Terrain and dock pieces: meshes, colliders, the one-way surface and the layer rule.

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/CircleCollider2D.h"
#include "engine/physics2d/EdgeCollider2D.h"
#include "engine/physics2d/PlatformEffector2D.h"
#include "engine/physics2d/PolygonCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/MeshRenderer.h"
#include "tests/support/TestEnvironment.h"
#include "world/DockScript.h"
#include "world/TerrainScript.h"

namespace cragway::test {
namespace {

using namespace engine;

// Builds terrain and dock pieces in code and checks the mesh, colliders, effector and layer that
// come out. Piece only creates the component and fills in its fields. The build happens in the
// next frame, so tests set extra fields first, run a frame, and then read the result through
// MeshOf and GetComponent. The one-way tests go further and let the physics move a ball against
// the finished collider. Where one test runs several full set-ups, Runtime::Reset separates them.
class TerrainTest : public WorldTest {
 protected:
  template <class T>
  T* Piece(std::vector<Vec2> points, Rect bounds = {-3, -5, 6, 4}, bool ceiling = false, int layer = 0) {
    GameObject* g = GameObject::Create("piece");
    // Must come before AddComponent: the layer rule is applied while the component is being
    // created, so a layer set afterwards would come too late for it.
    g->setLayer(layer);
    // Added to an active object: created (layer rule) now, built when it starts.
    T* t = g->AddComponent<T>();
    t->points = std::move(points);
    t->bounds = bounds;
    t->ceiling = ceiling;
    return t;
  }
  // Dereferences the filter unchecked, so call it only after a frame has built the piece; a piece
  // without points never gets a MeshFilter.
  static const Mesh& MeshOf(const Component& c) { return *c.GetComponent<MeshFilter>()->mesh(); }

  // Drops (or throws up) a small ball at the piece and reports where it is after a second.
  static float BallAfterASecond(Vec2 from, Vec2 velocity) {
    // The ball stays in the scene when this returns, so a second ball in the same world needs a
    // starting place clear of the first.
    GameObject* b = GameObject::Create("ball");
    b->transform().setPosition({from.x, from.y, 0});
    auto* rb = b->AddComponent<Rigidbody2D>();
    b->AddComponent<CircleCollider2D>()->setRadius(0.1f);
    rb->setVelocity(velocity);
    for (int i = 0; i < 60; ++i) Runtime::Get().Frame(1.0 / 60);
    return rb->position().y;
  }
};

// One expected shape. topY and bandY are the heights of vertices 0 and 3, and the two collider
// points are the ends of the edge line, not of the surface.
struct ShapeCase {
  const char* name;
  bool ceiling;
  float topY, bandY;
  Vec2 firstColliderPoint, lastColliderPoint;
  std::vector<int32_t> firstSegment;  // indices 0..5
  float effectorTurn;
};

// Both cases use the same two points at y -1, so the differences come from the ceiling flag alone.
// The ground puts its top at -1 + 0.02 = -0.98 and its band at -1 - 0.8 = -1.8; the ceiling
// mirrors both to -1.02 and -0.2.
TEST_F(TerrainTest, GroundAndCeilingFromTwoPoints) {
  const ShapeCase cases[] = {
      {"ground", false, -0.98f, -1.8f, {-3, -5}, {3, -5}, {0, 5, 1, 1, 5, 6}, 0},
      {"ceiling", true, -1.02f, -0.2f, {3, -5}, {-3, -5}, {0, 1, 5, 5, 1, 6}, 180},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    auto* t = Piece<TerrainScript>({{-3, -1}, {3, -1}}, {-3, -5, 6, 4}, c.ceiling);
    Frames(1);
    const Mesh& m = MeshOf(*t);
    // Five vertices for each of the two points plus six for the end cap make 16. The one segment
    // takes 18 indices and the cap 12, which makes 30.
    ASSERT_EQ(m.vertices().size(), 16u);
    ASSERT_EQ(m.triangles().size(), 30u);
    ASSERT_EQ(m.uv().size(), 16u);
    EXPECT_FLOAT_EQ(m.vertices()[0].y, c.topY);
    EXPECT_FLOAT_EQ(m.vertices()[0].z, 1.075f);
    EXPECT_FLOAT_EQ(m.vertices()[1].z, -1.075f);
    EXPECT_FLOAT_EQ(m.vertices()[3].y, c.bandY);
    EXPECT_FLOAT_EQ(m.vertices()[4].y, -5);
    std::vector<int32_t> first(m.triangles().begin(), m.triangles().begin() + 6);
    // The ceiling lists the same two triangles in the opposite turning direction, so its surface
    // faces the other way.
    EXPECT_EQ(first, c.firstSegment);
    // The end cap is wound the same way for both.
    std::vector<int32_t> cap(m.triangles().begin() + 18, m.triangles().end());
    // Vertices 10 to 12 and 13 to 15 are the cap's two columns, numbered after the ten of the
    // points; two quads join them.
    EXPECT_EQ(cap, (std::vector<int32_t>{10, 13, 11, 11, 13, 14, 11, 14, 12, 12, 14, 15}));

    auto* edge = t->GetComponent<EdgeCollider2D>();
    ASSERT_NE(edge, nullptr);
    // The two surface points plus one extra at each end, down at the bounds' y of -5. A ceiling
    // swaps only these extra ends; the middle points keep their order.
    ASSERT_EQ(edge->pointCount(), 4);
    EXPECT_EQ(edge->points().front(), c.firstColliderPoint);
    EXPECT_EQ(edge->points()[1], (Vec2{-3, -1}));
    EXPECT_EQ(edge->points()[2], (Vec2{3, -1}));
    EXPECT_EQ(edge->points().back(), c.lastColliderPoint);
    EXPECT_TRUE(edge->usedByEffector());
    auto* oneWay = t->GetComponent<PlatformEffector2D>();
    ASSERT_NE(oneWay, nullptr);
    EXPECT_TRUE(oneWay->useOneWay());
    // Half a turn moves the effector's solid side from the top to the underside.
    EXPECT_FLOAT_EQ(oneWay->rotationalOffset(), c.effectorTurn);
    EXPECT_EQ(t->gameObject().layer(), 10);
  }
}

TEST_F(TerrainTest, GroundIsSolidFromAboveAndCeilingFromBelow) {
  Piece<TerrainScript>({{-3, 0}, {3, 0}}, {-3, -2, 6, 2});
  Frames(1);
  EXPECT_GT(BallAfterASecond({0, 1}, {0, 0}), 0.0f);   // lands on the ground
  // Starts at x 1 because the first ball is still at x 0. A ball merely resting on the surface has
  // its centre near 0.1, so 0.5 shows that it really went through.
  EXPECT_GT(BallAfterASecond({1, -1}, {0, 12}), 0.5f);  // passes up through it from below

  Runtime::Reset();
  // The bounds start at y 5, above the surface at 3, so the ceiling's body lies over the line that
  // the ball hits.
  Piece<TerrainScript>({{-3, 3}, {3, 3}}, {-3, 5, 6, 2}, true);
  Frames(1);
  EXPECT_LT(BallAfterASecond({0, 2}, {0, 10}), 3.0f);  // a ceiling stops what comes from below
}

TEST_F(TerrainTest, TextureRunsWithXAndTheCapAddsAQuarter) {
  auto* t = Piece<TerrainScript>({{0, 0}, {4, 1}, {12, 0}}, {0, -4, 12, 4});
  t->textureScale = {0.5f, 1};
  Frames(1);
  const Mesh& m = MeshOf(*t);
  ASSERT_EQ(m.uv().size(), 21u);
  ASSERT_EQ(m.triangles().size(), 48u);
  // The last point has x 12, and 12 * 0.5 = 6 for its whole column of five rows.
  for (int row = 0; row < 5; ++row) EXPECT_FLOAT_EQ(m.uv()[10 + row].x, 6);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.uv()[15 + k].x, 6);
  // The cap's second column adds a fixed 0.25 to u and lies at the back, z 1.075.
  for (int k = 3; k < 6; ++k) {
    EXPECT_FLOAT_EQ(m.uv()[15 + k].x, 6.25f);
    EXPECT_FLOAT_EQ(m.vertices()[15 + k].z, 1.075f);
  }
  // 4 * 0.5 = 2: u follows x alone. Measured along the slope from (0, 0) to (4, 1) it would be
  // about 2.06.
  EXPECT_FLOAT_EQ(m.uv()[5].x, 2);
  EXPECT_FLOAT_EQ(m.uv()[5].y, 1);
  EXPECT_FLOAT_EQ(m.uv()[6].y, 0.9f);
  EXPECT_FLOAT_EQ(m.uv()[8].y, 0.1f);
  EXPECT_FLOAT_EQ(m.uv()[9].y, 0);
}

TEST_F(TerrainTest, OnlyPiecesOnTheDefaultLayerMoveToTheTerrainLayer) {
  struct Case {
    int given, expected;
  };
  for (Case c : {Case{0, 10}, Case{4, 4}, Case{11, 11}}) {
    // No frame is run here, so this also pins that the layer changes on creation and not at the
    // build.
    EXPECT_EQ(Piece<TerrainScript>({{-1, 0}, {1, 0}}, {-1, -1, 2, 1}, false, c.given)->gameObject().layer(), c.expected);
    EXPECT_EQ(Piece<DockScript>({{-1, 0}, {1, 0}}, {-1, -1, 2, 1}, false, c.given)->gameObject().layer(), c.expected);
  }
}

TEST_F(TerrainTest, ExistingPartsAreReusedAndTheRendererSetUp) {
  GameObject* g = GameObject::Create("piece");
  auto* renderer = g->AddComponent<MeshRenderer>();
  // Switched off beforehand so that the enabled check below can only pass if the build turns it
  // on.
  renderer->setEnabled(false);
  auto* edge = g->AddComponent<EdgeCollider2D>();
  auto material = std::make_shared<Material>("Unlit/Color");
  auto* t = g->AddComponent<TerrainScript>();
  t->materials = {material};
  Frames(1);
  EXPECT_EQ(g->GetComponents<MeshRenderer>().size(), 1u);
  EXPECT_EQ(g->GetComponents<EdgeCollider2D>().size(), 1u);
  // Comparing pointers shows that the collider added before the script is the one kept, not a
  // replacement.
  EXPECT_EQ(t->GetComponent<EdgeCollider2D>(), edge);
  EXPECT_TRUE(renderer->enabled());
  EXPECT_EQ(renderer->shadowCastingMode, ShadowCastingMode::Off);
  EXPECT_TRUE(renderer->receiveShadows);
  ASSERT_EQ(renderer->sharedMaterials().size(), 1u);
  EXPECT_EQ(renderer->sharedMaterials()[0], material);
}

TEST_F(TerrainTest, CeilingBuiltTwiceStaysACeiling) {
  auto* t = Piece<TerrainScript>({{-3, -1}, {3, -1}}, {-3, -5, 6, 4}, true);
  Frames(1);
  // The offset is already negative after the first build. Flipping its sign again would give +0.02
  // and lift vertex 0 to -0.98, the ground's height.
  t->Setup(true);
  EXPECT_FLOAT_EQ(t->surfaceOffset, -0.02f);
  EXPECT_FLOAT_EQ(MeshOf(*t).vertices()[0].y, -1.02f);
}

TEST_F(TerrainTest, APieceWithoutPointsIsLoggedAndLeftEmpty) {
  LogCapture log;
  auto* t = Piece<TerrainScript>({});
  auto* d = Piece<DockScript>({});
  Frames(1);
  EXPECT_EQ(t->GetComponent<MeshFilter>(), nullptr);
  EXPECT_EQ(d->GetComponent<PolygonCollider2D>(), nullptr);
  // One error from the terrain piece and one from the dock.
  EXPECT_EQ(log.count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "no surface points"));
  // The level is not whole without its ground.
  ASSERT_NE(t->gameObject().scene(), nullptr);
  EXPECT_FALSE(t->gameObject().scene()->loadedWhole());
}

TEST_F(TerrainTest, PointsCloserThanThePhysicsSlopAreMerged) {
  // (0.001, 0) and (3, -1.002) lie within the physics engine's tolerance of their left neighbours.
  auto* t = Piece<TerrainScript>({{-3, -1}, {-2.999f, -1}, {0, 0}, {3, -1}, {3.002f, -1.002f}}, {-3, -5, 6, 4});
  Frames(1);
  // The merge shortens the script's own list from five points to three, so the mesh and the
  // collider both work from the same points.
  ASSERT_EQ(t->points.size(), 3u);
  EXPECT_EQ(MeshOf(*t).vertices().size(), 5u * 3 + 6) << "the mesh is built from the merged points";
  const auto& line = t->GetComponent<EdgeCollider2D>()->points();
  ASSERT_EQ(line.size(), 5u);
  // Index 0 is the extra end point, so the surface runs from 1 to 3. Of each close pair the left
  // point survives: -3 rather than -2.999, and 3 rather than 3.002.
  EXPECT_FLOAT_EQ(line[1].x, -3);
  EXPECT_FLOAT_EQ(line[3].x, 3);
  // The ground holds a ball dropped on it.
  EXPECT_GT(BallAfterASecond({1, 2}, {0, 0}), -1.5f);
}

// The outline holds two entries per surface point: the surface from left to right, then the
// underside from right to left.
struct DockCase {
  const char* name;
  std::vector<Vec2> points;
  float thickness;
  std::vector<Vec2> outline;
};

TEST_F(TerrainTest, DockOutlineRunsBackBelowTheSurface) {
  const DockCase cases[] = {
      {"flat", {{0, 0}, {2, 0}, {4, 0}}, 0.4f, {{0, 0}, {2, 0}, {4, 0}, {4, -0.4f}, {2, -0.4f}, {0, -0.4f}}},
      // Rising at 3:4, each point moves at right angles to the segment on its
      // left; the first one uses the first segment's direction.
      {"slope", {{0, 0}, {3, 4}, {6, 8}}, 0.5f, {{0, 0}, {3, 4}, {6, 8}, {6.4f, 7.7f}, {3.4f, 3.7f}, {0.4f, -0.3f}}},
      {"slope then flat", {{0, 0}, {3, 4}, {5, 4}}, 0.5f, {{0, 0}, {3, 4}, {5, 4}, {5, 3.5f}, {3.4f, 3.7f}, {0.4f, -0.3f}}},
  };
  // On the 3:4 slope the direction is (0.6, 0.8), so a thickness of 0.5 moves a point by (0.4,
  // -0.3), and (3, 4) goes to (3.4, 3.7). In the last case (5, 4) has a flat segment on its left
  // and drops straight to (5, 3.5).
  for (const DockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runtime::Reset();
    auto* d = Piece<DockScript>(c.points);
    d->dockThicknes = c.thickness;
    Frames(1);
    auto* poly = d->GetComponent<PolygonCollider2D>();
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->points().size(), c.outline.size());
    for (size_t i = 0; i < c.outline.size(); ++i) {
      EXPECT_NEAR(poly->points()[i].x, c.outline[i].x, 1e-5f) << i;
      EXPECT_NEAR(poly->points()[i].y, c.outline[i].y, 1e-5f) << i;
    }
    // Unlike terrain, a dock gets no one-way effector.
    EXPECT_EQ(d->GetComponent<PlatformEffector2D>(), nullptr);
  }
}

TEST_F(TerrainTest, DockMeshHasTopFrontUndersideAndBothEnds) {
  auto* d = Piece<DockScript>({{0, 0}, {2, 0}, {4, 0}});
  Frames(1);
  const Mesh& m = MeshOf(*d);
  // Six rows for each of three points make 18, and four vertices for each end cap bring it to 26.
  // Two segments of 18 indices plus 12 for the caps make 48.
  ASSERT_EQ(m.vertices().size(), 26u);
  ASSERT_EQ(m.triangles().size(), 48u);
  // Point 2: surface at the back and front, outline below it.
  EXPECT_EQ(m.vertices()[12], (Vec3{4, 0, 1.075f}));
  EXPECT_EQ(m.vertices()[13], (Vec3{4, 0, -1.075f}));
  // The test leaves dockThicknes alone, so -0.4 also pins its default.
  EXPECT_NEAR(m.vertices()[15].y, -0.4f, 1e-5f);
  EXPECT_FLOAT_EQ(m.vertices()[17].z, 1.075f);
  // Texture u follows the point index.
  EXPECT_FLOAT_EQ(m.uv()[12].x, 0.2f);
  EXPECT_FLOAT_EQ(m.uv()[13].y, 0.54f);
  EXPECT_FLOAT_EQ(m.uv()[15].y, 0.46f);
  // Right cap: the last point's rows 0, 1, 4, 5 with the first vertices' texture.
  EXPECT_EQ(m.vertices()[18], m.vertices()[12]);
  EXPECT_EQ(m.vertices()[21], m.vertices()[17]);
  EXPECT_EQ(m.uv()[19], m.uv()[1]);
  // Left cap: the first point's rows.
  EXPECT_EQ(m.vertices()[22], m.vertices()[0]);
  EXPECT_EQ(m.vertices()[25], m.vertices()[5]);
  // The caps' indices follow the two segments' 2 * 18 = 36.
  std::vector<int32_t> caps(m.triangles().begin() + 36, m.triangles().end());
  EXPECT_EQ(caps, (std::vector<int32_t>{18, 20, 19, 21, 20, 18, 22, 23, 24, 22, 24, 25}));
  std::vector<int32_t> top(m.triangles().begin(), m.triangles().begin() + 6);
  // The same pattern as the ground's first quad, with a step of six vertices per point instead of
  // five.
  EXPECT_EQ(top, (std::vector<int32_t>{0, 6, 1, 1, 6, 7}));
}

}  // namespace
}  // namespace cragway::test
