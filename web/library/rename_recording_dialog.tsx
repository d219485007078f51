import { useEffect, useState, type FormEvent } from "react";

import { useRecordingActions } from "../data/recording_actions";
import type { Recording } from "../data/types";
import { Button } from "../ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import { Input } from "../ui/input";

export function RenameRecordingDialog({
  recording,
  open,
  onOpenChange,
}: {
  recording: Recording;
  open: boolean;
  onOpenChange: (open: boolean) => void;
}) {
  const { rename } = useRecordingActions();
  const [text, setText] = useState(recording.title);

  useEffect(() => {
    if (open) setText(recording.title);
  }, [open, recording.title]);

  const trimmed = text.trim();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || trimmed === recording.title) {
      onOpenChange(false);
      return;
    }
    rename.mutate({ id: recording.id, title: trimmed }, { onSuccess: () => onOpenChange(false) });
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent aria-describedby={undefined}>
        <form onSubmit={submit}>
          <DialogHeader>
            <DialogTitle>Rename Recording</DialogTitle>
          </DialogHeader>
          <Input
            autoFocus
            aria-label="Recording title"
            maxLength={200}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          <DialogFooter>
            <Button onClick={() => onOpenChange(false)}>Cancel</Button>
            <Button type="submit" variant="primary" loading={rename.isPending} disabled={trimmed === ""}>
              Rename
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
