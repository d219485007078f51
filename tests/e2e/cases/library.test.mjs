import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { insertRecordings, isoTime, makeClip, probe } from "../lib/library.mjs";
import { scaled, waitFor, withProgram } from "../lib/program.mjs";
import { Keys } from "../lib/webdriver.mjs";

function row(fields) {
  const now = isoTime(new Date());
  return {
    duration: 5,
    width: 1920,
    height: 1080,
    fps: 30,
    codec: "h264",
    bitrate: 4_000_000,
    file_size: 1_000_000,
    audio_enabled: 1,
    microphone_enabled: 0,
    camera_enabled: 0,
    favorite: 0,
    status: "completed",
    created_at: now,
    updated_at: now,
    ...fields,
  };
}

// The visible cards' titles, in the grid's order.
const cardTitles = (program) =>
  program.session.execute(
    `return [...document.querySelectorAll('[role="list"][aria-label="Recordings"] [role="listitem"] article a[title]')]
       .map((link) => link.textContent.trim())`,
  );

test("the library lists, searches and opens recordings, and shows a missing file as missing", { timeout: scaled(180000) }, async () => {
  await withProgram("library", async (program) => {
    await program.completeOnboarding();
    const settings = await program.invoke("get_settings");
    const folder = settings.value.storage.recordings_dir;
    mkdirSync(folder, { recursive: true });
    const clip = join(folder, "Demo Clip.mp4");
    await makeClip(clip, 3);
    const facts = await probe(clip);

    const hour = 3600 * 1000;
    await insertRecordings(program, [
      row({
        id: "11111111-1111-4111-8111-111111111111",
        file_path: clip,
        title: "Demo Clip",
        duration: facts.duration,
        width: facts.width,
        height: facts.height,
        fps: facts.fps,
        codec: facts.videoCodec,
        file_size: facts.size,
        created_at: isoTime(new Date(Date.now() - hour)),
      }),
      row({ id: "22222222-2222-4222-8222-222222222222", file_path: join(folder, "gone.mp4"), title: "Gone <img src=x onerror=alert(1)>" }),
      row({ id: "33333333-3333-4333-8333-333333333333", file_path: join(folder, "older.mp4"), title: "Older take", created_at: isoTime(new Date(Date.now() - 48 * hour)) }),
    ]);

    await program.goTo("#/recordings");
    await program.waitForText("3 recordings");
    await waitFor("three cards", async () => (await cardTitles(program)).length === 3);
    assert.deepEqual(await cardTitles(program), ["Gone <img src=x onerror=alert(1)>", "Demo Clip", "Older take"]);
    // An outside title is text, never markup.
    assert.equal(await program.session.execute(`return document.querySelectorAll('img[src="x"]').length`), 0);

    const search = await program.session.find("input[aria-label='Search recordings']");
    await program.session.command("POST", `/element/${search}/value`, { text: "demo" });
    await program.waitForText("1 result");
    await waitFor("the search result", async () => JSON.stringify(await cardTitles(program)) === JSON.stringify(["Demo Clip"]));
    await program.screenshot("library-search");

    // The detail page plays the file and shows the facts ffprobe reads.
    const link = await program.session.findByText("a[title]", "Demo Clip");
    await program.session.click(link);
    await waitFor("the detail route", async () => (await program.route()).startsWith("#/recordings/1111"));
    await program.waitForText("Details");
    const text = await program.bodyText();
    assert.ok(text.includes(`${facts.width} × ${facts.height}`), text);
    assert.ok(text.includes("H.264"), text);
    assert.ok(text.includes(`${Math.round(facts.fps * 100) / 100} fps`), text);
    // Played until the picture has moved on, however long the player takes to start on this machine.
    const played = await program.session.executeAsync(
      `const done = arguments[0];
       const video = document.querySelector("video");
       const state = () => ({ time: video.currentTime, duration: video.duration, error: video.error && video.error.code });
       video.muted = true;
       video.play().then(() => {
         const giveUp = setTimeout(() => done(state()), ${scaled(15000)});
         const moved = () => {
           if (video.currentTime <= 0.3 && !video.error) return;
           clearTimeout(giveUp);
           video.removeEventListener("timeupdate", moved);
           done(state());
         };
         video.addEventListener("timeupdate", moved);
         moved();
       }, (err) => done({ refused: String(err) }));`,
    );
    assert.ok(played.time > 0.3, JSON.stringify(played));
    assert.ok(Math.abs(played.duration - facts.duration) < 0.2, JSON.stringify(played));
    await program.screenshot("library-detail");

    // A recording whose file is gone shows the missing-file state, not a player.
    await program.goTo("#/recordings/22222222-2222-4222-8222-222222222222");
    await program.waitForText("Recording file not found");
    assert.equal(await program.session.execute(`return document.querySelectorAll("video").length`), 0);
  });
});

test("a large library renders only the cards in view, and the list view is kept", { timeout: scaled(180000) }, async () => {
  await withProgram("library-large", async (program) => {
    await program.completeOnboarding();
    const now = Date.now();
    await insertRecordings(
      program,
      Array.from({ length: 2000 }, (_, i) =>
        row({
          id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
          file_path: `/nonexistent/take-${i}.mp4`,
          title: `Take ${i}`,
          created_at: isoTime(new Date(now - i * 60_000)),
        }),
      ),
    );
    await program.goTo("#/recordings");
    await program.waitForText("2,000 recordings");
    const rendered = () =>
      program.session.execute(
        `const items = [...document.querySelectorAll('[role="list"][aria-label="Recordings"] [role="listitem"]')];
         return { count: items.length, size: items[0]?.getAttribute("aria-setsize"), positions: items.map((i) => Number(i.getAttribute("aria-posinset"))) };`,
      );
    const top = await waitFor("the first cards", async () => {
      const seen = await rendered();
      return seen.count > 0 ? seen : null;
    });
    assert.equal(top.size, "2000");
    assert.ok(top.count < 60, `${top.count} cards rendered`);
    assert.equal(Math.min(...top.positions), 1);

    await program.session.execute(
      `const list = document.querySelector('[role="list"][aria-label="Recordings"]');
       list.parentElement.parentElement.scrollTop = 1e9;`,
    );
    const end = await waitFor("the last cards", async () => {
      const seen = await rendered();
      return seen.positions.includes(2000) ? seen : null;
    });
    assert.ok(end.count < 60, `${end.count} cards rendered at the end`);
    assert.ok(!end.positions.includes(1));

    // The list view is remembered across a reload of the page.
    await program.session.click(await program.session.find("[aria-label='List view']"));
    await waitFor("the list view", () => program.session.execute(`return localStorage.getItem("kovane.recordings.view") === "list"`));
    await program.session.execute("window.location.reload()");
    await program.waitForPage();
    await program.waitForText("2,000 recordings");
    assert.equal(await program.session.execute(`return localStorage.getItem("kovane.recordings.view")`), "list");
    assert.equal(
      await program.session.execute(`return document.querySelector("[aria-label='List view']").getAttribute("aria-checked")`),
      "true",
    );
  });
});

test("a card's Rename dialog keeps what was typed while new recordings push the cards along", { timeout: scaled(180000) }, async () => {
  await withProgram("library-rename-arrivals", async (program) => {
    await program.completeOnboarding();
    const now = Date.now();
    const take = (i, minutesAgo) =>
      row({
        id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
        file_path: `/nonexistent/take-${i}.mp4`,
        title: `Take ${i}`,
        created_at: isoTime(new Date(now - minutesAgo * 60_000)),
      });
    await insertRecordings(program, [take(1, 10), take(2, 20)]);
    await program.goTo("#/recordings");
    await waitFor("the cards", async () => (await cardTitles(program)).includes("Take 1"));

    await program.openCardMenu("Take 1");
    await program.chooseMenuItem("Rename…");
    const field = await waitFor("the title field", async () => (await program.session.findAll("[role='dialog'] input[aria-label='Recording title']"))[0]);
    await program.session.command("POST", `/element/${field}/clear`, {});
    await program.session.command("POST", `/element/${field}/value`, { text: "Kept while typing" });

    // Newer recordings arrive and are announced: every card moves on by a whole row or more.
    await insertRecordings(program, Array.from({ length: 12 }, (_, i) => take(100 + i, i)));
    assert.equal((await program.invoke("set_recording_favorite", { id: take(2, 0).id, favorite: true })).ok, true);
    await waitFor("the new cards", async () => (await cardTitles(program)).includes("Take 100"));

    const typed = await program.session.execute(
      `return document.querySelector("[role='dialog'] input[aria-label='Recording title']")?.value ?? null`,
    );
    assert.equal(typed, "Kept while typing");
    await program.session.chord(Keys.Enter);
    await waitFor("the new title", async () => (await program.invoke("get_recording", { id: take(1, 0).id })).value.title === "Kept while typing");
  });
});
