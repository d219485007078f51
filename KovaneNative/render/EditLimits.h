#pragma once

// The host's limits on what an edit document may ask of the renderer, checked again here: a
// document that did not come through the host's checks cannot ask for an output of unbounded
// length (a speed near zero) or unbounded work per frame (thousands of marks).

#include "bridge/EditModels.h"
#include "bridge/NativeError.h"

namespace kovane::native::render {

// InvalidRequest with the host's sentence for the first limit broken.
NativeStatus checkEditLimits(const VideoEditsParams& edits);

}  // namespace kovane::native::render
