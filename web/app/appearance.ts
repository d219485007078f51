// Theme and motion: the user's settings, or the system's preference where the settings say "system".

import { useEffect, useSyncExternalStore } from "react";

export type ThemeSetting = "light" | "dark" | "system";
export type MotionSetting = "system" | "reduce" | "full";

export function resolveAppearance(
  theme: ThemeSetting | undefined,
  motion: MotionSetting | undefined,
  systemDark: boolean,
  systemReducedMotion: boolean,
): { isDark: boolean; reduceMotion: boolean } {
  const themeValue = theme ?? "system";
  const motionValue = motion ?? "system";
  return {
    isDark: themeValue === "dark" || (themeValue === "system" && systemDark),
    reduceMotion: motionValue === "reduce" || (motionValue === "system" && systemReducedMotion),
  };
}

// The theme and motion the shell read from the stored settings and put on the root element before
// this code ran; the page's own until its settings come, so that its first frames already follow them.
export function launchTheme(): ThemeSetting | undefined {
  const value = document.documentElement.dataset.theme;
  return value === "light" || value === "dark" || value === "system" ? value : undefined;
}

export function launchMotion(): MotionSetting | undefined {
  const value = document.documentElement.dataset.motion;
  return value === "system" || value === "reduce" || value === "full" ? value : undefined;
}

export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (listener) => {
      const list = window.matchMedia(query);
      list.addEventListener("change", listener);
      return () => list.removeEventListener("change", listener);
    },
    () => window.matchMedia(query).matches,
    () => false,
  );
}

export function applyDarkClass(isDark: boolean): void {
  const root = document.documentElement;
  root.classList.toggle("dark", isDark);
  root.style.colorScheme = isDark ? "dark" : "light";
}

export function applyReduceMotion(reduceMotion: boolean): void {
  document.documentElement.setAttribute("data-reduce-motion", reduceMotion ? "true" : "false");
}

export function useAppearance(theme: ThemeSetting | undefined, motion: MotionSetting | undefined) {
  const systemDark = useMediaQuery("(prefers-color-scheme: dark)");
  const systemReducedMotion = useMediaQuery("(prefers-reduced-motion: reduce)");
  const appearance = resolveAppearance(theme, motion, systemDark, systemReducedMotion);

  useEffect(() => applyDarkClass(appearance.isDark), [appearance.isDark]);
  useEffect(() => applyReduceMotion(appearance.reduceMotion), [appearance.reduceMotion]);

  return appearance;
}
