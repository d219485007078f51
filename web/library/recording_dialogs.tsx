// The rename and Move to Trash dialogs that a recording's menu opens, held above the screens
// rather than inside the card or row the menu belongs to: a list that reorders (a new recording
// arrives) or scrolls remounts its cards, and a dialog inside one would vanish with what was typed.

import { createContext, useContext, useState, type ReactNode } from "react";

import type { Recording } from "../data/types";
import { MoveToTrashDialog } from "./move_to_trash_dialog";
import { RenameRecordingDialog } from "./rename_recording_dialog";

export type RecordingDialog = { kind: "rename" | "trash"; recording: Recording };

const OpenRecordingDialog = createContext<((dialog: RecordingDialog) => void) | null>(null);

export function RecordingDialogsHost({ children }: { children: ReactNode }) {
  const [dialog, setDialog] = useState<RecordingDialog | null>(null);
  const close = (open: boolean) => {
    if (!open) setDialog(null);
  };
  return (
    <OpenRecordingDialog.Provider value={setDialog}>
      {children}
      {dialog?.kind === "rename" && <RenameRecordingDialog recording={dialog.recording} open onOpenChange={close} />}
      {dialog?.kind === "trash" && <MoveToTrashDialog recording={dialog.recording} open onOpenChange={close} />}
    </OpenRecordingDialog.Provider>
  );
}

// Opens a recording's dialog in the host; without one (a menu shown on its own) the caller keeps it.
export function useOpenRecordingDialog() {
  return useContext(OpenRecordingDialog);
}
