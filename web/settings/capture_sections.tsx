// The defaults new recordings and screenshots start from: Recording, Video, Audio, Camera, Cursor and
// Keystrokes.

import { useQuery } from "@tanstack/react-query";

import { PermissionButton, PermissionStatusBadge } from "../app/home/permission_controls";
import { api } from "../data/commands";
import { useAppStatus, usePermissions } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { intensityFromSettings, zoomIntensities } from "../editor/edit";
import { CameraPreview } from "../recorder/camera_pickers";
import { EffectsPanel } from "../recorder/effects_panel";
import { MicrophoneMeter } from "../recorder/level_meters";
import { effectsFromSettings } from "../recorder/recording_config";
import { SegmentedControl } from "../ui/segmented_control";
import { CommitField, SelectRow, SettingRow, SettingsCard, ToggleRow, type SectionProps } from "./settings_rows";
import { bitrateError, keyframeError } from "./settings_fields";

const systemDefault = "__system_default__";
const options = (rows: [string, string][]) => rows.map(([value, label]) => ({ value, label }));

function useCapabilities() {
  const system = useAppStatus().data?.system;
  // Unknown support counts as full support, so nothing is disabled before the status arrives.
  return {
    hevc: system?.supports_hevc ?? true,
    prores: system?.supports_prores ?? true,
    systemAudio: system?.supports_system_audio ?? true,
  };
}

export function RecordingSettingsSection({ settings, patch }: SectionProps) {
  const recording = settings.recording as Record<string, unknown>;
  const shots = settings.screenshots as Record<string, unknown>;
  const toLibrary = shots.destination !== "clipboard";
  return (
    <>
      <SettingsCard title="Output" footer="Defaults for new recordings. You can still adjust them before each recording.">
        <SelectRow
          label="Resolution"
          description="Auto records at the source's native size."
          value={String(recording.resolution ?? "auto")}
          options={options([["auto", "Auto"], ["720p", "720p"], ["1080p", "1080p"], ["1440p", "1440p"], ["2160p", "4K (2160p)"]])}
          onValueChange={(value) => patch("recording", { resolution: value })}
        />
        <SelectRow
          label="Frame rate"
          value={String(recording.fps ?? 30)}
          options={options([["24", "24 fps"], ["30", "30 fps"], ["60", "60 fps"]])}
          onValueChange={(value) => patch("recording", { fps: Number(value) })}
        />
        <SelectRow
          label="Quality"
          description="Higher quality produces larger files."
          value={String(recording.quality ?? "high")}
          options={options([["low", "Low"], ["medium", "Medium"], ["high", "High"], ["maximum", "Maximum"]])}
          onValueChange={(value) => patch("recording", { quality: value })}
        />
      </SettingsCard>
      <SettingsCard title="Recording Toolbar">
        <ToggleRow
          label="Minimize kovane capture while recording"
          description="Gets the app out of the way when recording starts. It comes back when the recording is saved."
          checked={recording.hide_app_while_recording === true}
          onCheckedChange={(value) => patch("recording", { hide_app_while_recording: value })}
        />
      </SettingsCard>
      <SettingsCard title="Clean Desktop">
        <ToggleRow
          label="Hide desktop icons while recording"
          description="Covers the icons with your wallpaper for screen and area recordings, and uncovers them when the recording ends. The file manager and its settings are never touched."
          checked={recording.hide_desktop_icons === true}
          onCheckedChange={(value) => patch("recording", { hide_desktop_icons: value })}
        />
        <ToggleRow
          label="Hide the top panel while recording"
          description="Leaves the panel out of screen and area recordings, so the wallpaper shows where it was. Your own screen still has it. A menu you pull down is still recorded while it's open, and a window recording has no panel to hide."
          checked={recording.hide_menu_bar === true}
          onCheckedChange={(value) => patch("recording", { hide_menu_bar: value })}
        />
      </SettingsCard>
      <SettingsCard title="Screenshots">
        <SelectRow
          label="Format"
          description="PNG is lossless; JPEG and HEIC produce smaller files."
          value={String(shots.format ?? "png")}
          options={options([["png", "PNG"], ["jpeg", "JPEG"], ["heic", "HEIC"]])}
          onValueChange={(value) => patch("screenshots", { format: value })}
        />
        <ToggleRow label="Include cursor" checked={shots.show_cursor === true} onCheckedChange={(value) => patch("screenshots", { show_cursor: value })} />
        <SelectRow
          label="After capture"
          description={
            toLibrary
              ? "The screenshot is saved to your screenshots folder and added to the library."
              : "The screenshot goes to the clipboard and nowhere else — no file, no library entry, no editor."
          }
          value={toLibrary ? "library" : "clipboard"}
          options={options([["library", "Save to library"], ["clipboard", "Clipboard only"]])}
          onValueChange={(value) => patch("screenshots", { destination: value })}
        />
        {toLibrary && (
          <ToggleRow
            label="Copy to clipboard"
            description="Also copy each saved screenshot, so you can paste it right away."
            checked={shots.copy_to_clipboard === true}
            onCheckedChange={(value) => patch("screenshots", { copy_to_clipboard: value })}
          />
        )}
        <ToggleRow
          label="Ask for the area first"
          description="Drag out what you want before the screenshot is taken. Off captures the whole display straight away."
          checked={shots.ask_area_first === true}
          onCheckedChange={(value) => patch("screenshots", { ask_area_first: value })}
        />
        <ToggleRow
          label="Magnifier"
          description="While you choose an area, show the pixels under the pointer enlarged, with their position and colour, so an edge can be placed on an exact pixel."
          checked={shots.magnifier === true}
          onCheckedChange={(value) => patch("screenshots", { magnifier: value })}
        />
        <SelectRow
          label="Timer"
          description={
            shots.ask_area_first === true
              ? "Waits before capturing, so you can open a menu first. With an area, you choose it first, then the countdown runs and the area is captured as it looks at the end — not as it looked when you chose it."
              : "Waits before capturing, so you can open a menu first. A countdown shows on screen and is never in the picture; Escape cancels."
          }
          value={String(shots.timer_seconds ?? 0)}
          options={options([["0", "Off"], ["3", "3 seconds"], ["5", "5 seconds"], ["10", "10 seconds"]])}
          onValueChange={(value) => patch("screenshots", { timer_seconds: Number(value) })}
        />
        <ToggleRow
          label="Open the editor after capture"
          description="Jump straight into annotation when a screenshot is taken."
          checked={shots.open_editor_after_capture === true}
          onCheckedChange={(value) => patch("screenshots", { open_editor_after_capture: value })}
        />
      </SettingsCard>
    </>
  );
}

export function VideoSettingsSection({ settings, patch }: SectionProps) {
  const can = useCapabilities();
  const recording = settings.recording as Record<string, unknown>;
  const codec = String(recording.codec ?? "h264");
  const container = String(recording.container ?? "mp4");
  const gif = recording.output_gif === true;
  const prores = codec === "prores422";
  return (
    <>
      <SettingsCard
        title="Encoding"
        footer={prores ? "ProRes 422 files are very large and are always saved as MOV." : "H.264 plays everywhere. HEVC gives smaller files at the same quality."}
      >
        <SelectRow
          label="Codec"
          value={codec}
          options={[
            { value: "h264", label: "H.264" },
            { value: "hevc", label: "HEVC (H.265)", disabled: !can.hevc, hint: can.hevc ? undefined : "Not supported" },
            { value: "prores422", label: "ProRes 422", disabled: !can.prores, hint: can.prores ? undefined : "Not supported" },
          ]}
          onValueChange={(value) => patch("recording", value === "prores422" ? { codec: value, container: "mov" } : { codec: value })}
        />
        <SelectRow
          label="Output format"
          description={
            gif
              ? `Each recording is saved as an editable ${container.toUpperCase()}, and a GIF is made next to it (up to 2 minutes).`
              : prores
                ? "ProRes requires MOV."
                : "MP4 plays everywhere. MOV suits editing apps and ProRes."
          }
          value={gif ? "gif" : container}
          options={[
            { value: "mp4", label: "MP4", disabled: prores, hint: prores ? "Needs H.264/HEVC" : "Default" },
            { value: "mov", label: "MOV" },
            { value: "gif", label: "GIF", hint: "+ MP4" },
          ]}
          onValueChange={(value) =>
            patch("recording", value === "gif" ? { output_gif: true, container: prores ? "mov" : "mp4" } : { output_gif: false, container: value })
          }
        />
        {gif && (
          <>
            <SelectRow
              label="GIF frame rate"
              description="Higher is smoother but makes bigger files."
              value={String(recording.gif_fps ?? 15)}
              options={options([["10", "10 fps"], ["15", "15 fps"], ["20", "20 fps"]])}
              onValueChange={(value) => patch("recording", { gif_fps: Number(value) })}
            />
            <SelectRow
              label="GIF width"
              description="GIFs are capped to this width to keep them shareable."
              value={String(recording.gif_max_width ?? 960)}
              options={options([["480", "480 px"], ["720", "720 px"], ["960", "960 px"], ["1280", "1280 px"]])}
              onValueChange={(value) => patch("recording", { gif_max_width: Number(value) })}
            />
          </>
        )}
      </SettingsCard>
      <SettingsCard title="Advanced">
        <SettingRow
          label="Bitrate"
          description="Leave empty for Automatic (derived from Quality)."
          control={
            <div className="flex items-start gap-1.5">
              <CommitField
                aria-label="Bitrate"
                inputMode="numeric"
                placeholder="Automatic"
                className="w-28 text-right"
                value={recording.bitrate_kbps == null ? "" : String(recording.bitrate_kbps)}
                validate={bitrateError}
                onCommit={(draft) => patch("recording", { bitrate_kbps: draft.trim() === "" ? null : Number(draft.trim()) })}
              />
              <span className="pt-1.5 text-[12px] text-muted-foreground">kbps</span>
            </div>
          }
        />
        <SettingRow
          label="Keyframe interval"
          description="Shorter intervals make seeking and trimming more precise."
          control={
            <div className="flex items-start gap-1.5">
              <CommitField
                aria-label="Keyframe interval"
                inputMode="decimal"
                className="w-20 text-right"
                value={String(recording.keyframe_interval_seconds ?? 2)}
                validate={keyframeError}
                onCommit={(draft) => patch("recording", { keyframe_interval_seconds: Number(draft.trim()) })}
              />
              <span className="pt-1.5 text-[12px] text-muted-foreground">sec</span>
            </div>
          }
        />
      </SettingsCard>
    </>
  );
}

export function AudioSettingsSection({ settings, patch }: SectionProps) {
  const can = useCapabilities();
  const permissions = usePermissions().data;
  const recording = settings.recording as Record<string, unknown>;
  const microphones = useQuery({ queryKey: queryKeys.microphones, queryFn: api.listMicrophones, staleTime: 10_000 });
  const micOn = recording.microphone === true;
  const stored = typeof recording.microphone_id === "string" ? recording.microphone_id : null;
  const listed = microphones.data ?? [];
  const choices = [
    { value: systemDefault, label: "System Default" },
    ...listed.map((mic) => ({ value: mic.id, label: mic.name, hint: mic.is_default ? "Default" : undefined })),
    ...(stored && microphones.isSuccess && !listed.some((mic) => mic.id === stored)
      ? [{ value: stored, label: "Unavailable device", hint: "Disconnected" }]
      : []),
  ];
  return (
    <>
      <SettingsCard title="Sources">
        <ToggleRow
          label="Record system audio"
          description={can.systemAudio ? "Capture sound played by apps on this computer." : "No sound server answers, so app sound can't be recorded."}
          checked={can.systemAudio && recording.system_audio === true}
          disabled={!can.systemAudio}
          onCheckedChange={(value) => patch("recording", { system_audio: value })}
        />
        <ToggleRow label="Record microphone" checked={micOn} onCheckedChange={(value) => patch("recording", { microphone: value })} />
        <SelectRow
          label="Microphone"
          description={microphones.isError ? "Couldn't list microphones." : undefined}
          value={stored ?? systemDefault}
          options={choices}
          disabled={!micOn}
          onValueChange={(value) => patch("recording", { microphone_id: value === systemDefault ? null : value })}
          content={
            <MicrophoneMeter
              microphoneId={stored}
              voiceProcessing={recording.microphone_noise_reduction === true}
              enabled={micOn && permissions?.microphone === "granted"}
            />
          }
        />
        <ToggleRow
          label="Voice isolation"
          description="Noise suppression and echo cancellation on your microphone."
          checked={recording.microphone_noise_reduction === true}
          disabled={!micOn}
          onCheckedChange={(value) => patch("recording", { microphone_noise_reduction: value })}
        />
      </SettingsCard>
      <SettingsCard title="Permission">
        <SettingRow
          label="Microphone access"
          description="Needed to record your voice."
          control={
            permissions && (
              <div className="flex items-center gap-2">
                <PermissionStatusBadge status={permissions.microphone} />
                <PermissionButton kind="microphone" status={permissions.microphone} />
              </div>
            )
          }
        />
      </SettingsCard>
    </>
  );
}

export function CameraSettingsSection({ settings, patch }: SectionProps) {
  const permissions = usePermissions().data;
  const camera = settings.camera as Record<string, unknown>;
  const cameras = useQuery({ queryKey: queryKeys.cameras, queryFn: api.listCameras, staleTime: 10_000 });
  const on = camera.enabled === true;
  const stored = typeof camera.camera_id === "string" ? camera.camera_id : null;
  const listed = cameras.data ?? [];
  const choices = [
    { value: systemDefault, label: "System Default" },
    ...listed.map((entry) => ({ value: entry.id, label: entry.name })),
    ...(stored && !listed.some((entry) => entry.id === stored) ? [{ value: stored, label: "Unavailable camera" }] : []),
  ];
  return (
    <>
      <SettingsCard
        title="Webcam Overlay"
        footer="Your webcam is recorded into the video in the chosen corner. Show or hide it during a recording with the Webcam Overlay shortcut."
      >
        <ToggleRow label="Show webcam overlay" description="Applies to new recordings." checked={on} onCheckedChange={(value) => patch("camera", { enabled: value })} />
        {on && (
          <div className="flex justify-center py-3 pr-4">
            <CameraPreview cameraId={stored} mirror={camera.mirror === true} shape={String(camera.shape ?? "circle")} active={permissions?.camera === "granted"} />
          </div>
        )}
        <SelectRow
          label="Camera"
          value={stored ?? systemDefault}
          options={choices}
          disabled={!on}
          onValueChange={(value) => patch("camera", { camera_id: value === systemDefault ? null : value })}
        />
        <ToggleRow label="Mirror" checked={camera.mirror === true} disabled={!on} onCheckedChange={(value) => patch("camera", { mirror: value })} />
        <SelectRow
          label="Position"
          value={String(camera.position ?? "bottom_right")}
          disabled={!on}
          options={options([["top_left", "Top Left"], ["top_right", "Top Right"], ["bottom_left", "Bottom Left"], ["bottom_right", "Bottom Right"]])}
          onValueChange={(value) => patch("camera", { position: value })}
        />
        <SelectRow
          label="Shape"
          value={String(camera.shape ?? "circle")}
          disabled={!on}
          options={options([["circle", "Circle"], ["rounded_rectangle", "Rounded Rectangle"], ["square", "Square"]])}
          onValueChange={(value) => patch("camera", { shape: value })}
        />
        <SelectRow
          label="Size"
          value={String(camera.size ?? "medium")}
          disabled={!on}
          options={options([["small", "Small"], ["medium", "Medium"], ["large", "Large"]])}
          onValueChange={(value) => patch("camera", { size: value })}
        />
        <ToggleRow
          label="Keep the camera as its own track"
          description="The recording still has the camera in it. A separate copy lets the editor move, resize and lay out the camera later. Uses about twice the disk space."
          checked={camera.separate_track === true}
          disabled={!on}
          onCheckedChange={(value) => patch("camera", { separate_track: value })}
        />
      </SettingsCard>
      <SettingsCard title="Permission">
        <SettingRow
          label="Camera access"
          description={cameras.data ? `${listed.length} camera${listed.length === 1 ? "" : "s"} detected.` : undefined}
          control={
            permissions && (
              <div className="flex items-center gap-2">
                <PermissionStatusBadge status={permissions.camera} />
                <PermissionButton kind="camera" status={permissions.camera} />
              </div>
            )
          }
        />
      </SettingsCard>
    </>
  );
}

export function CursorSettingsSection({ settings, patch }: SectionProps) {
  const recording = settings.recording as Record<string, unknown>;
  const shortcuts = settings.shortcuts as Record<string, unknown>;
  const tracked = recording.cursor_track === true;
  const intensity = intensityFromSettings(recording.less_motion === true, recording.zoom_intensity as string | undefined);
  const hint = zoomIntensities.find((entry) => entry.id === intensity)!.hint;
  return (
    <>
      <SettingsCard title="Cursor">
        <ToggleRow
          label="Show cursor in recordings"
          description="Include the mouse pointer in recorded video."
          checked={recording.show_cursor === true}
          onCheckedChange={(value) => patch("recording", { show_cursor: value })}
        />
        <ToggleRow
          label="Smooth cursor movement"
          description="Records without the system pointer and draws a steadier one when you export. Recordings made this way have no cursor in the video itself until it is drawn back in."
          checked={recording.smooth_cursor === true}
          disabled={!(tracked && recording.show_cursor === true)}
          onCheckedChange={(value) => patch("recording", { smooth_cursor: value })}
        />
        <ToggleRow
          label="Zoom automatically"
          description="Off: recordings stay exactly as captured. On: finds what you clicked and pushes the camera in on it, straight into the video, as soon as a recording is saved — the untouched capture is kept, so Use Original puts it back. You can always add a zoom by hand in the editor."
          checked={recording.auto_suggest_zooms === true}
          disabled={!tracked}
          onCheckedChange={(value) => patch("recording", { auto_suggest_zooms: value })}
        />
        <SettingRow
          label="Zoom intensity"
          disabled={!tracked}
          description={`${hint} Applies to the zooms suggested from now on; zooms already in a recording keep their strength until you pick one in the editor.`}
          control={
            <SegmentedControl
              size="sm"
              aria-label="Zoom intensity"
              disabled={!tracked}
              value={intensity}
              options={zoomIntensities.map((entry) => ({ value: entry.id, label: entry.label }))}
              onValueChange={(value) => patch("recording", { zoom_intensity: value, less_motion: value === "subtle" })}
            />
          }
        />
        <ToggleRow
          label="Less motion"
          description="Fewer, longer and gentler zooms: nearby moments are joined, each is held longer, and the camera never pushes in closer than about 1.8×. The same as choosing Subtle."
          checked={recording.less_motion === true}
          disabled={!tracked}
          onCheckedChange={(value) => patch("recording", value ? { zoom_intensity: "subtle", less_motion: true } : { less_motion: false })}
        />
        <ToggleRow
          label="Record cursor movement"
          description="Saves where the pointer went, alongside the video on this computer, so the recording can be zoomed automatically later. Recordings made with this off can never be auto-zoomed."
          checked={tracked}
          onCheckedChange={(value) => patch("recording", { cursor_track: value })}
        />
      </SettingsCard>
      <SettingsCard title="Effects" footer="Defaults for new recordings. You can change them per recording in the recorder's Effects tab.">
        <div className="pr-4">
          <EffectsPanel
            show="cursor"
            value={effectsFromSettings(settings.effects)}
            onChange={(change) => patch("effects", change)}
            inputMonitoring={undefined}
            drawingShortcut={shortcuts.enabled !== false ? (shortcuts.toggle_drawing as string | undefined) : undefined}
          />
        </div>
      </SettingsCard>
    </>
  );
}

export function KeystrokeSettingsSection({ settings, patch }: SectionProps) {
  const permissions = usePermissions().data;
  return (
    <SettingsCard
      title="Keystroke display"
      footer="Key labels appear at the bottom of the video for about a second and a half. They are saved beside the recording, not drawn into it, so you can hide one or all of them in the editor afterwards. With Show all typing on, that includes what you typed: it stays on this computer and is deleted with the recording. With this off, no keys are recorded."
    >
      <div className="pr-4">
        <EffectsPanel
          show="keystrokes"
          value={effectsFromSettings(settings.effects)}
          onChange={(change) => patch("effects", change)}
          inputMonitoring={permissions?.input_monitoring}
        />
      </div>
    </SettingsCard>
  );
}
