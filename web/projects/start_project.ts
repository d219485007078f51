// Starting a project from one recording: its first take gets the edit the editor would open with.

import { useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";
import { useNavigate } from "react-router";

import { api } from "../data/commands";
import { showErrorToast } from "../data/notices";
import { useStylePresets } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import type { JsonObject, Recording } from "../data/types";
import { newRecordingProject, newTakeEdit } from "./project_document";

export function useStartProject() {
  const client = useQueryClient();
  const navigate = useNavigate();
  const presets = useStylePresets();
  return useCallback(
    async (recording: Recording) => {
      try {
        const edit = newTakeEdit(recording, presets.data) as unknown as JsonObject;
        const document = newRecordingProject(recording.id, edit, crypto.randomUUID());
        const saved = await api.saveProject(null, recording.title, document as unknown as JsonObject);
        void client.invalidateQueries({ queryKey: queryKeys.projectsRoot });
        navigate(`/projects/${encodeURIComponent(saved.id)}`);
      } catch (error) {
        showErrorToast(error, "Couldn't start a project");
      }
    },
    [client, navigate, presets.data],
  );
}
