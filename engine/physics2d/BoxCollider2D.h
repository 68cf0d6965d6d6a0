/*
 * A rectangle centred on the collider's offset, its four corners mapped into the holding body's
 * frame as one convex polygon.
 */
#pragma once

#include "engine/physics2d/Collider2D.h"

namespace engine {

class BoxCollider2D final : public Collider2D {
  ENGINE_COMPONENT(BoxCollider2D)

  Vec2 size() const { return size_; }
  void setSize(Vec2 s);
  void Reflect(Fields& f) override;

 protected:
  void buildShapes(const Affine2& toBody, std::vector<b2Shape*>& out) const override;

 private:
  Vec2 size_{1, 1};
};

}  // namespace engine
