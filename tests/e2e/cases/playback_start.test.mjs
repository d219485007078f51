import assert from "node:assert/strict";
import { test } from "node:test";

import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { recordThroughProgram } from "../lib/recording.mjs";
import { ELEMENT } from "../lib/webdriver.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Opens a player's route and answers how long the page took from the navigation to the video's
// first picture: the measure of this machine the waits below are scaled by.
async function openPlayer(program, hash) {
  const started = Date.now();
  await program.goTo(hash);
  await waitFor(
    "the video's first picture",
    () => program.session.execute("const v = document.querySelector('video'); return !!v && v.readyState >= 2 && !v.seeking && !v.error"),
    { timeoutMs: 120000 },
  );
  return Date.now() - started;
}

// Presses the first enabled button matching `find` ({css, text}) with a real click, as a user does,
// and notes, in the page, how long from the click until the video's clock has moved `by` seconds past
// where it stood and a picture from then on has been shown.
async function pressAndTime(program, find, by) {
  const button = await program.session.execute(
    `const [find, by] = arguments;
     const video = document.querySelector("video");
     const from = video.currentTime;
     window.playTiming = null;
     window.playFrom = from;
     let pressed = null;
     let picture = typeof video.requestVideoFrameCallback !== "function" ? 0 : null;
     let clock = null;
     const watch = (_, meta) => {
       if (pressed !== null && meta.mediaTime >= from + by / 2) picture = performance.now() - pressed;
       else video.requestVideoFrameCallback(watch);
     };
     if (picture === null) video.requestVideoFrameCallback(watch);
     // The element's own events on the way, for the message of a failure.
     const events = [];
     for (const type of ["loadstart", "loadedmetadata", "seeking", "seeked", "play", "playing", "waiting", "pause", "emptied"]) {
       video.addEventListener(type, () => events.push(type + "@" + Math.round(performance.now() - pressed) + ":" + video.currentTime.toFixed(2)));
     }
     const look = () => {
       if (video.error) window.playTiming = { error: video.error.code };
       else if (video.paused && document.body.innerText.includes("Couldn't play video")) window.playTiming = { error: "the page refused to play", events };
       else {
         if (clock === null && video.currentTime >= from + by && !video.seeking) clock = performance.now() - pressed;
         if (clock !== null && picture !== null) window.playTiming = { ms: Math.max(clock, picture), clock, picture, from, at: video.currentTime, events };
         else requestAnimationFrame(look);
       }
     };
     document.addEventListener("click", () => { pressed = performance.now(); requestAnimationFrame(look); }, { capture: true, once: true });
     return [...document.querySelectorAll(find.css)].find((b) => !b.disabled && (!find.text || b.textContent.trim() === find.text));`,
    find,
    by,
  );
  await program.session.click(button[ELEMENT]);
  return program.session.execute("return window.playFrom");
}

function timing(program, timeoutMs) {
  return waitFor("the video's clock and picture to move", () => program.session.execute("return window.playTiming"), { timeoutMs });
}

// A player that has been loaded a while and only then plays must start with the time it is pressed,
// not stand still for as long as it was loaded: the page rests paused, as a user reading it would,
// for a time well past what the machine needs to start playing, and the clock must move within half
// of it.
async function restThenPlay(program, loadMs, find) {
  const rest = Math.max(6000, 4 * loadMs);
  await sleep(rest);
  const from = await pressAndTime(program, find, 1);
  const moved = await timing(program, 3 * rest + 60000);
  assert.equal(moved.error, undefined, `the video failed: ${JSON.stringify(moved)}`);
  assert.ok(moved.ms < rest / 2 + 1000, `1 s from ${from} s played only ${moved.ms.toFixed(0)} ms after Play, after ${rest} ms loaded: ${JSON.stringify(moved)}`);
  return moved;
}

const clock = (program) => program.session.execute("const v = document.querySelector('video'); return { t: v.currentTime, paused: v.paused, seeking: v.seeking }");

test(
  "a minute-long recording made by the program plays at once on its page and in the editor, from a start time and after seeks",
  { timeout: scaled(600000), skip: !process.env.KOVANE_TEST_SINK && "needs the test script's null sink" },
  async () => {
    await withProgram("playback-start", async (program) => {
      await program.completeOnboarding();
      // A small, still part of the screen keeps the recording cheap; its length and its sound are real.
      const recording = await recordThroughProgram(program, { seconds: 60, rect: { x: 0, y: 0, width: 640, height: 360 } });
      assert.ok(recording.duration_seconds >= 59, `recorded ${recording.duration_seconds} s`);
      const id = encodeURIComponent(recording.id);

      // The recording's page, opened at 20 s, then the header's Play.
      const pageLoad = await openPlayer(program, `#/recordings/${id}?t=20`);
      await waitFor("the start time applied", async () => Math.abs((await clock(program)).t - 20) < 0.1);
      const played = await restThenPlay(program, pageLoad, { css: "button", text: "Play" });
      assert.ok(played.from >= 19.9 && played.at >= 21, JSON.stringify(played));

      // A seek while playing (the arrow key on the player) goes on from the new place.
      const before = (await clock(program)).t;
      await program.session.execute("document.querySelector('[role=region][aria-label^=\"Video player\"]').focus()");
      await program.session.execute(
        "document.querySelector('[role=region][aria-label^=\"Video player\"]').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))",
      );
      await waitFor("playing on after the seek", async () => {
        const now = await clock(program);
        return !now.paused && !now.seeking && now.t >= before + 6;
      }, { timeoutMs: 120000 });

      // The editor: a click on the timeline at three quarters, a rest, then Play.
      const editorLoad = await openPlayer(program, `#/editor/${id}`);
      await program.waitForText("Non-destructive");
      const seekTrack = (fraction) =>
        program.session.execute(
          `const track = document.querySelector("[data-testid=timeline-track]");
           const box = track.getBoundingClientRect();
           const at = { bubbles: true, pointerId: 9, button: 0, buttons: 1, clientX: box.left + box.width * arguments[0], clientY: box.top + box.height / 2 };
           track.dispatchEvent(new PointerEvent("pointerdown", at));
           track.dispatchEvent(new PointerEvent("pointerup", { ...at, buttons: 0 }));`,
          fraction,
        );
      await seekTrack(0.75);
      await waitFor("the video at three quarters", async () => {
        const now = await clock(program);
        return !now.seeking && Math.abs(now.t - recording.duration_seconds * 0.75) < 1;
      }, { timeoutMs: 60000 });
      await restThenPlay(program, editorLoad, { css: "button[aria-label='Play']" });

      // Paused, taken back to a quarter and played again: it goes on from there.
      await program.session.execute("document.querySelector(\"button[aria-label='Pause']\").click()");
      await waitFor("paused", async () => (await clock(program)).paused);
      await seekTrack(0.25);
      await waitFor("the video at a quarter", async () => {
        const now = await clock(program);
        return !now.seeking && Math.abs(now.t - recording.duration_seconds * 0.25) < 1;
      }, { timeoutMs: 60000 });
      await pressAndTime(program, { css: "button[aria-label='Play']" }, 1);
      const again = await timing(program, 120000);
      assert.ok(again.from < recording.duration_seconds * 0.25 + 1 && again.at >= again.from + 1, JSON.stringify(again));
    });
  },
);
