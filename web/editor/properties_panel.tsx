// The editor's right-hand column: the tabs of changes, and the export job at its foot.

import type { ReactNode } from "react";

import { Tabs, TabsContent, TabsList, TabsTrigger } from "../ui/tabs";
import { AudioTab } from "./audio_tab";
import { CameraTab } from "./camera_tab";
import type { ExportChoice } from "./edit";
import { FrameTab } from "./frame_tab";
import { KeystrokesSection } from "./keystrokes_section";
import { MarksTab } from "./marks_tab";
import type { TabProps } from "./panel_props";
import { TextTab } from "./text_tab";
import { VideoTab } from "./video_tab";

export function PropertiesPanel(
  props: TabProps & { cropEditing: boolean; onCropEditingChange: (editing: boolean) => void; footer?: ReactNode; captionsOn: boolean; choice: ExportChoice; onChoiceChange: (choice: ExportChoice) => void },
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
            <KeystrokesSection recording={props.recording} playhead={props.playhead} onSeek={props.onSeek} />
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
