#pragma once

// A Gaussian blur approximated by three box passes each way, on one channel of floats; the
// buffer's edge values repeat outwards.

#include <vector>

namespace kovane::native::render {

// The radii of the three passes for a Gaussian of standard deviation `sigma` (pixels).
std::vector<int> gaussianBoxRadii(double sigma);
// How far (pixels) the blur reaches: a value further away has no effect.
int gaussianReach(double sigma);
void blurChannel(std::vector<float>& channel, int width, int height, double sigma);

}  // namespace kovane::native::render
