// A way from the editor to Settings and back: leaving this way keeps the unsaved edits without asking,
// and Settings offers the way back, where the editor puts them back at once.

import { Link, useLocation } from "react-router";

export function TurnOnInSettings({ section = "privacy" }: { section?: string }) {
  const location = useLocation();
  return (
    <Link to={{ pathname: `/settings/${section}`, search: `?back=${encodeURIComponent(location.pathname)}` }} state={{ keepDraft: true }}>
      Turn On in Settings
    </Link>
  );
}
