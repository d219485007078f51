// Choosing library recordings to add to a project as takes, in the order they are picked.

import { Check } from "lucide-react";
import { useEffect, useState } from "react";

import { fileUrl } from "../data/file_url";
import { formatDuration } from "../data/format";
import { useRecordings } from "../data/queries";
import type { Recording } from "../data/types";
import { cssUrl } from "../editor/stage";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import { Input } from "../ui/input";

export function AddTakesDialog({
  open,
  onOpenChange,
  onAdd,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onAdd: (recordings: Recording[]) => void;
}) {
  const [search, setSearch] = useState("");
  const [chosen, setChosen] = useState<Recording[]>([]);
  useEffect(() => {
    if (open) {
      setSearch("");
      setChosen([]);
    }
  }, [open]);
  const list = useRecordings("all", search);
  const offered = (list.data ?? []).filter((recording) => recording.file_exists && recording.duration_seconds > 0.5);
  const toggle = (recording: Recording) =>
    setChosen((current) =>
      current.some((entry) => entry.id === recording.id) ? current.filter((entry) => entry.id !== recording.id) : [...current, recording],
    );
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-[30rem]">
        <DialogHeader>
          <DialogTitle>Add Takes</DialogTitle>
          <DialogDescription>Recordings from your library. Nothing is copied — the project points at them, and each keeps its own edits.</DialogDescription>
        </DialogHeader>
        <Input className="mt-3" placeholder="Search" aria-label="Search recordings" value={search} onChange={(event) => setSearch(event.target.value)} />
        <ul aria-label="Recordings" className="mt-2 flex max-h-80 flex-col gap-1 overflow-y-auto">
          {list.isSuccess && offered.length === 0 && <li className="py-6 text-center text-[12.5px] text-muted-foreground">No recordings to add.</li>}
          {offered.map((recording) => {
            const order = chosen.findIndex((entry) => entry.id === recording.id);
            const thumbnail = fileUrl(recording.thumbnail_path, recording.updated_at);
            return (
              <li key={recording.id}>
                <button
                  type="button"
                  aria-pressed={order >= 0}
                  onClick={() => toggle(recording)}
                  className={cn("flex w-full items-center gap-2.5 rounded-lg p-1.5 text-left hover:bg-muted", order >= 0 && "bg-primary/10")}
                >
                  <span className="h-10 w-16 shrink-0 rounded bg-muted bg-cover bg-center" style={thumbnail ? { backgroundImage: cssUrl(thumbnail) } : undefined} />
                  <span className="min-w-0 flex-1 truncate text-[12.5px]">{recording.title}</span>
                  <span className="text-[11.5px] text-muted-foreground tabular-nums">{formatDuration(recording.duration_seconds)}</span>
                  {order >= 0 && (
                    <span className="flex size-5 items-center justify-center rounded-full bg-primary text-[10.5px] text-primary-foreground">
                      {chosen.length > 1 ? order + 1 : <Check className="size-3" aria-hidden />}
                    </span>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
        <DialogFooter>
          <Button variant="secondary" onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button
            variant="primary"
            disabled={chosen.length === 0}
            onClick={() => {
              onAdd(chosen);
              onOpenChange(false);
            }}
          >
            {chosen.length <= 1 ? "Add Take" : `Add ${chosen.length} Takes`}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
