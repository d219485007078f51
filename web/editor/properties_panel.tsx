// The editor's right-hand column: the tabs of changes, and the export job at its foot.

import type { ReactNode } from "react";
import { Plus, Trash2 } from "lucide-react";

import { Button } from "../ui/button";
import { Select } from "../ui/select";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../ui/tabs";
import { AudioTab } from "./audio_tab";
import { defaultCamera } from "./camera";
import { limits, type MarkKind, type VideoRegion } from "./edit";
import { Hint, PanelSection } from "./fields";
import { FrameTab } from "./frame_tab";
import type { TabProps } from "./panel_props";
import { TextTab } from "./text_tab";
import { round1 } from "./time_map";
import { VideoTab } from "./video_tab";

const markKinds: { value: MarkKind; label: string }[] = [
  { value: "blur", label: "Blur" },
  { value: "pixelate", label: "Pixelate" },
  { value: "redact", label: "Redact" },
  { value: "arrow", label: "Arrow" },
  { value: "rect", label: "Rectangle" },
  { value: "highlight", label: "Highlight" },
  { value: "text", label: "Text" },
];

function newMark(kind: MarkKind, t: number, trimStart: number, trimEnd: number): VideoRegion {
  const start = round1(Math.min(Math.max(t, trimStart), Math.max(trimStart, trimEnd - 0.2)));
  const colourless = kind === "blur" || kind === "pixelate";
  return {
    id: crypto.randomUUID(),
    kind,
    start,
    end: round1(Math.min(trimEnd, start + 3)),
    rect: kind === "arrow" ? { x: 0.3, y: 0.3, width: 0.2, height: 0.2 } : { x: 0.35, y: 0.35, width: 0.3, height: 0.3 },
    color: colourless ? null : kind === "redact" ? "#000000" : "#ff3b30",
    text: kind === "text" ? "Label" : null,
  };
}

function MarksTab({ edit, duration, playhead, onApply }: TabProps) {
  return (
    <PanelSection title="Marks">
      <Select
        aria-label="Add a mark"
        placeholder="Add a mark at the playhead…"
        value=""
        disabled={edit.regions.length >= limits.marks || !(duration > 0)}
        options={markKinds}
        onValueChange={(kind) => onApply({ ...edit, regions: [...edit.regions, newMark(kind as MarkKind, playhead.get(), edit.start, edit.end)] })}
      />
      {edit.regions.length === 0 && <Hint>Blur, hide or point at part of the picture for a stretch of time.</Hint>}
      {edit.regions.map((mark) => (
        <div key={mark.id} className="flex items-center justify-between rounded-lg bg-muted/60 px-2 py-1.5 text-[12px]">
          <span>
            {markKinds.find((entry) => entry.value === mark.kind)?.label} · {mark.start.toFixed(1)}s – {mark.end.toFixed(1)}s
          </span>
          <Button
            size="icon-sm"
            variant="ghost"
            aria-label="Delete mark"
            onClick={() => onApply({ ...edit, regions: edit.regions.filter((entry) => entry.id !== mark.id) })}
          >
            <Trash2 aria-hidden />
          </Button>
        </div>
      ))}
    </PanelSection>
  );
}

function CameraTab({ recording, edit, onApply }: TabProps) {
  if (!recording.camera_track) {
    return (
      <PanelSection title="Burned-in camera">
        <Hint>
          This recording's camera is part of the screen picture: it was recorded without a separate camera track. It can't
          be moved, and its background can't be blurred — a camera burned into a recording is never processed. Turn on
          “Keep the camera as its own track” in Settings › Camera for the next recording.
        </Hint>
      </PanelSection>
    );
  }
  if (!edit.camera) {
    return (
      <PanelSection title="Burned-in camera">
        <Hint>
          This edit uses the recording exactly as captured, with the camera where it was recorded. Nothing about the camera
          can be changed while it's burned in.
        </Hint>
        <Button size="sm" onClick={() => onApply({ ...edit, camera: defaultCamera(recording.camera_track!, recording.width, recording.height) })}>
          <Plus aria-hidden /> Edit the camera
        </Button>
      </PanelSection>
    );
  }
  return (
    <PanelSection title="Placement">
      <Hint>The camera is composed where it was recorded; it is drawn in when you export.</Hint>
      {!recording.zoomed && (
        <Button size="sm" onClick={() => onApply({ ...edit, camera: null })}>
          Use burned-in camera
        </Button>
      )}
    </PanelSection>
  );
}

export function PropertiesPanel(
  props: TabProps & { cropEditing: boolean; onCropEditingChange: (editing: boolean) => void; footer?: ReactNode },
) {
  const hasCamera = Boolean(props.recording.camera_track) || props.recording.camera_enabled;
  const tabs = [
    ["video", "Video"],
    ["audio", "Audio"],
    ["text", "Text"],
    ["marks", "Marks"],
    ["frame", "Frame"],
    ...(hasCamera ? [["camera", "Camera"]] : []),
  ];
  return (
    <aside className="card-surface flex w-[300px] shrink-0 flex-col overflow-hidden" aria-label="Properties">
      <Tabs defaultValue="video" className="flex min-h-0 flex-1 flex-col">
        <TabsList aria-label="Properties" className="m-2 grid h-auto grid-cols-3">
          {tabs.map(([value, label]) => (
            <TabsTrigger key={value} value={value!}>
              {label}
            </TabsTrigger>
          ))}
        </TabsList>
        <div className="min-h-0 flex-1 overflow-y-auto">
          <TabsContent value="video">
            <VideoTab {...props} />
          </TabsContent>
          <TabsContent value="audio">
            <AudioTab {...props} />
          </TabsContent>
          <TabsContent value="text">
            <TextTab {...props} />
          </TabsContent>
          <TabsContent value="marks">
            <MarksTab {...props} />
          </TabsContent>
          <TabsContent value="frame">
            <FrameTab {...props} />
          </TabsContent>
          {hasCamera && (
            <TabsContent value="camera">
              <CameraTab {...props} />
            </TabsContent>
          )}
        </div>
      </Tabs>
      {props.footer && <div className="border-t border-border/60 p-2">{props.footer}</div>}
    </aside>
  );
}
