// The notice area; the place where the user's appearance is applied to the document.

import { Toaster } from "sonner";

import { useSettingsQuery } from "../data/queries";
import { useNoticeClearance } from "../ui/notice_clearance";
import { launchMotion, launchTheme, useAppearance } from "./appearance";

export function AppToaster() {
  const { data: settings } = useSettingsQuery();
  const { isDark } = useAppearance(
    settings?.appearance.theme ?? launchTheme(),
    settings?.appearance.motion ?? launchMotion(),
  );
  // Sonner's own distance from the edge, raised above a bar of primary actions when one shows.
  const clearance = useNoticeClearance();
  return (
    <Toaster
      position="bottom-right"
      offset={clearance > 0 ? { bottom: clearance + 12, right: 24 } : undefined}
      theme={isDark ? "dark" : "light"}
      visibleToasts={3}
      closeButton
      toastOptions={{
        classNames: {
          toast: "!rounded-xl !text-[13px] !border-border-strong",
          success: "!border-l-4 !border-l-success",
          info: "!border-l-4 !border-l-primary",
          warning: "!border-l-4 !border-l-warning",
          error: "!border-l-4 !border-l-danger",
        },
      }}
    />
  );
}
