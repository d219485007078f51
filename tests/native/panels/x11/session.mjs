// One X session for one test file: a private Xvfb (so cases never share a screen, a pointer or a
// keyboard with other tests running at the same time), private XDG folders, the native test driver
// on it, and the X tools the cases use. Everything started here is ended by close().

import { spawn, execFile, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { createInterface } from "node:readline";

import { waitFor, scaled } from "../../../e2e/lib/program.mjs";

export { waitFor, scaled };

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../../..");
export const buildDir = resolve(root, process.env.BUILD_DIR ?? "build");
export const driverPath = process.env.KOVANE_NATIVE_DRIVER ?? join(buildDir, "tests", "drivers", "native-driver");
const layoutPath = join(dirname(driverPath), "panel-layout");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// The moment an idle machine needs to take in what was just done (a grab after a window shows, the
// last motion of a drag, a posted update), scaled to this one; also how long "nothing happens" is
// watched for. Where the program gives a signal, wait for that instead.
export const settle = (idleMs) => sleep(scaled(idleMs));

// Two displays side by side on a 1440x900 screen, the left one the main display.
export const sideBySide = [
  { name: "LEFT", x: 0, y: 0, width: 720, height: 900, output: "screen" },
  { name: "RIGHT", x: 720, y: 0, width: 720, height: 900 },
];

// One pixel [r, g, b] of a picture file, or of a movie's last picture.
export function filePixel(path, x, y) {
  const last = /\.(mp4|mov)$/.test(path) ? ["-sseof", "-0.3"] : [];
  const rgb = execFileSync("ffmpeg", [
    "-hide_banner", "-loglevel", "error", ...last, "-i", path,
    "-frames:v", "1", "-vf", `format=rgb24,crop=1:1:${x}:${y}`, "-f", "rawvideo", "-",
  ]);
  return [...rgb];
}
export const near = (got, want, tolerance = 40) => got.every((v, i) => Math.abs(v - want[i]) < tolerance);
const run = promisify(execFile);

const started = new Set();
process.on("exit", () => {
  for (const child of started) {
    try {
      child.kill("SIGKILL");
    } catch {}
  }
});

function startXvfb(width, height) {
  return new Promise((resolveDisplay, reject) => {
    const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-noreset", "-nolisten", "tcp", "-ac"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    started.add(child);
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) resolveDisplay({ child, display: `:${text.trim()}` });
    });
    child.on("exit", (code) => reject(new Error(`Xvfb ended early (${code})`)));
  });
}

// The driver's lines: replies {begun, answered, reply} and events {at, event}, in arrival order.
class Driver {
  constructor(env, args = []) {
    this.child = spawn(driverPath, ["-t", ...args], { env, stdio: ["pipe", "pipe", "pipe"] });
    started.add(this.child);
    this.replies = [];
    this.events = [];
    this.stderr = "";
    this.child.stderr.on("data", (chunk) => (this.stderr += chunk.toString()));
    createInterface({ input: this.child.stdout }).on("line", (line) => {
      const match = /^(\d+) (?:(\d+) )?(\{.*\})$/.exec(line);
      if (!match) return;
      const json = JSON.parse(match[3]);
      if (match[2] !== undefined) {
        this.replies.push({ begun: Number(match[1]), answered: Number(match[2]), reply: json });
      } else {
        this.events.push({ at: Number(match[1]), ...json });
      }
    });
    this.exitCode = null;
    this.exited = new Promise((r) =>
      this.child.on("exit", (code, signal) => {
        this.exitCode = code ?? signal;
        r();
      }),
    );
  }

  // What the driver said on its way, for a failure's message.
  describe() {
    return `driver ${this.exitCode === null ? "running" : `ended (${this.exitCode})`}; stderr: ${this.stderr.slice(-2000)}`;
  }

  // Sends a request; waits for its reply unless it runs in the background ('&').
  async call(method, params, { background = false, timeoutMs = 15000 } = {}) {
    const count = this.replies.length;
    const line = JSON.stringify(params === undefined ? { method } : { method, params });
    this.child.stdin.write(`${background ? "&" : ""}${line}\n`);
    if (background) return undefined;
    try {
      const got = await waitFor(`the reply to ${method}`, () => this.replies.length > count && this.replies[count], { timeoutMs });
      return got.reply;
    } catch (err) {
      throw new Error(`${err.message}; ${this.describe()}`);
    }
  }

  // The next reply after the `seen` first ones.
  async reply(seen, { timeoutMs = 15000 } = {}) {
    return waitFor("a reply", () => this.replies.length > seen && this.replies[seen], { timeoutMs });
  }

  async event(name, { after = 0, timeoutMs = 10000 } = {}) {
    return waitFor(`the event ${name}`, () => this.events.slice(after).find((e) => e.event === name), { timeoutMs });
  }

  async close() {
    this.child.stdin.end();
    await Promise.race([this.exited, sleep(scaled(5000))]);
    this.child.kill("SIGKILL");
  }
}

export async function openSession({ width = 1440, height = 900, monitors, env: extra = {} } = {}) {
  const { child: xvfb, display } = await startXvfb(width, height);
  const home = mkdtempSync(join(tmpdir(), "kovane-panels-"));
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    HOME: home,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
  const x = async (tool, ...args) => (await run(tool, args, { env })).stdout;
  await waitFor("the X server", () => x("xdpyinfo").then(() => true));
  if (monitors) {
    for (const m of monitors) {
      await x("xrandr", "--setmonitor", m.name, `${m.width}/300x${m.height}/200+${m.x}+${m.y}`, m.output ?? "none");
    }
  }
  const session = {
    display,
    width,
    height,
    env,
    home,
    x,
    driver: null,
    // The native driver on this session, with `extra` added to its environment.
    startDriver(args, extra = {}) {
      session.driver = new Driver({ ...env, ...extra }, args);
      return session.driver;
    },
    // The geometry xwininfo reports for the window with this title.
    async window(name) {
      const out = await x("xwininfo", "-name", name);
      const value = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(out)[1]);
      return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
    },
    async windowShown(name) {
      try {
        const out = await x("xwininfo", "-name", name);
        return /Map State: IsViewable/.test(out);
      } catch {
        return false;
      }
    },
    // The start_capture request of a silent recording of the whole display into the session's home.
    captureParams(name, { displayId, width = session.width, height = session.height, toolbar } = {}) {
      return {
        session_id: name,
        output_path: join(home, `${name}.mp4`),
        container: "mp4",
        source: { type: "display", display_id: displayId },
        video: { width, height, fps: 30, codec: "h264", bitrate: 4000000 },
        audio: { system_audio: false, microphone: false },
        ...(toolbar === undefined ? {} : { toolbar }),
      };
    },
    // A program on this session, ended with the session.
    spawn(command, args) {
      const child = spawn(command, args, { env, stdio: "ignore" });
      started.add(child);
      return child;
    },
    // A borderless window of one colour ("#RRGGBB") at a place, ended with the session.
    async colourWindow(title, colour, frame) {
      const child = spawn("ffplay", [
        "-loglevel", "quiet", "-noborder", "-left", String(frame.x), "-top", String(frame.y), "-window_title", title,
        "-f", "lavfi", "-i", `color=c=0x${colour.slice(1)}:size=${frame.width}x${frame.height}:rate=10`,
      ], { env, stdio: "ignore" });
      started.add(child);
      await waitFor(`the window ${title}`, () => session.windowShown(title));
      const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
      await waitFor(`the window ${title} painted`, async () => near(rgb(await session.pixel(frame.x + 1, frame.y + 1)), rgb(colour)));
      return child;
    },
    // Where the dock or the toolbar puts its elements, measured with this session's fonts.
    async layout(...args) {
      return JSON.parse(await x(layoutPath, ...args));
    },
    // Presses and releases the first button at a global point.
    async click(px, py) {
      await x("xdotool", "mousemove", String(Math.round(px)), String(Math.round(py)), "click", "1");
    },
    // Drags with the first button in small steps, as a hand would.
    async drag(from, to, steps = 20) {
      await x("xdotool", "mousemove", String(Math.round(from.x)), String(Math.round(from.y)), "mousedown", "1");
      for (let i = 1; i <= steps; i++) {
        const px = from.x + ((to.x - from.x) * i) / steps;
        const py = from.y + ((to.y - from.y) * i) / steps;
        await x("xdotool", "mousemove", String(Math.round(px)), String(Math.round(py)));
        await sleep(15);
      }
      await x("xdotool", "mouseup", "1");
    },
    // The colour of a screen pixel as "#RRGGBB".
    async pixel(px, py) {
      const out = await x("import", "-window", "root", "-crop", `1x1+${px}+${py}`, "-depth", "8", "txt:-");
      return /#[0-9A-F]{6}/i.exec(out)[0].toUpperCase();
    },
    async close() {
      if (session.driver) await session.driver.close();
      xvfb.kill("SIGTERM");
      rmSync(home, { recursive: true, force: true });
    },
  };
  return session;
}
