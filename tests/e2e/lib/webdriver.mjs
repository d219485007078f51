// A minimal W3C WebDriver client over HTTP. Every request has a deadline (an idle machine's, scaled
// to this one), and every failure is an error naming the command and the driver's own message.

import { scaled } from "./pace.mjs";

export const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class WebDriverError extends Error {
  constructor(command, status, error, message) {
    super(`${command}: ${error ?? status}${message ? `: ${message}` : ""}`);
    this.status = status;
    this.error = error;
  }
}

async function request(base, method, path, body, timeoutMs) {
  const command = `${method} ${path}`;
  let response;
  try {
    response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(scaled(timeoutMs)),
    });
  } catch (err) {
    throw new WebDriverError(command, 0, err.name === "TimeoutError" ? "timeout" : "unreachable", err.message);
  }
  const text = await response.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new WebDriverError(command, response.status, "invalid answer", text.slice(0, 200));
  }
  // Errors always come with an error status; a script's own result may hold any keys.
  if (!response.ok) {
    throw new WebDriverError(command, response.status, json.value?.error, json.value?.message);
  }
  return json.value;
}

export async function driverReady(base, timeoutMs = 1000) {
  try {
    const status = await request(base, "GET", "/status", undefined, timeoutMs);
    return status?.ready === true;
  } catch {
    return false;
  }
}

export class Session {
  // Page scripts may run for 30 s on an idle machine, scaled to this one; a request outlasts its
  // script, so that the driver's own answer comes first.
  static async create(base, capabilities, timeoutMs = 60000) {
    const value = await request(base, "POST", "/session", { capabilities: { alwaysMatch: capabilities } }, timeoutMs);
    const session = new Session(base, value.sessionId);
    await session.command("POST", "/timeouts", { script: scaled(30000) });
    return session;
  }

  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.timeoutMs = 40000;
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body, this.timeoutMs);
  }

  navigate(url) {
    return this.command("POST", "/url", { url });
  }

  currentUrl() {
    return this.command("GET", "/url");
  }

  // Runs a function body in the page; its return value comes back as JSON.
  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // The body receives a callback as its last argument and answers by calling it.
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script, args });
  }

  async find(css) {
    const value = await this.command("POST", "/element", { using: "css selector", value: css });
    return value[ELEMENT];
  }

  async findAll(css) {
    const value = await this.command("POST", "/elements", { using: "css selector", value: css });
    return value.map((v) => v[ELEMENT]);
  }

  // The first element matching `css` whose trimmed text is exactly `text`, or null.
  async findByText(css, text) {
    const value = await this.execute(
      "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null",
      css,
      text,
    );
    return value ? value[ELEMENT] : null;
  }

  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }

  text(element) {
    return this.command("GET", `/element/${element}/text`);
  }

  // A mouse click at an offset in CSS pixels from the element's centre.
  async clickAt(element, x, y) {
    const pointer = [
      { type: "pointerMove", origin: { [ELEMENT]: element }, x: Math.round(x), y: Math.round(y), duration: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: pointer }] });
    await this.command("DELETE", "/actions");
  }

  // Presses the keys together and lets them go in reverse order ("\uE009" is Control).
  async chord(...keys) {
    const down = keys.map((value) => ({ type: "keyDown", value }));
    const up = [...keys].reverse().map((value) => ({ type: "keyUp", value }));
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions: [...down, ...up] }] });
    await this.command("DELETE", "/actions");
  }

  // Types the text key by key into whatever has the focus.
  async type(text) {
    const actions = [...text].flatMap((value) => [
      { type: "keyDown", value },
      { type: "keyUp", value },
    ]);
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.command("DELETE", "/actions");
  }

  // A base64 PNG of the current page.
  screenshot() {
    return this.command("GET", "/screenshot");
  }

  async end() {
    await request(this.base, "DELETE", `/session/${this.id}`, undefined, 15000);
  }
}

// Null lets go of the modifiers held so far in one text of keys.
export const Keys = { Null: "\uE000", Control: "\uE009", Escape: "\uE00C", Enter: "\uE007", Backspace: "\uE003" };
