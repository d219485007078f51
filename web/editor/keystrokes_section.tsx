// The recording's key labels in the "Marks" tab: shown or hidden as a whole, and each one left out or
// put back. They belong to the recording, so each change is a library command, not an edit.

import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";

import { api } from "../data/commands";
import { showErrorToast } from "../data/notices";
import { queryKeys } from "../data/query_keys";
import type { Recording } from "../data/types";
import { Button } from "../ui/button";
import { Switch } from "../ui/switch";
import { Hint, PanelSection } from "./fields";
import { switchRowClass } from "./panel_props";
import type { Playhead } from "./playhead";

const minutesAndTenths = (seconds: number) => {
  const tenths = Math.round(seconds * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths % 600) / 10;
  return `${minutes}:${rest.toFixed(1).padStart(4, "0")}`;
};

export function KeystrokesSection({ recording, onSeek }: { recording: Recording; playhead: Playhead; onSeek?: (t: number) => void }) {
  const client = useQueryClient();
  const track = recording.keystroke_track;
  const labels = useQuery({
    queryKey: queryKeys.keystrokes(recording.id),
    queryFn: () => api.getKeystrokeLabels(recording.id),
    enabled: track !== null,
  });
  const change = useMutation({
    mutationFn: ({ shown, hidden }: { shown: boolean; hidden: string[] }) => api.setKeystrokes(recording.id, shown, hidden),
    onSuccess: (updated) => {
      client.setQueryData(queryKeys.recording(recording.id), updated);
      void client.invalidateQueries({ queryKey: ["recordings", "list"] });
    },
    onError: (error) => showErrorToast(error, "Couldn't change the keystrokes"),
  });
  if (!track) {
    return (
      <PanelSection title="Keystrokes">
        <Hint>
          This recording has no keystroke labels you can change. They are only kept as a separate track when <em>Show keystrokes</em> is on while
          recording (from version 0.7.0). In a recording made before that, any labels were drawn into the picture and can't be removed.
        </Hint>
      </PanelSection>
    );
  }
  const all = labels.data?.labels ?? [];
  const hidden = new Set(track.hidden);
  const kept = all.filter((label) => !hidden.has(label.id)).length;
  const send = (shown: boolean, nextHidden: string[]) => change.mutate({ shown, hidden: [...nextHidden].sort() });
  return (
    <PanelSection title="Keystrokes">
      <label className={switchRowClass}>
        <span>Keystrokes</span>
        <Switch checked={track.shown} disabled={change.isPending} onCheckedChange={(shown) => send(shown, track.hidden)} />
      </label>
      <Hint>
        {track.shown
          ? "Drawn into the video in every export, share and copy, and into the file in your library. Remove one below to leave it out."
          : "Hidden everywhere. You can switch them back on because this recording was made with Show keystrokes on."}
      </Hint>
      <Hint>The file in your library is re-rendered in the background after each change; Share, Copy and Save As wait for it.</Hint>
      {labels.isError && <Hint>The keystroke track couldn't be read.</Hint>}
      {labels.isSuccess && all.length === 0 && <Hint>No keys were captured.</Hint>}
      {all.length > 0 && (
        <>
          <div className="flex items-center justify-between text-[12px]">
            <span>
              {kept} of {all.length} {all.length === 1 ? "label" : "labels"} kept
            </span>
            {hidden.size > 0 && (
              <Button size="xs" variant="ghost" disabled={change.isPending} onClick={() => send(track.shown, [])}>
                Restore all
              </Button>
            )}
          </div>
          <ul className="flex max-h-64 flex-col gap-0.5 overflow-y-auto">
            {all.map((label) => {
              const out = hidden.has(label.id) || !track.shown;
              return (
                <li key={label.id} className="flex items-center gap-2 text-[12px]">
                  <button type="button" className="tabular-nums text-muted-foreground hover:text-foreground" onClick={() => onSeek?.(label.start)}>
                    {minutesAndTenths(label.start)}
                  </button>
                  <span className={out ? "min-w-0 flex-1 truncate text-muted-foreground line-through" : "min-w-0 flex-1 truncate"}>{label.text}</span>
                  <Button
                    size="xs"
                    variant="ghost"
                    disabled={change.isPending}
                    onClick={() =>
                      send(track.shown, hidden.has(label.id) ? track.hidden.filter((id) => id !== label.id) : [...track.hidden, label.id])
                    }
                  >
                    {hidden.has(label.id) ? "Put back" : "Remove from the video"}
                  </Button>
                </li>
              );
            })}
          </ul>
        </>
      )}
    </PanelSection>
  );
}
