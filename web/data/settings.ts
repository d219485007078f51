// The settings hook screens write through: `update` with a whole new document, `patch` for one section.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";

import { useSettingsQuery } from "./queries";
import { patchSection, planSettingsWrite, settingsWriteOptions, type SettingsChange } from "./settings_write";
import type { Settings } from "./types";

export function useSettings() {
  const client = useQueryClient();
  const query = useSettingsQuery();
  const { mutate, isPending, error } = useMutation(settingsWriteOptions(client));

  const update = useCallback(
    (change: SettingsChange) => {
      const write = planSettingsWrite(client, change);
      if (write) mutate(write);
    },
    [client, mutate],
  );
  const patch = useCallback(
    <K extends keyof Settings>(section: K, changes: Partial<Settings[K]>) => update(patchSection(section, changes)),
    [update],
  );

  return {
    settings: query.data,
    isLoading: query.isLoading,
    error: query.error,
    update,
    patch,
    isSaving: isPending,
    saveError: error,
  };
}
