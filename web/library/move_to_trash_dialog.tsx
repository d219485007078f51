import { useQuery } from "@tanstack/react-query";

import { api } from "../data/commands";
import { useRecordingActions } from "../data/recording_actions";
import type { Recording } from "../data/types";
import { ConfirmDialog } from "../ui/dialog";

export function moveToTrashDescription(projects: { title: string }[]): string {
  if (projects.length === 0) {
    return "The recording file will be moved to the Trash. You can restore it from the Trash in the file manager.";
  }
  const one = projects.length === 1;
  const titles = projects.map((project) => `“${project.title}”`).join(", ");
  return (
    `It's a take in ${one ? "the project" : `${projects.length} projects:`} ${titles}. ` +
    `${one ? "That project" : "Those projects"} will show it as missing and won't export until you remove it there. ` +
    "The file goes to the Trash, where you can restore it."
  );
}

// Confirm waits for the projects lookup: before it answers, the dialog cannot yet say whether a
// project would lose this take. A failed lookup has nothing to add and lets the user go on.
export function trashDialogView(lookup: { isPending: boolean; data?: { title: string }[] }) {
  return { description: moveToTrashDescription(lookup.data ?? []), confirmDisabled: lookup.isPending };
}

export function MoveToTrashDialog({
  recording,
  open,
  onOpenChange,
  onDeleted,
}: {
  recording: Recording;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onDeleted?: () => void;
}) {
  const { remove } = useRecordingActions();
  const using = useQuery({
    queryKey: ["projects", "using", recording.id],
    queryFn: () => api.projectsUsingRecording(recording.id),
    enabled: open,
  });

  const view = trashDialogView(using);
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title={`Move “${recording.title}” to Trash?`}
      description={view.description}
      confirmLabel="Move to Trash"
      loading={remove.isPending}
      confirmDisabled={view.confirmDisabled}
      onConfirm={() =>
        remove.mutate(
          { id: recording.id },
          {
            onSuccess: () => {
              onOpenChange(false);
              onDeleted?.();
            },
          },
        )
      }
    />
  );
}
