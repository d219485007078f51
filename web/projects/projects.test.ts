import { describe, expect, it } from "vitest";

import type { Recording } from "../data/types";
import { defaultEdit } from "../editor/edit";
import { musicGainAt, musicPlayLength, musicTimeAt } from "../editor/music";
import {
  clampStillSeconds,
  exportBlocker,
  insertClips,
  moveClip,
  projectSpans,
  removeClip,
  spanAt,
  stillClipFor,
  takeClipFor,
  type ProjectDocument,
} from "./project_document";
import { buildProjectExportRequest, projectHasCaptions } from "./project_export";
import { createSaveQueue } from "./save_queue";

const take = (id: string, edit: object | null = null) => ({ ...takeClipFor("r1", edit as never), id });
const doc = (count: number): ProjectDocument => ({ version: 1, clips: Array.from({ length: count }, (_, i) => take(`c${i}`)), music: null });
const recording = { id: "r1", title: "Take", duration_seconds: 20, width: 1920, height: 1080, camera_track: null, zoomed: false, cursor_drawn: false, audio_enabled: true, microphone_enabled: false } as unknown as Recording;
const takes = new Map([["r1", recording]]);

describe("project operations", () => {
  it("inserts new clips in their order where asked, never past 50 and never dropping a clip", () => {
    const inserted = insertClips(doc(3), [take("a"), take("b"), take("c")], 1);
    expect(inserted.clips.map((clip) => clip.id)).toEqual(["c0", "a", "b", "c", "c1", "c2"]);
    const full = insertClips(doc(48), [take("a"), take("b"), take("c"), take("d"), take("e")], 0);
    expect(full.clips).toHaveLength(50);
    expect(full.clips.slice(0, 3).map((clip) => clip.id)).toEqual(["a", "b", "c0"]);
  });

  it("refuses to move past either end or to remove the last clip", () => {
    const three = doc(3);
    expect(moveClip(three, 0, -1)).toBe(three);
    expect(moveClip(three, 2, 3)).toBe(three);
    expect(moveClip(three, 0, 2).clips.map((clip) => clip.id)).toEqual(["c1", "c2", "c0"]);
    const one = doc(1);
    expect(removeClip(one, "c0")).toBe(one);
  });

  it.each([
    [0.2, 0.5],
    [75, 60],
    [2.46, 2.5],
    [0, 0.5],
    [Number.NaN, 3],
  ])("a still of %s s shows for %s s", (typed, seconds) => {
    expect(clampStillSeconds(typed)).toBe(seconds);
  });

  it("lays clips end to end by their exported lengths", () => {
    const document: ProjectDocument = {
      version: 1,
      clips: [{ ...stillClipFor({ path: "/s.png", name: "S" }), id: "s" }, take("t", { ...defaultEdit(20), end: 10, cuts: [{ start: 4, end: 6 }], speed: 2 })],
      music: null,
    };
    const { spans, total } = projectSpans(document, takes);
    expect(spans).toEqual([
      { id: "s", start: 0, length: 3 },
      { id: "t", start: 3, length: 4 },
    ]);
    expect(total).toBe(7);
    expect(spanAt(spans, 3.5)).toEqual({ id: "t", offset: 0.5 });
    expect(projectSpans(document, new Map()).total).toBe(3);
  });

  it.each([
    { missing: ["r1"], images: [], clips: doc(1).clips, blocker: "A take in this project was deleted from the library. Remove it from the project to export." },
    { missing: [], images: ["/s.png"], clips: [...doc(1).clips, stillClipFor({ path: "/s.png", name: "S" })], blocker: "A still's image is missing. Remove it, or add it again." },
    { missing: [], images: [], clips: [stillClipFor({ path: "/s.png", name: "S" })], blocker: "Add at least one take." },
    { missing: [], images: [], clips: doc(1).clips, blocker: null },
  ])("blocks an export: $blocker", ({ missing, images, clips, blocker }) => {
    expect(exportBlocker({ version: 1, clips, music: null }, missing, images)).toBe(blocker);
  });
});

describe("project export request", () => {
  const music = { path: "/m.mp3", name: "m", duration: 60, volume: 0.5, fade_in: 1, fade_out: 2, repeat: true, offset: 0, duck: null };
  const document: ProjectDocument = {
    version: 1,
    clips: [take("t", { ...defaultEdit(20), music }), take("gone"), stillClipFor({ path: "/s.png", name: "S" })],
    music,
  };
  document.clips[1] = { ...take("gone"), recording_id: "r-missing" };

  it("sends each take with its own edits, counts every take as cut, and a missing take bare", () => {
    const request = buildProjectExportRequest("p1", document, takes, "1080p", "mp4", 20, { srt: true, vtt: false }, true);
    const [first, missing, still] = request.clips as Record<string, unknown>[];
    expect((first!.edits as Record<string, unknown>).fades).toEqual({ fade_in: 0, fade_out: 0, cut_fade: 0.02 });
    expect((first!.edits as Record<string, unknown>).music).toBeNull();
    expect(missing).toMatchObject({ kind: "recording", recording_id: "r-missing", mute: false, edits: { speed: 1, cuts: [] } });
    expect(still).toEqual({ kind: "image", path: "/s.png", duration: 3, fit: "fit" });
    expect(request).toMatchObject({ container: "mp4", target_size_mb: 20, subtitles: { srt: true, vtt: false } });
    expect(request.music).toMatchObject({ path: "/m.mp3", volume: 0.5 });
  });

  it("sends a GIF without music or subtitles, and ProRes as MOV without a target", () => {
    const gif = buildProjectExportRequest("p1", document, takes, "gif", "mp4", 20, { srt: true, vtt: true }, true);
    expect([gif.music, "subtitles" in gif, gif.target_size_mb]).toEqual([null, false, null]);
    const prores = buildProjectExportRequest("p1", document, takes, "prores4444", "mp4", 20);
    expect([prores.container, prores.target_size_mb]).toEqual(["mov", null]);
  });

  it("finds captions in a take's edit or a stored transcript", () => {
    const withCaptions = { version: 1, music: null, clips: [take("a", { captions: { segments: [{ text: " hi " }] } })] };
    const blankCaptions = { version: 1, music: null, clips: [take("a", { captions: { segments: [{ text: " " }] } })] };
    expect(projectHasCaptions(withCaptions, new Set())).toBe(true);
    expect(projectHasCaptions(blankCaptions, new Set(["r1"]))).toBe(false);
    expect(projectHasCaptions(doc(1), new Set(["r1"]))).toBe(true);
  });
});

describe("project saves", () => {
  it("keep one save in flight, send only the newest waiting change and show only the newest answer", async () => {
    const sent: number[] = [];
    const shown: number[] = [];
    const pending: (() => void)[] = [];
    const queue = createSaveQueue<number, number>(
      (value) =>
        new Promise((resolve) => {
          sent.push(value);
          pending.push(() => resolve(value));
        }),
      (answer) => shown.push(answer),
      () => undefined,
    );
    queue.save(1);
    queue.save(2);
    queue.save(3);
    expect(sent).toEqual([1]);
    pending.shift()!();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(sent).toEqual([1, 3]);
    expect(shown).toEqual([]);
    pending.shift()!();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(shown).toEqual([3]);
  });
});

describe("music", () => {
  const track = { path: "/m", name: "m", duration: 60, volume: 1, fade_in: 2, fade_out: 0, repeat: false, offset: 50, duck: null };
  it("plays what is left after the offset, once or looped", () => {
    expect(musicPlayLength(30, 60, 50, false)).toBe(10);
    expect(musicPlayLength(30, 60, 50, true)).toBe(30);
    expect(musicPlayLength(30, 60, 59.995, true)).toBe(0);
    expect(musicTimeAt(12, { ...track, repeat: true }, 30)).toBe(52);
    expect(musicTimeAt(12, track, 30)).toBeNull();
    expect(musicGainAt(0.5, 10, track)).toBe(0.25);
  });
});
