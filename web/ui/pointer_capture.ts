// Keeps a drag going outside its element. A pointer the browser no longer knows (released already, or
// made by a script) cannot be captured; the drag then simply ends where the pointer leaves.
export function capturePointer(element: Element, pointerId: number): void {
  try {
    element.setPointerCapture(pointerId);
  } catch {
    // Nothing to capture.
  }
}
