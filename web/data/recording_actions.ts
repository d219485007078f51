// Rename, favourite, delete and reveal of one recording, with their cache updates and notices.

import { useMutation, useQueryClient } from "@tanstack/react-query";

import type { AppError } from "./app_error";
import { api } from "./commands";
import { notice, showErrorToast } from "./notices";
import { queryKeys } from "./query_keys";
import type { Recording } from "./types";

export function useRecordingActions() {
  const client = useQueryClient();

  const refreshLists = () => {
    void client.invalidateQueries({ queryKey: queryKeys.recordingsRoot });
    void client.invalidateQueries({ queryKey: queryKeys.storage });
  };
  const storeRecording = (recording: Recording) => {
    client.setQueryData(queryKeys.recording(recording.id), recording);
    refreshLists();
  };

  const rename = useMutation<Recording, AppError, { id: string; title: string }>({
    mutationFn: ({ id, title }) => api.renameRecording(id, title),
    onSuccess: storeRecording,
    onError: (error) => showErrorToast(error, "Couldn't rename recording"),
  });
  const favorite = useMutation<Recording, AppError, { id: string; favorite: boolean }>({
    mutationFn: ({ id, favorite }) => api.setRecordingFavorite(id, favorite),
    onSuccess: storeRecording,
    onError: (error) => showErrorToast(error),
  });
  const remove = useMutation<void, AppError, { id: string }>({
    mutationFn: ({ id }) => api.deleteRecording(id),
    onSuccess: () => {
      refreshLists();
      notice.success("Recording moved to Trash");
    },
    onError: (error) => showErrorToast(error, "Couldn't delete recording"),
  });
  const reveal = (id: string) =>
    api.revealRecording(id).catch((error: unknown) => showErrorToast(error, "Couldn't reveal in the file manager"));

  return { rename, favorite, remove, reveal };
}
