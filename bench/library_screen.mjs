// The recordings library with 10,000 recordings: how long after navigation its first paint comes,
// and how many cards it renders. Runs the real program under WebKitWebDriver (run-bench.sh
// provides an X server); prints the figures, asserts nothing.

import { Program, waitFor } from "../tests/e2e/lib/program.mjs";
import { insertRecordings, isoTime } from "../tests/e2e/lib/library.mjs";

const count = Number(process.env.KOVANE_BENCH_RECORDINGS ?? 10000);
const rounds = 5;
const quietMs = 10000;
const watchMs = 8000;

// Navigates and answers when the grid's first cards have been painted: the frame after the one
// in which they appeared. It then keeps watching the frames for a while: the screen asks the host
// for the list again when it mounts, and the longest gap between two frames is the page's stall
// while that answer arrives.
const paintAfterNavigation = (program, hash) =>
  program.session.executeAsync(
    `const [hash, done] = arguments;
     const start = performance.now();
     window.location.hash = hash;
     let painted = null;
     let last = 0;
     let stall = 0;
     const look = () => {
       const now = performance.now();
       if (painted) {
         stall = Math.max(stall, now - last);
         last = now;
         if (now - painted.at > ${watchMs}) return done({ ms: painted.ms, cards: painted.cards, total: painted.total, stall });
       } else {
         const cards = document.querySelectorAll('[role="list"][aria-label="Recordings"] [role="listitem"]');
         if (cards.length > 0) {
           painted = { cards: cards.length, total: Number(cards[0].getAttribute("aria-setsize")) };
         } else if (now - start > 20000) {
           return done({ ms: -1 });
         }
       }
       requestAnimationFrame(() => {
         if (painted && painted.ms === undefined) {
           painted.ms = performance.now() - start;
           painted.at = last = performance.now();
         }
         look();
       });
     };
     requestAnimationFrame(look);`,
    hash,
  );

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const program = await Program.start("bench-library");
try {
  await program.completeOnboarding();
  const now = Date.now();
  const rows = Array.from({ length: count }, (_, i) => {
    const at = isoTime(new Date(now - i * 60_000));
    return {
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      file_path: `/nonexistent/bench/recording-${i}.mp4`,
      title: `Recording ${i}`,
      duration: 30 + (i % 600),
      width: 1920,
      height: 1080,
      fps: 30,
      codec: "h264",
      file_size: 1_000_000 + i,
      status: "completed",
      created_at: at,
      updated_at: at,
    };
  });
  await insertRecordings(program, rows);

  // The first visit loads the screen's module.
  await program.goTo("#/");
  await program.waitForText("Recent Recordings");
  await new Promise((resolve) => setTimeout(resolve, quietMs));
  const first = await paintAfterNavigation(program, "#/recordings");

  // From home, which has already asked for the same list: the screen's own work.
  const warm = [];
  for (let i = 0; i < rounds; i += 1) {
    await program.goTo("#/settings");
    await program.goTo("#/");
    await program.waitForText("Recent Recordings");
    await waitFor("home's recordings", () => program.session.execute(`return document.body.innerText.includes("Recording 0")`), {
      timeoutMs: 60000,
    });
    // Home refreshes the list when it mounts; its answer is left to arrive before the navigation.
    await new Promise((resolve) => setTimeout(resolve, quietMs));
    warm.push(await paintAfterNavigation(program, "#/recordings"));
  }
  // After a reload nothing is cached: the screen's module, the host's list_recordings call and the
  // screen's own work.
  const cold = [];
  for (let i = 0; i < rounds; i += 1) {
    await program.goTo("#/settings");
    await program.session.execute("window.location.reload()");
    await program.waitForPage();
    await program.waitForText("Record. Capture. Create.");
    cold.push(await paintAfterNavigation(program, "#/recordings"));
  }

  const scrolled = await program.session.executeAsync(
    `const done = arguments[0];
     const list = document.querySelector('[role="list"][aria-label="Recordings"]');
     const scroller = list.parentElement.parentElement;
     scroller.scrollTop = scroller.scrollHeight;
     requestAnimationFrame(() => requestAnimationFrame(() => {
       const items = [...list.querySelectorAll('[role="listitem"]')];
       done({ cards: items.length, last: items.at(-1)?.getAttribute("aria-posinset") });
     }));`,
  );

  const report = (label, samples) =>
    console.log(
      `${label}: median ${median(samples.map((s) => s.ms)).toFixed(1)} ms ` +
        `(${samples.map((s) => s.ms.toFixed(1)).join(", ")}); ${samples[0].cards} of ${samples[0].total} cards rendered`,
    );
  console.log(`library screen with ${count} recordings (window 1280 × 820)`);
  report("first visit from home (screen module loaded, list cached)", [first]);
  report("first paint after navigation from home (module and list cached)", warm);
  console.log(
    `longest stall in the ${watchMs / 1000} s after that first paint, while the list asked for again arrives: ` +
      `median ${median(warm.map((s) => s.stall)).toFixed(1)} ms (${warm.map((s) => s.stall.toFixed(1)).join(", ")})`,
  );
  report("first paint after a reload (module load and host query included)", cold);
  console.log(`after scrolling to the end: ${scrolled.cards} cards rendered, the last is number ${scrolled.last}`);
} finally {
  await program.stop();
}
