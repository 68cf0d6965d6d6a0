#include "world/WaveChain.h"

#include <cmath>

namespace cragway {

void WaveChain::Step(const Springs& s, const float* u, const float* w, float* out, size_t n, float dt) {
  if (n == 0 || dt <= 0) return;
  constexpr float kTwoPi = 6.28318531f;
  const float restOmega = kTwoPi * s.restFrequency, linkOmega = kTwoPi * s.neighbourFrequency;
  const float kRest = s.mass * restOmega * restOmega, cRest = 2 * s.mass * s.dampingRatio * restOmega;
  const float linkMass = s.mass * 0.5f;
  const float kLink = linkMass * linkOmega * linkOmega, cLink = 2 * linkMass * s.dampingRatio * linkOmega;

  a_.assign(n, 0);
  c_.assign(n, 0);
  b_.resize(n);
  d_.resize(n);
  // Momentum with the rest spring: m (w' - w) / dt = -kRest (u + dt w') - cRest w'.
  for (size_t j = 0; j < n; ++j) {
    b_[j] = s.mass / dt + cRest + dt * kRest;
    d_[j] = s.mass * w[j] / dt - kRest * u[j];
  }
  // Each neighbour spring along its line from i = j - 1 to j, stretched by
  // C = L - spacing; its vertical part ny = du / L. The pull on j is
  // -ny (k C' + c C-dot) with C' = C + dt ny (w'j - w'i) and C-dot = ny (w'j - w'i).
  for (size_t j = 1; j < n; ++j) {
    const size_t i = j - 1;
    const float du = u[j] - u[i];
    const float length = std::sqrt(s.spacing * s.spacing + du * du);
    if (length <= 0) continue;
    const float ny = du / length;
    const float stretch = length - s.spacing;
    const float e = (kLink * dt + cLink) * ny * ny;
    const float pull = ny * kLink * stretch;
    b_[j] += e;
    b_[i] += e;
    a_[j] -= e;
    c_[i] -= e;
    d_[j] -= pull;
    d_[i] += pull;
  }
  // Thomas algorithm: the matrix is diagonally dominant (every diagonal
  // holds its row's off-diagonal sum plus m / dt), so no pivoting is needed.
  for (size_t j = 1; j < n; ++j) {
    const float f = a_[j] / b_[j - 1];
    b_[j] -= f * c_[j - 1];
    d_[j] -= f * d_[j - 1];
  }
  out[n - 1] = d_[n - 1] / b_[n - 1];
  for (size_t j = n - 1; j-- > 0;) out[j] = (d_[j] - c_[j] * out[j + 1]) / b_[j];
}

}  // namespace cragway
