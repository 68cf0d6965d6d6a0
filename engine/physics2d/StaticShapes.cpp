// The static-shape index: static fixtures bucketed by x for vertical ray casts.
#include <algorithm>
#include <cmath>

#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/PhysicsWorld.h"

namespace engine {

// ---- static shapes by x ----

const PhysicsWorld::StaticShapes& PhysicsWorld::staticShapes(uint32_t mask) {
  if (shapesBuiltAt_ == shapeRevision_ && staticShapes_.mask == mask) {
    if (movingBuiltAt_ != movingRevision_) listMovingShapes();
    return staticShapes_;
  }
  StaticShapes& idx = staticShapes_;
  idx.shapes.clear();
  idx.items.clear();
  idx.cellStart.clear();
  idx.mask = mask;
  listMovingShapes();
  const float margin = b2_aabbExtension;
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() != b2_staticBody) continue;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      Collider2D* c = ColliderOf(f);
      if (!c) continue;  // never reported by a query
      if (!b->IsEnabled() || !((mask >> c->layer()) & 1u)) continue;
      for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) {
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, b->GetTransform(), i);
        box.lowerBound -= b2Vec2(margin, margin);
        box.upperBound += b2Vec2(margin, margin);
        idx.shapes.push_back({f, i, box});
      }
    }
  }
  if (!idx.shapes.empty()) {
    idx.minX = idx.shapes[0].box.lowerBound.x;
    idx.maxX = idx.shapes[0].box.upperBound.x;
    for (const StaticShape& sh : idx.shapes) {
      idx.minX = std::min(idx.minX, sh.box.lowerBound.x);
      idx.maxX = std::max(idx.maxX, sh.box.upperBound.x);
    }
    // About one cell per shape; fewer when wide shapes would fill too many.
    size_t cells = std::clamp<size_t>(idx.shapes.size(), 1, 4096);
    // The same mapping as forEachAt, so a range [lo, hi] lands in every cell
    // that any x inside it maps to.
    auto cellOf = [&](float x) { return std::min(cells - 1, static_cast<size_t>((x - idx.minX) / idx.cellWidth)); };
    for (;;) {
      idx.cellWidth = (idx.maxX - idx.minX) / static_cast<float>(cells);
      if (!(idx.cellWidth > 0) || !std::isfinite(idx.cellWidth)) {
        cells = 1;
        idx.cellWidth = 1;
      }
      idx.cellStart.assign(cells + 1, 0);
      size_t total = 0;
      for (const StaticShape& sh : idx.shapes)
        for (size_t k = cellOf(sh.box.lowerBound.x), e = cellOf(sh.box.upperBound.x); k <= e; ++k) {
          ++idx.cellStart[k + 1];
          ++total;
        }
      if (cells == 1 || total <= 8 * idx.shapes.size() + cells) break;
      cells /= 2;
    }
    for (size_t k = 0; k < cells; ++k) idx.cellStart[k + 1] += idx.cellStart[k];
    idx.items.resize(idx.cellStart[cells]);
    std::vector<uint32_t> fill(idx.cellStart.begin(), idx.cellStart.end() - 1);
    for (uint32_t n = 0; n < idx.shapes.size(); ++n) {
      const StaticShape& sh = idx.shapes[n];
      for (size_t k = cellOf(sh.box.lowerBound.x), e = cellOf(sh.box.upperBound.x); k <= e; ++k) idx.items[fill[k]++] = n;
    }
  }
  shapesBuiltAt_ = shapeRevision_;
  return idx;
}

// Every child of a fixture on the mask's layers on a body that is not
// static, enabled or not (a query asks about that when it runs).
void PhysicsWorld::listMovingShapes() {
  StaticShapes& idx = staticShapes_;
  idx.moving.clear();
  for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
    if (b->GetType() == b2_staticBody) continue;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      Collider2D* c = ColliderOf(f);
      if (!c || !((idx.mask >> c->layer()) & 1u)) continue;
      for (int32 i = 0; i < f->GetShape()->GetChildCount(); ++i) idx.moving.push_back({f, i});
    }
  }
  movingBuiltAt_ = movingRevision_;
}

}  // namespace engine
