// Starts the real program under WebKitWebDriver for one case: private XDG folders, its own driver
// port, a session on the main web view, and a clean end that leaves no process behind.

import { spawn, execFile } from "node:child_process";
import { createServer } from "node:net";
import { mkdirSync, rmSync, writeFileSync, readFileSync, readdirSync, readlinkSync, openSync, closeSync, chmodSync, existsSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { ELEMENT, Keys, Session, driverReady } from "./webdriver.mjs";
import { pace, scaled } from "./pace.mjs";

export { pace, scaled };

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = resolve(root, process.env.BUILD_DIR ?? "build");
export const programPath = join(buildDir, "src", "kovane-capture");
export const x11Tool = join(buildDir, "tests", "e2e", "x11_window");
export const distDir = join(root, "web", "dist");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);

// Every process this file started, so that even a crashing case leaves none running.
const started = new Set();
process.on("exit", () => {
  for (const pid of started) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
});

// Probes until `probe` gives a true value, for at most `timeoutMs` on an idle machine, scaled to this
// one (pace.mjs).
export async function waitFor(what, probe, { timeoutMs = 15000, intervalMs = 100 } = {}) {
  const bound = scaled(timeoutMs);
  const deadline = Date.now() + bound;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (err) {
      last = err;
    }
    await sleep(intervalMs);
  }
  throw new Error(
    `timed out after ${bound} ms (${timeoutMs} ms at pace ${pace.toFixed(2)}) waiting for ${what}${last instanceof Error ? `: ${last.message}` : ""}`,
  );
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The command name may hold blanks and parentheses; the fields after the last ")" are fixed.
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return -1;
  }
}

// The processes below `pid`, one array per generation, children first.
function generationsBelow(pid) {
  const all = readdirSync("/proc").filter((n) => /^\d+$/.test(n)).map(Number);
  const generations = [];
  let frontier = [pid];
  while (frontier.length) {
    frontier = all.filter((p) => frontier.includes(parentOf(p)));
    if (frontier.length) generations.push(frontier);
  }
  return generations;
}

export function descendantsOf(pid) {
  return generationsBelow(pid).flat();
}

function executableOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return parentOf(pid) !== -1 && !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
}

async function terminate(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {}
  }
  const deadline = Date.now() + scaled(5000);
  while (Date.now() < deadline && pids.some(alive)) await sleep(100);
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
  for (const pid of pids) started.delete(pid);
}

// Private XDG folders for one case, under the build folder so that screenshots and logs stay.
function prepareFolders(name, reuse) {
  const dir = join(buildDir, "e2e", name);
  if (!reuse) rmSync(dir, { recursive: true, force: true });
  const env = {
    XDG_RUNTIME_DIR: join(dir, "runtime"),
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CACHE_HOME: join(dir, "cache"),
    XDG_STATE_HOME: join(dir, "state"),
    XDG_CONFIG_HOME: join(dir, "config"),
    HOME: join(dir, "home"),
  };
  for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  for (const d of ["Videos", "Pictures", "Desktop"]) mkdirSync(join(env.HOME, d), { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "user-dirs.dirs"),
    `XDG_VIDEOS_DIR="$HOME/Videos"\nXDG_PICTURES_DIR="$HOME/Pictures"\nXDG_DESKTOP_DIR="$HOME/Desktop"\n`,
  );
  return { dir, env };
}

// The test script's sound server lives in its own runtime folder, which the program's private one
// replaces: name it, so that the program records from the null sink.
function soundServer() {
  const runtime = process.env.XDG_RUNTIME_DIR;
  if (process.env.PULSE_SERVER || !runtime) return {};
  const socket = join(runtime, "pulse", "native");
  return existsSync(socket) ? { PULSE_SERVER: `unix:${socket}` } : {};
}

export class Program {
  // Starts the driver and opens a session whose browser is the program itself. With `reuse` the
  // case's folders of an earlier start are kept, as after a restart; `binary` runs another copy of
  // the program; `env` adds to its environment. Without `screenshots` the session takes none of its
  // own: a page painted on the processor makes no composited picture for WebDriver to take, and each
  // one waits out the driver's time-out.
  static async start(name, { reuse = false, binary = programPath, env: extraEnv = {}, screenshots = true } = {}) {
    const { dir, env: xdg } = prepareFolders(name, reuse);
    const env = { ...process.env, ...xdg, ...soundServer(), ...extraEnv };
    const port = await freePort();
    const log = openSync(join(dir, "driver.log"), "a");
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", log, log] });
    closeSync(log);
    started.add(driver.pid);
    const program = new Program(name, dir, env, driver);
    program.screenshots = screenshots;
    try {
      const base = `http://127.0.0.1:${port}`;
      await waitFor("WebKitWebDriver to listen", () => driverReady(base), { timeoutMs: 10000 });
      program.session = await Session.create(base, {
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      });
      program.pid = await waitFor("the program's process", () =>
        descendantsOf(driver.pid).find((pid) => executableOf(pid) === binary),
      );
      started.add(program.pid);
      await program.waitForPage();
    } catch (err) {
      await program.stop({ screenshot: false });
      throw new Error(`${err.message}\n--- driver and program log ---\n${program.logTail()}`);
    }
    return program;
  }

  constructor(name, dir, env, driver) {
    this.name = name;
    this.dir = dir;
    this.env = env;
    this.driver = driver;
    this.session = null;
    this.pid = 0;
    this.extra = [];
    this.screenshots = true;
  }

  logTail(lines = 40) {
    try {
      return readFileSync(join(this.dir, "driver.log"), "utf8").split("\n").slice(-lines).join("\n");
    } catch {
      return "(no log)";
    }
  }

  // The page has loaded and the shell's bridge is in place.
  waitForPage() {
    return waitFor("the page and its bridge", () =>
      this.session.execute("return document.readyState === 'complete' && !!window.__KOVANE_BRIDGE__"),
    );
  }

  // Invokes a command through the page's bridge: {ok: true, value} or {ok: false, rejection}.
  invoke(command, args = {}) {
    return this.session.executeAsync(
      `const [command, args, done] = arguments;
       window.__KOVANE_BRIDGE__.invoke(command, args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (rejection) => done({ ok: false, rejection }));`,
      command,
      args,
    );
  }

  // Marks onboarding done on a first run, so that the routes under test are not sent to onboarding.
  // The page is then loaded afresh from home, as after a restart: the application status it read
  // before still says onboarding is due, and any later change to that cached status (a recorder
  // event writes its snapshot into it) would send the page to onboarding again.
  // The first page must have sent the first run to onboarding before then: its redirect, from the
  // status it asked for at once, can otherwise land inside the change of route below (the listeners
  // of that change run the page's pending work), and the reload then loads onboarding, which a page
  // that finds onboarding done shows as a route reached by hand.
  async completeOnboarding() {
    await waitFor("the first run on onboarding", async () => (await this.route()) === "#/onboarding");
    const done = await this.invoke("complete_onboarding");
    if (!done.ok) throw new Error(`complete_onboarding failed: ${JSON.stringify(done.rejection)}`);
    await this.session.execute("window.__kovaneStale = true; window.location.hash = '#/'; window.location.reload()");
    const landed = await waitFor("the reloaded page", () =>
      this.session.execute(
        "return !window.__kovaneStale && document.readyState === 'complete' && !!window.__KOVANE_BRIDGE__ && { hash: location.hash }",
      ),
    );
    if (landed.hash !== "#/") throw new Error(`the page reloaded on ${landed.hash || "no route"} instead of #/`);
  }

  route() {
    return this.session.execute("return window.location.hash");
  }

  async goTo(hash) {
    await this.session.execute("window.location.hash = arguments[0]", hash);
    await waitFor(`route ${hash}`, async () => (await this.route()) === hash);
  }

  // The text of the page's main area (visible text only).
  async bodyText() {
    return this.session.text(await this.session.find("body"));
  }

  // Changes the settings through the host: `change` gets the stored document and returns the new one.
  async updateSettings(change) {
    const current = await this.invoke("get_settings");
    if (!current.ok) throw new Error(`get_settings failed: ${JSON.stringify(current.rejection)}`);
    const settings = current.value;
    const stored = await this.invoke("update_settings", { settings: change(settings) });
    if (!stored.ok) throw new Error(`update_settings failed: ${JSON.stringify(stored.rejection)}`);
    return stored.value;
  }

  // The recording the recorder screen lands on once a recording has finished.
  async finishedRecording() {
    await waitFor("the finished recording", async () => /^#\/recordings\/[^?]+\?completed=1$/.test(await this.route()), {
      timeoutMs: 60000,
    });
    const id = decodeURIComponent((await this.route()).slice("#/recordings/".length).split("?")[0]);
    return (await this.invoke("get_recording", { id })).value;
  }

  // Opens a card's actions menu from the keyboard: the overlay shows on focus, and the menu opens on
  // Enter, as a user without a pointer would do it.
  async openCardMenu(title) {
    const trigger = await waitFor("the card's menu button", () =>
      this.session.execute(`return document.querySelector('button[aria-label="More actions for ' + arguments[0] + '"]')`, title),
    );
    await this.session.execute("arguments[0].focus()", trigger);
    await this.session.chord(Keys.Enter);
    await waitFor("the menu", async () => (await this.session.findAll("[role='menu']")).length > 0);
  }

  async chooseMenuItem(text) {
    const item = await waitFor(`the "${text}" item`, () => this.session.findByText("[role='menuitem']", text));
    await this.session.click(item);
  }

  // The button with this text once it is enabled.
  enabledButton(text, timeoutMs = 30000) {
    return waitFor(
      `"${text}" to be enabled`,
      async () => {
        const found = await this.session.findByText("button", text);
        if (!found) return null;
        return (await this.session.execute("return !arguments[0].disabled", { [ELEMENT]: found })) ? found : null;
      },
      { timeoutMs },
    );
  }

  waitForText(text, timeoutMs = 15000) {
    return waitFor(`"${text}" on the page`, async () => (await this.bodyText()).includes(text), { timeoutMs });
  }

  // Notices last a few seconds, which a busy machine's round trips to the page can miss: from this
  // call on, the page itself keeps the text of every notice it shows (until it reloads).
  watchNotices() {
    return this.session.execute(`
      if (window.kovaneNotices) return;
      window.kovaneNotices = [];
      const note = () => {
        for (const n of document.querySelectorAll("[data-sonner-toast]")) {
          const text = n.textContent;
          if (!window.kovaneNotices.includes(text)) window.kovaneNotices.push(text);
        }
      };
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
      note();`);
  }

  // The first notice shown since watchNotices() that holds the text, whole.
  waitForNotice(text, timeoutMs = 15000) {
    return waitFor(
      `the notice "${text}"`,
      () => this.session.execute("return (window.kovaneNotices ?? []).find((t) => t.includes(arguments[0])) ?? null", text),
      { timeoutMs },
    );
  }

  // WebKitWebDriver counts an element whose own overflow is hidden and which holds only text (a
  // line cut short with an ellipsis) as not displayed, and leaves it out of the visible text above.
  // Such lines are looked for in the rendered text of the document instead.
  waitForRenderedText(text, timeoutMs = 15000) {
    return waitFor(
      `"${text}" rendered on the page`,
      async () => (await this.session.execute("return document.body.innerText")).includes(text),
      { timeoutMs },
    );
  }

  async screenshot(label) {
    const png = await this.session.screenshot();
    const file = join(this.dir, `${label}.png`);
    writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }

  // The program's top-level X windows: {id, mapped, width, height, min_width, min_height, name}.
  async windows() {
    const { stdout } = await run(x11Tool, ["list", String(this.pid)], { env: this.env, timeout: scaled(10000) });
    return stdout.trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }

  async mainWindow() {
    const windows = await this.windows();
    // The main window is the largest of the program's own top-level windows.
    return windows.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  }

  // What the X server shows of the window at each point (window coordinates): [[r, g, b], ...].
  async pixels(id, points) {
    const { stdout } = await run(x11Tool, ["pixels", String(id), ...points.map(({ x, y }) => `${x},${y}`)], {
      env: this.env,
      timeout: scaled(10000),
    });
    return stdout.trim().split("\n").map((line) => line.split(" ").map(Number));
  }

  // What a title-bar close button does.
  async closeWindow(id) {
    await run(x11Tool, ["close", String(id)], { env: this.env, timeout: scaled(10000) });
  }

  // Asks the window manager to maximise the window (`on` true) or to take that back.
  async maximize(id, on = true) {
    await run(x11Tool, [on ? "maximize" : "restore", String(id)], { env: this.env, timeout: scaled(10000) });
  }

  // Keys typed into the window as a user would (the window focused first).
  async pressKeys(id, keys) {
    await run("xdotool", ["windowfocus", "--sync", String(id)], { env: this.env, timeout: scaled(10000) });
    await run("xdotool", ["key", keys], { env: this.env, timeout: scaled(10000) });
  }

  // Launches the program a second time, as a user would, and waits for it to end.
  launchAgain(args = [], timeoutMs = 20000) {
    return new Promise((resolveExit, reject) => {
      const child = spawn(programPath, args, { env: this.env, stdio: ["ignore", "pipe", "pipe"] });
      started.add(child.pid);
      this.extra.push(child.pid);
      let output = "";
      child.stdout.on("data", (d) => (output += d));
      child.stderr.on("data", (d) => (output += d));
      const bound = scaled(timeoutMs);
      const timer = setTimeout(() => reject(new Error(`second launch still running after ${bound} ms:\n${output}`)), bound);
      child.on("error", reject);
      child.on("exit", (code, signal) => {
        clearTimeout(timer);
        started.delete(child.pid);
        resolveExit({ code, signal, output });
      });
    });
  }

  // Ends the session and every process of the case; safe to call twice.
  async stop({ screenshot = this.screenshots } = {}) {
    if (this.stopped) return;
    this.stopped = true;
    if (this.session) {
      if (screenshot) await this.screenshot("final").catch(() => {});
      await this.session.end().catch(() => {});
    }
    await terminate(this.extra);
    // The deepest first, so that each process is reaped by its own parent and none is left over.
    for (const generation of generationsBelow(this.driver.pid).reverse()) await terminate(generation);
    await terminate([this.driver.pid]);
  }
}

// A stand-in for the desktop's system tray while `body` runs, so that the program's tray icon has
// somewhere to be shown.
// `body` gets `{ docked }`: whether an icon has asked the tray to dock it.
export async function withSystemTray(body) {
  const tray = spawn(x11Tool, ["tray"], { stdio: ["ignore", "pipe", "inherit"] });
  started.add(tray.pid);
  let docked = false;
  try {
    await new Promise((resolveReady, reject) => {
      tray.stdout.on("data", (d) => {
        const text = d.toString();
        if (text.includes("docked")) docked = true;
        if (text.includes("ready")) resolveReady();
      });
      tray.on("exit", (code) => reject(new Error(`the system tray stand-in ended with ${code}`)));
    });
    return await body({ docked: () => docked });
  } finally {
    tray.kill("SIGKILL");
    started.delete(tray.pid);
  }
}

// Whether the process has ended.
export function gone(pid) {
  try {
    process.kill(pid, 0);
    return existsSync(`/proc/${pid}`) && readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]?.startsWith("Z");
  } catch {
    return true;
  }
}

// Runs one case body against a fresh program; a failure keeps a screenshot and the log tail.
export async function withProgram(name, body, options) {
  const program = await Program.start(name, options);
  try {
    await body(program);
  } catch (err) {
    if (program.screenshots) await program.screenshot("failure").catch(() => {});
    err.message += `\n--- driver and program log ---\n${program.logTail()}`;
    throw err;
  } finally {
    await program.stop();
  }
}
