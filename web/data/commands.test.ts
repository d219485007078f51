import { beforeEach, describe, expect, it } from "vitest";

import { api } from "./commands";
import { FakeBridge, installFakeBridge } from "./fake_bridge";
import { fileUrl, shareAnchor } from "./file_url";

// The commands the main window is granted, in the order the access table lists them.
const grantedCommands = `acknowledge_recorder add_zooms cancel_export cancel_scroll_capture cancel_transcription
check_for_update choose_directory choose_media complete_onboarding copy_image_data copy_recording copy_screenshot
copy_screenshot_text delete_project delete_recording delete_screenshot delete_style_preset delete_transcript
detect_silence discard_session estimate_storage export_frame export_project_frame export_style_preset
finish_scroll_capture get_active_display get_app_icon get_app_status get_audio_levels get_camera_preview_frame
get_caption_languages get_display_thumbnail get_keystroke_labels get_launch_at_login get_permissions get_project
get_recorder_state get_recording get_recording_script get_screenshot_data get_settings get_storage_status
get_transcript get_window_thumbnail import_style_preset install_update list_cameras list_displays list_export_jobs
list_microphones list_projects list_recordings list_recoverable_sessions list_screen_devices list_screenshots
list_style_presets list_windows open_privacy_settings open_screenshot pause_recording pin_screenshot
preview_camera_blur projects_using_recording recover_session rename_recording request_permission reset_settings
resume_recording reveal_export_output reveal_recording reveal_screenshot save_annotated_screenshot save_original_as
save_project save_recording_as save_screenshot_as save_style_preset save_transcript search select_area
set_default_style_preset set_global_shortcuts_suspended set_keystrokes set_launch_at_login set_recording_favorite
share_recording share_screenshot start_export start_microphone_monitor start_project_export start_recording
start_scroll_capture stop_camera_preview stop_microphone_monitor stop_recording suggest_zooms take_screenshot
toggle_camera_overlay toggle_microphone_mute transcribe_recording unpin_all update_settings
use_original_recording`.split(/\s+/);

const camel = (name: string) => name.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase());

describe("api", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
  });

  it("offers one operation per granted command, named in camelCase", async () => {
    expect(grantedCommands).toHaveLength(103);
    const operations = api as Record<string, (...args: unknown[]) => Promise<unknown>>;
    expect(Object.keys(operations).sort()).toEqual(grantedCommands.map(camel).sort());
    for (const name of grantedCommands) {
      await operations[camel(name)]!(...Array.from({ length: 4 }, () => "x")).catch(() => undefined);
      expect(bridge.calls.at(-1)?.cmd).toBe(name);
    }
  });

  const request = { project_id: "p" };
  it.each([
    { name: "thumbnail", run: () => api.getDisplayThumbnail(3, 480), sent: { display_id: 3, max_width: 480 } },
    {
      name: "microphone monitor with the default microphone",
      run: () => api.startMicrophoneMonitor(null, true),
      sent: { microphone_id: null, voice_processing: true },
    },
    { name: "area selection for a recording", run: () => api.selectArea("free"), sent: { aspect_ratio: "free", purpose: "record" } },
    {
      name: "area selection for a screenshot",
      run: () => api.selectArea("16:9", "screenshot"),
      sent: { aspect_ratio: "16:9", purpose: "screenshot" },
    },
    {
      name: "recordings query",
      run: () => api.listRecordings({ section: "week", search: null }),
      sent: { query: { section: "week", search: null } },
    },
    {
      name: "keystrokes",
      run: () => api.setKeystrokes("r1", false, ["k2"]),
      sent: { id: "r1", shown: false, hidden: ["k2"] },
    },
    {
      name: "annotated screenshot without a document",
      run: () => api.saveAnnotatedScreenshot("s1", "iVBO", "copy"),
      sent: { id: "s1", png_base64: "iVBO", mode: "copy" },
    },
    {
      name: "new project",
      run: () => api.saveProject(null, "Take", { version: 1 }),
      sent: { id: null, title: "Take", document: { version: 1 } },
    },
    { name: "share without an anchor", run: () => api.shareRecording("r1", null), sent: { id: "r1", anchor: null } },
    { name: "project frame", run: () => api.exportProjectFrame(request, 2.5), sent: { request, at_seconds: 2.5 } },
    {
      name: "camera blur preview",
      run: () => api.previewCameraBlur("r1", 1, { strength: 0.5, quality: "fast" }),
      sent: { recording_id: "r1", at_seconds: 1, blur: { strength: 0.5, quality: "fast" } },
    },
    { name: "no arguments", run: () => api.getAppStatus(), sent: {} },
  ])("sends the argument keys for $name", async ({ run, sent }) => {
    await run().catch(() => undefined);
    expect(bridge.calls.at(-1)?.args).toStrictEqual(sent);
  });

  it.each([
    { name: "a host error unchanged", rejection: { code: "NotFound", message: "Gone." }, expected: { code: "NotFound", message: "Gone." } },
    { name: "a shell refusal as Internal", rejection: "Command x not allowed by ACL", expected: { code: "Internal", message: "Command x not allowed by ACL" } },
  ])("rejects with $name", async ({ rejection, expected }) => {
    bridge.answers.set("get_recording", () => {
      throw rejection;
    });
    await expect(api.getRecording("r1")).rejects.toEqual(expected);
  });
});

describe("fileUrl", () => {
  beforeEach(() => {
    const bridge = installFakeBridge();
    bridge.convertFileSrc = (path) => (path.includes("query") ? `asset://localhost/q?x=1` : `asset://localhost/${encodeURIComponent(path)}`);
  });

  const plain = "asset://localhost/%2Fv%2Fa.mp4";
  it.each([
    { name: "no path", path: null, version: undefined, expected: null },
    { name: "an empty path", path: "", version: "x", expected: null },
    { name: "no version", path: "/v/a.mp4", version: undefined, expected: plain },
    { name: "a null version", path: "/v/a.mp4", version: null, expected: plain },
    { name: "an empty version", path: "/v/a.mp4", version: "", expected: plain },
    { name: "the number 0", path: "/v/a.mp4", version: 0, expected: `${plain}?v=0` },
    {
      name: "a timestamp",
      path: "/v/a.mp4",
      version: "2026-01-05T09:07:03.000Z",
      expected: `${plain}?v=2026-01-05T09%3A07%3A03.000Z`,
    },
    { name: "a URL that has a query", path: "/query", version: "7", expected: "asset://localhost/q?x=1&v=7" },
  ])("$name", ({ path, version, expected }) => {
    expect(fileUrl(path, version)).toBe(expected);
  });

  it("gives no share anchor without an element", () => {
    expect(shareAnchor(null)).toBeNull();
  });
});
