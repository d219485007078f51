// The recording options for the next recording: picture, audio, webcam overlay, effects and script.

import { useQuery } from "@tanstack/react-query";
import { useId, useState, type ReactNode } from "react";

import { PermissionButton, PermissionStatusBadge } from "../app/home/permission_controls";
import { api } from "../data/commands";
import { queryKeys } from "../data/query_keys";
import type { Permissions, SystemInfo } from "../data/types";
import { Input } from "../ui/input";
import { Select } from "../ui/select";
import { Skeleton } from "../ui/skeleton";
import { Switch } from "../ui/switch";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../ui/tabs";
import { CameraPreview, DetectedCameras, useCameras } from "./camera_pickers";
import { EffectsPanel, ScriptEditor } from "./effects_panel";
import { MicrophoneMeter } from "./level_meters";
import {
  advancedOptionsValid,
  bitrateDigits,
  cameraPositionOptions,
  cameraShapeOptions,
  cameraSizeOptions,
  capabilities,
  codecLabels,
  containerLabels,
  deviceOptions,
  fpsOptions,
  keyframeDigits,
  normalizeDraft,
  openOptionsTab,
  optionsTabs,
  parseBitrate,
  parseKeyframe,
  qualityOptions,
  resolutionOptions,
  systemDefaultCamera,
  systemDefaultMicrophone,
  type OptionsTab,
  type RecordingDraft,
} from "./recording_config";

const optionsTabLabels: Record<OptionsTab, string> = {
  general: "General",
  audio: "Audio",
  camera: "Camera",
  effects: "Effects",
  script: "Script",
};

function OptionRow({ label, hint, htmlFor, children }: { label: string; hint?: ReactNode; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="py-2">
      <div className="flex items-center justify-between gap-3">
        <label htmlFor={htmlFor} className="text-[12.5px] font-medium">
          {label}
        </label>
        {children}
      </div>
      {hint && <div className="mt-1 text-[11.5px] text-muted-foreground">{hint}</div>}
    </div>
  );
}

function PanelPlaceholder() {
  return (
    <div className="card-surface flex flex-col gap-3 p-4" aria-hidden>
      <Skeleton className="h-24" />
      {Array.from({ length: 4 }, (_, index) => (
        <Skeleton key={index} className="h-5" />
      ))}
    </div>
  );
}

type Change = (change: Partial<RecordingDraft>) => void;

function GeneralTab({ draft, onChange, system }: { draft: RecordingDraft; onChange: Change; system?: Partial<SystemInfo> }) {
  const [advanced, setAdvanced] = useState(false);
  const can = capabilities(system);
  const bitrate = parseBitrate(draft.bitrateText);
  const keyframe = parseKeyframe(draft.keyframeText);
  // Options that keep Start blocked stay in view until they are fixed.
  const blocking = !bitrate.valid || !keyframe.valid;
  const shown = advanced || blocking;
  const ids = useId();
  const prores = draft.codec === "prores422";
  return (
    <div>
      <OptionRow label="Resolution">
        <Select aria-label="Resolution" className="w-[140px]" value={draft.resolution} options={resolutionOptions} onValueChange={(resolution) => onChange({ resolution })} />
      </OptionRow>
      <OptionRow label="Frame Rate">
        <Select aria-label="Frame rate" className="w-[140px]" value={String(draft.fps)} options={fpsOptions} onValueChange={(fps) => onChange({ fps: Number(fps) })} />
      </OptionRow>
      <OptionRow label="Quality">
        <Select aria-label="Quality" className="w-[140px]" value={draft.quality} options={qualityOptions} onValueChange={(quality) => onChange({ quality })} />
      </OptionRow>
      <div className="mt-2 flex items-center justify-between border-t pt-3">
        <label htmlFor={`${ids}-advanced`} className="text-[12.5px] text-muted-foreground">
          Show advanced options
        </label>
        <Switch
          id={`${ids}-advanced`}
          size="sm"
          checked={shown}
          disabled={blocking}
          aria-describedby={blocking ? `${ids}-blocking` : undefined}
          onCheckedChange={setAdvanced}
        />
      </div>
      {blocking && (
        <p id={`${ids}-blocking`} className="mt-1 text-[11.5px] text-danger">
          Fix the highlighted option to start recording.
        </p>
      )}
      {shown && (
        <div className="animate-fade-in">
          <OptionRow label="Codec">
            <Select
              aria-label="Codec"
              className="w-[140px]"
              value={draft.codec}
              options={[
                { value: "h264", label: codecLabels.h264 },
                { value: "hevc", label: codecLabels.hevc, disabled: !can.hevc, hint: can.hevc ? undefined : "Unsupported" },
                { value: "prores422", label: codecLabels.prores422, disabled: !can.prores, hint: can.prores ? undefined : "Unsupported" },
              ]}
              onValueChange={(codec) => onChange(codec === "prores422" ? { codec, container: "mov" } : { codec })}
            />
          </OptionRow>
          <OptionRow label="Container" hint={prores ? "ProRes is saved as MOV." : undefined}>
            <Select
              aria-label="Container"
              className="w-[140px]"
              value={draft.container}
              options={[
                { value: "mp4", label: containerLabels.mp4, disabled: prores },
                { value: "mov", label: containerLabels.mov },
              ]}
              onValueChange={(container) => onChange({ container })}
            />
          </OptionRow>
          <OptionRow
            label="Bitrate (kbps)"
            htmlFor={`${ids}-bitrate`}
            hint={bitrate.valid ? "Leave empty to derive from quality." : "Enter 500 to 200,000 kbps, or leave empty."}
          >
            <Input
              id={`${ids}-bitrate`}
              inputMode="numeric"
              placeholder="Auto"
              aria-invalid={!bitrate.valid || undefined}
              className="w-[140px] text-right"
              value={draft.bitrateText}
              onChange={(event) => onChange({ bitrateText: bitrateDigits(event.target.value) })}
            />
          </OptionRow>
          <OptionRow
            label="Keyframe interval (s)"
            htmlFor={`${ids}-keyframe`}
            hint={keyframe.valid ? undefined : "Enter a number from 0.5 to 10."}
          >
            <Input
              id={`${ids}-keyframe`}
              inputMode="decimal"
              aria-invalid={!keyframe.valid || undefined}
              className="w-[140px] text-right"
              value={draft.keyframeText}
              onChange={(event) => onChange({ keyframeText: keyframeDigits(event.target.value) })}
            />
          </OptionRow>
        </div>
      )}
    </div>
  );
}

function AudioTab({
  draft,
  onChange,
  system,
  permissions,
  cameraOnly,
  deviceSource,
  microphoneFound,
}: {
  draft: RecordingDraft;
  onChange: Change;
  system?: Partial<SystemInfo>;
  permissions?: Partial<Permissions>;
  cameraOnly: boolean;
  deviceSource: boolean;
  microphoneFound: boolean;
}) {
  const ids = useId();
  const can = capabilities(system);
  const supported = cameraOnly || deviceSource || can.microphone;
  const on = draft.microphone && supported;
  const microphones = useQuery({
    queryKey: queryKeys.microphones,
    queryFn: api.listMicrophones,
    staleTime: 30_000,
    enabled: on,
  });
  const status = permissions?.microphone;
  return (
    <div>
      <OptionRow label="Microphone" htmlFor={`${ids}-mic`} hint={supported ? undefined : "Microphone capture isn't supported on this computer."}>
        <Switch id={`${ids}-mic`} checked={on} disabled={!supported} onCheckedChange={(microphone) => onChange({ microphone })} />
      </OptionRow>
      {on && !microphoneFound && (
        <p role="status" className="py-2 text-[12px] text-muted-foreground">
          No microphone found. This recording is made without one; connect a microphone to record your voice.
        </p>
      )}
      {on && microphoneFound && (
        <>
          <OptionRow
            label="Microphone device"
            hint={microphones.isError ? <span className="text-danger">Couldn't list microphones.</span> : undefined}
          >
            {microphones.isPending ? (
              <Skeleton className="h-7 w-[160px]" />
            ) : (
              <Select
                aria-label="Microphone device"
                className="w-[160px]"
                value={draft.microphone_id ?? systemDefaultMicrophone}
                options={deviceOptions(microphones.data, draft.microphone_id, systemDefaultMicrophone, "Unavailable Microphone")}
                onValueChange={(value) => onChange({ microphone_id: value === systemDefaultMicrophone ? null : value })}
              />
            )}
          </OptionRow>
          <div className="py-2">
            <MicrophoneMeter
              microphoneId={draft.microphone_id}
              voiceProcessing={draft.microphone_noise_reduction}
              enabled={status === "granted"}
            />
          </div>
          <OptionRow label="Voice isolation" htmlFor={`${ids}-voice`} hint="Noise suppression and echo cancellation on your voice.">
            <Switch
              id={`${ids}-voice`}
              checked={draft.microphone_noise_reduction}
              onCheckedChange={(microphone_noise_reduction) => onChange({ microphone_noise_reduction })}
            />
          </OptionRow>
        </>
      )}
      {supported && status && (
        <OptionRow label="Microphone access">
          <span className="flex items-center gap-2">
            <PermissionStatusBadge status={status} />
            <PermissionButton kind="microphone" status={status} />
          </span>
        </OptionRow>
      )}
      <div className="mt-2 border-t pt-2">
        {deviceSource ? (
          <OptionRow label="Device Sound" htmlFor={`${ids}-device`} hint="Records the sound the device plays. Add the microphone above to narrate.">
            <Switch id={`${ids}-device`} checked={draft.system_audio} onCheckedChange={(system_audio) => onChange({ system_audio })} />
          </OptionRow>
        ) : cameraOnly ? (
          <p className="py-2 text-[12px] text-muted-foreground">Camera recordings capture your microphone only — no sound from apps.</p>
        ) : (
          <OptionRow
            label="System Audio"
            htmlFor={`${ids}-system`}
            hint={can.systemAudio ? "Records sound played by apps on this computer." : "Needs a running sound server."}
          >
            <Switch
              id={`${ids}-system`}
              checked={draft.system_audio && can.systemAudio}
              disabled={!can.systemAudio}
              onCheckedChange={(system_audio) => onChange({ system_audio })}
            />
          </OptionRow>
        )}
      </div>
    </div>
  );
}

function CameraTab({ draft, onChange, permissions }: { draft: RecordingDraft; onChange: Change; permissions?: Partial<Permissions> }) {
  const ids = useId();
  const cameras = useCameras();
  const status = permissions?.camera;
  return (
    <div>
      <OptionRow
        label="Webcam overlay"
        htmlFor={`${ids}-overlay`}
        hint="Recorded into the video. Show or hide it while recording with the Webcam Overlay shortcut."
      >
        <Switch id={`${ids}-overlay`} checked={draft.camera_enabled} onCheckedChange={(camera_enabled) => onChange({ camera_enabled })} />
      </OptionRow>
      {draft.camera_enabled && (
        <>
          {status && status !== "granted" && (
            <OptionRow label="Camera access">
              <span className="flex items-center gap-2">
                <PermissionStatusBadge status={status} />
                <PermissionButton kind="camera" status={status} />
              </span>
            </OptionRow>
          )}
          <div className="flex justify-center py-2">
            <CameraPreview cameraId={draft.camera_id} mirror={draft.camera_mirror} shape={draft.camera_shape} active={status === "granted"} />
          </div>
          <OptionRow label="Camera">
            <Select
              aria-label="Camera"
              className="w-[160px]"
              value={draft.camera_id ?? systemDefaultCamera}
              options={deviceOptions(cameras.data, draft.camera_id, systemDefaultCamera, "Unavailable Camera")}
              onValueChange={(value) => onChange({ camera_id: value === systemDefaultCamera ? null : value })}
            />
          </OptionRow>
          <OptionRow label="Position">
            <Select aria-label="Position" className="w-[160px]" value={draft.camera_position} options={cameraPositionOptions} onValueChange={(camera_position) => onChange({ camera_position })} />
          </OptionRow>
          <OptionRow label="Shape">
            <Select aria-label="Shape" className="w-[160px]" value={draft.camera_shape} options={cameraShapeOptions} onValueChange={(camera_shape) => onChange({ camera_shape })} />
          </OptionRow>
          <OptionRow label="Size">
            <Select aria-label="Size" className="w-[160px]" value={draft.camera_size} options={cameraSizeOptions} onValueChange={(camera_size) => onChange({ camera_size })} />
          </OptionRow>
          <OptionRow label="Mirror" htmlFor={`${ids}-mirror`}>
            <Switch id={`${ids}-mirror`} checked={draft.camera_mirror} onCheckedChange={(camera_mirror) => onChange({ camera_mirror })} />
          </OptionRow>
        </>
      )}
      <h3 className="mt-3 mb-1 border-t pt-3 text-[12px] font-semibold text-muted-foreground">Detected Cameras</h3>
      <DetectedCameras compact />
    </div>
  );
}

export function RecordingOptionsPanel({
  draft: working,
  onChange,
  system,
  permissions,
  cameraOnly,
  deviceSource,
  microphoneFound = true,
  drawingShortcut,
}: {
  draft: RecordingDraft | null;
  onChange: Change;
  system?: Partial<SystemInfo>;
  permissions?: Partial<Permissions>;
  cameraOnly: boolean;
  deviceSource: boolean;
  microphoneFound?: boolean;
  drawingShortcut?: string;
}) {
  const ids = useId();
  const [chosenTab, setChosenTab] = useState<string>("general");
  if (!working) return <PanelPlaceholder />;
  const draft = normalizeDraft(working, system);
  const screen = !cameraOnly && !deviceSource;
  return (
    <div className="card-surface p-3">
      <Tabs value={openOptionsTab(chosenTab, screen)} onValueChange={setChosenTab}>
        <TabsList aria-label="Recording options" className="w-full">
          {optionsTabs(screen).map((tab) => (
            <TabsTrigger key={tab} value={tab} className="px-1.5 text-[12px]">
              {optionsTabLabels[tab]}
              {tab === "general" && !advancedOptionsValid(draft) && (
                <span role="img" aria-label="needs a fix" className="ml-1 size-1.5 rounded-full bg-danger" />
              )}
            </TabsTrigger>
          ))}
        </TabsList>
        <div className="px-1 pt-2">
          <TabsContent value="general">
            <GeneralTab draft={draft} onChange={onChange} system={system} />
          </TabsContent>
          <TabsContent value="audio">
            <AudioTab
              draft={draft}
              onChange={onChange}
              system={system}
              permissions={permissions}
              cameraOnly={cameraOnly}
              deviceSource={deviceSource}
              microphoneFound={microphoneFound}
            />
          </TabsContent>
          {screen && (
            <TabsContent value="camera">
              <CameraTab draft={draft} onChange={onChange} permissions={permissions} />
            </TabsContent>
          )}
          {screen && (
            <TabsContent value="effects">
              <OptionRow label="Show cursor" htmlFor={`${ids}-cursor`}>
                <Switch id={`${ids}-cursor`} checked={draft.show_cursor} onCheckedChange={(show_cursor) => onChange({ show_cursor })} />
              </OptionRow>
              <div className="mt-1 border-t">
                <EffectsPanel
                  value={draft.effects}
                  onChange={(change) => onChange({ effects: { ...draft.effects, ...change } })}
                  inputMonitoring={permissions?.input_monitoring}
                  drawingShortcut={drawingShortcut}
                />
              </div>
            </TabsContent>
          )}
          <TabsContent value="script">
            <ScriptEditor />
          </TabsContent>
        </div>
      </Tabs>
    </div>
  );
}
