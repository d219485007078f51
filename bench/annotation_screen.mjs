// The annotation editor on a 3840×2160 PNG with 30 shapes (two blurred and two pixelated boxes among
// them) and a backdrop: how long a frame takes while a shape is dragged, and how long Save a Copy
// takes to flatten and store the picture. Runs the real program under WebKitWebDriver (run-bench.sh
// provides an X server); prints the figures, asserts nothing.

import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";

import { isoTime, sql } from "../tests/e2e/lib/library.mjs";
import { Program, waitFor } from "../tests/e2e/lib/program.mjs";

const run = promisify(execFile);
const id = "99999999-9999-4999-8999-999999999999";

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

function document() {
  const shapes = [];
  const colour = "#FF3B30";
  for (let i = 0; i < 26; i += 1) {
    const x = 100 + (i % 6) * 600;
    const y = 100 + Math.floor(i / 6) * 400;
    const kinds = ["rect", "ellipse", "arrow", "pen", "text", "number", "line", "highlight"];
    const type = kinds[i % kinds.length];
    const base = { id: `s${i}`, type, color: colour, strokeWidth: 8 };
    if (type === "rect" || type === "ellipse") shapes.push({ ...base, box: { x, y, width: 400, height: 250 } });
    else if (type === "arrow" || type === "line") shapes.push({ ...base, from: { x, y }, to: { x: x + 400, y: y + 250 } });
    else if (type === "pen" || type === "highlight") shapes.push({ ...base, points: Array.from({ length: 40 }, (_, k) => ({ x: x + k * 10, y: y + Math.sin(k / 4) * 60 })) });
    else if (type === "text") shapes.push({ ...base, at: { x, y: y + 60 }, text: "Look here", fontSize: 56 });
    else shapes.push({ ...base, at: { x: x + 40, y: y + 40 }, value: i + 1, radius: 40 });
  }
  for (const [i, type] of ["blur", "blur", "pixelate", "pixelate"].entries()) {
    shapes.push({ id: `h${i}`, type, color: "#FF3B30", strokeWidth: 8, box: { x: 200 + i * 800, y: 1700, width: 600, height: 300 } });
  }
  return {
    version: 1,
    shapes,
    crop: null,
    backdrop: { background: { kind: "gradient", from: "#0070ab", to: "#003c5c", angle: 160 }, padding: 0.08, radius: 0.02, shadow: 0.5 },
  };
}

const program = await Program.start("bench-annotation");
try {
  await program.completeOnboarding();
  const folder = (await program.invoke("get_settings")).value.storage.screenshots_dir;
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "Big.png");
  await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=3840x2160", "-frames:v", "1", file]);
  const now = isoTime(new Date());
  const text = JSON.stringify(document()).replaceAll("'", "''");
  await sql(
    program,
    `INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, thumbnail_path, created_at)
       VALUES ('${id}', '${file}', 'Big', 3840, 2160, 1, 'jpeg', NULL, '${now}');
     INSERT INTO annotation_projects (id, screenshot_id, document_json, created_at, updated_at)
       VALUES ('a-${id}', '${id}', '${text}', '${now}', '${now}');`,
  );
  await program.goTo(`#/screenshots/${id}/edit`);
  await waitFor("the decoded picture", () =>
    program.session.execute("return (document.querySelector('[data-testid=annotation-canvas]')?.getBoundingClientRect().width ?? 0) > 200"),
  { timeoutMs: 30000 });
  await program.session.click(await program.session.find("[role=toolbar] button[aria-label^='Select (']"));

  // A shape dragged for two seconds, one pointer move a frame.
  const frames = await program.session.executeAsync(
    `const done = arguments[0];
     const canvas = document.querySelector("[data-testid=annotation-canvas]");
     const box = canvas.getBoundingClientRect();
     const at = (x, y) => ({ clientX: box.left + (x / 3840) * box.width, clientY: box.top + (y / 2160) * box.height });
     const event = (type, point) => new PointerEvent(type, { bubbles: true, pointerId: 9, button: 0, buttons: 1, ...point });
     canvas.dispatchEvent(event("pointerdown", at(300, 225)));
     const frames = [];
     const start = performance.now();
     let last = start;
     const tick = (now) => {
       frames.push(now - last);
       last = now;
       const progress = Math.min(1, (now - start) / 2000);
       canvas.dispatchEvent(event("pointermove", at(300 + 1200 * progress, 225 + 600 * progress)));
       if (progress < 1) requestAnimationFrame(tick);
       else { canvas.dispatchEvent(event("pointerup", at(1500, 825))); done(frames.slice(1)); }
     };
     requestAnimationFrame(tick);`,
  );

  // Save a Copy: flattening with the backdrop, then the host writes the PNG.
  const saved = await program.session.executeAsync(
    `const done = arguments[0];
     const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Save");
     const start = performance.now();
     button.click();
     const look = () => {
       if (document.body.innerText.includes("Saved as a new screenshot")) return done(performance.now() - start);
       if (performance.now() - start > 60000) return done(-1);
       setTimeout(look, 10);
     };
     look();`,
  );

  console.log("annotation editor, 3840×2160 PNG, 30 shapes (2 blur, 2 pixelate), backdrop");
  console.log(`  dragging a shape: ${frames.length} frames, p50 ${percentile(frames, 50).toFixed(1)} ms, p95 ${percentile(frames, 95).toFixed(1)} ms`);
  console.log(`  Save a Copy (flatten, encode, send, write): ${saved.toFixed(0)} ms`);
} finally {
  await program.stop({ screenshot: false });
}
