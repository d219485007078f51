// The notice area; the place where the user's appearance is applied to the document.

import { Toaster } from "sonner";

import { useSettingsQuery } from "../data/queries";
import { useAppearance } from "./appearance";

export function AppToaster() {
  const { data: settings } = useSettingsQuery();
  const { isDark } = useAppearance(settings?.appearance.theme, settings?.appearance.motion);
  return (
    <Toaster
      position="bottom-right"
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
