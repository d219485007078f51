/*
 * Builds the area selection's spoken sentence, in which only the words for what Return does depend
 * on the purpose.
 */
#include "panels/PanelLabels.h"

namespace kovane::native::panels {

std::string areaSelectionLabel(SelectionPurpose purpose) {
  return std::string("Area selection. Drag to select a region, press Return to ") +
         (purpose == SelectionPurpose::screenshot ? "capture it" : "start recording") +
         ", F for the whole display, or Escape to cancel.";
}

}  // namespace kovane::native::panels
