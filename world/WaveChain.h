#pragma once

// The springs of an oil surface, solved for one physics step. Wave point j
// hangs on a spring at its rest place (rest length 0) and, from j = 1 on, on
// a spring to point j - 1 whose rest length is their spacing. The points
// move only up and down, so each spring's pull is taken along its own line
// and only its vertical part acts: a neighbour spring pulls hardly at all
// while the two points are level and more as their heights part.
//
// Each step the springs are solved implicitly for the points' new vertical
// speeds (a tridiagonal system along the chain, linear in the number of
// points), which is what a physics engine's soft distance joints do with
// iterations; solved here directly, a surface of forty points costs a
// microsecond instead of the joint solver's tens.
//
// Stiffness and damping follow a spring's frequency f and damping ratio z on
// the mass it moves: k = m (2 pi f)^2, c = 2 m z (2 pi f), with m the point's
// mass for the rest spring and half of it between two points.

#include <cstddef>
#include <vector>

namespace cragway {

class WaveChain {
 public:
  struct Springs {
    float mass = 0.01f;            // of one point
    float restFrequency = 1;       // Hz, the spring to the rest place
    float neighbourFrequency = 10; // Hz, the spring between neighbours
    float dampingRatio = 0.04f;    // of both
    float spacing = 0.7f;          // between neighbours at rest (their rest length)
  };

  // New vertical speeds `speedOut` after `dt` seconds for points at heights
  // `offset` above their rest places, moving up at `speed`. All of size n.
  void Step(const Springs& s, const float* offset, const float* speed, float* speedOut, size_t n, float dt);

 private:
  std::vector<float> a_, b_, c_, d_;  // sub-, main and super-diagonal, right side
};

}  // namespace cragway
