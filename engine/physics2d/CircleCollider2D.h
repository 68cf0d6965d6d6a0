/*
 * A circle centred on the collider's offset; under uneven scale it stays round and grows by the
 * larger axis factor.
 */
#pragma once

#include "engine/physics2d/Collider2D.h"

namespace engine {

class CircleCollider2D final : public Collider2D {
  ENGINE_COMPONENT(CircleCollider2D)

  float radius() const { return radius_; }
  void setRadius(float r);
  void Reflect(Fields& f) override;

 protected:
  void buildShapes(const Affine2& toBody, std::vector<b2Shape*>& out) const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
