import { findBridge } from "../data/bridge";

// True inside the desktop shell, which injects the command bridge; false in an ordinary browser.
export function isDesktopShell(): boolean {
  return findBridge() !== undefined;
}
