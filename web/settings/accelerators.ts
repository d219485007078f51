// Global shortcut texts ("CommandOrControl+Alt+1"): reading them, telling two apart, the combinations
// the desktop and common applications already use, and turning a key press into one. Ctrl is the
// "CommandOrControl" modifier here and the Super key is "Super", as the shell grabs them.

export const modifierOrder = ["CommandOrControl", "Super", "Alt", "Shift"] as const;
type Modifier = (typeof modifierOrder)[number];

const modifierAliases: Record<string, Modifier> = {
  commandorcontrol: "CommandOrControl",
  cmdorctrl: "CommandOrControl",
  commandorctrl: "CommandOrControl",
  cmdorcontrol: "CommandOrControl",
  control: "CommandOrControl",
  ctrl: "CommandOrControl",
  super: "Super",
  meta: "Super",
  command: "Super",
  cmd: "Super",
  alt: "Alt",
  option: "Alt",
  shift: "Shift",
};

export const shortcutActions = [
  { key: "screenshot", label: "Take screenshot", description: "Captures the screen under the pointer." },
  { key: "screenshot_area", label: "Screenshot an area", description: "Drag to select a region, then capture it." },
  { key: "pick_colour", label: "Pick a colour", description: "Click any pixel to copy its hex. Pick a second one to see how well the two contrast." },
  { key: "start_stop", label: "Start / stop recording", description: "Begins a recording with your defaults, or stops the current one." },
  { key: "pause_resume", label: "Pause / resume recording", description: "Only active while recording." },
  { key: "record_area", label: "Record area", description: "Select an area on screen, then record it." },
  { key: "toggle_microphone", label: "Microphone on / mute", description: "While recording: switch the mic on, or mute and unmute it. Otherwise: include it in the next recording." },
  { key: "toggle_system_audio", label: "System audio on / mute", description: "While recording: switch app sound on, or mute and unmute it. Otherwise: include it in the next recording." },
  { key: "toggle_camera", label: "Webcam overlay on / off", description: "While recording: switch the webcam on, or show and hide it. Otherwise: include it in the next recording." },
  { key: "toggle_drawing", label: "Draw on screen", description: "While recording: start or finish drawing. Esc also finishes." },
  { key: "toggle_dock", label: "Show / hide capture dock", description: "The dock on your screen edge." },
  { key: "open_app", label: "Open kovane capture", description: "Bring the main window to the front." },
] as const;

// What the screenshot shortcut takes: with "Ask for the area first" on, the area dragged out, as the
// area shortcut does.
export const screenshotShortcutDescription = (askAreaFirst: boolean) =>
  askAreaFirst
    ? "Drag to select a region, then capture it (Ask for the area first is on in Recording settings)."
    : "Captures the screen under the pointer.";

const consoleKeys = Array.from({ length: 12 }, (_, index) => [`CommandOrControl+Alt+F${index + 1}`, "Switch to a text console"] as const);

export const reservedShortcuts: ReadonlyMap<string, string> = new Map(
  [
    ["CommandOrControl+Alt+Delete", "Log out or restart in most desktops"],
    ["CommandOrControl+Alt+L", "Lock Screen"],
    ["Alt+Tab", "Window switcher"],
    ["Alt+F4", "Close Window"],
    ...consoleKeys,
    ["CommandOrControl+Q", "Quit in every app"],
    ["CommandOrControl+W", "Close Window in every app"],
    ["CommandOrControl+Tab", "Switch tabs in many apps"],
    ["CommandOrControl+Comma", "Settings in most apps"],
    ["CommandOrControl+Shift+S", "Save As in many apps"],
    ["CommandOrControl+Shift+Z", "Redo"],
    ["CommandOrControl+Z", "Undo"],
    ["CommandOrControl+C", "Copy"],
    ["CommandOrControl+V", "Paste"],
    ["CommandOrControl+X", "Cut"],
    ["CommandOrControl+A", "Select All"],
    ["CommandOrControl+S", "Save"],
    ["CommandOrControl+N", "New in most apps"],
    ["CommandOrControl+O", "Open in most apps"],
    ["CommandOrControl+P", "Print"],
    ["CommandOrControl+F", "Find"],
    ["CommandOrControl+T", "New Tab in many apps"],
    ["CommandOrControl+R", "Reload in browsers"],
    ["CommandOrControl+Shift+C", "Inspect element in browsers"],
  ].map(([accelerator, use]) => [accelerator!.toLowerCase(), use!]),
);

export function normalizeAccelerator(text: string): string {
  if (!text) return "";
  const modifiers = new Set<Modifier>();
  let key: string | null = null;
  for (const raw of text.split("+")) {
    const part = raw.trim();
    if (part === "") continue;
    const modifier = modifierAliases[part.toLowerCase()];
    if (modifier) modifiers.add(modifier);
    else key = part.length === 1 ? part.toUpperCase() : part;
  }
  return [...modifierOrder.filter((modifier) => modifiers.has(modifier)), ...(key ? [key] : [])].join("+");
}

export function sameAccelerator(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return normalizeAccelerator(a).toLowerCase() === normalizeAccelerator(b).toLowerCase();
}

export function reservedShortcutFor(text: string | null | undefined): string | undefined {
  if (!text) return undefined;
  return reservedShortcuts.get(normalizeAccelerator(text).toLowerCase());
}

const namedKeys = new Set([
  "Space", "Enter", "Tab", "Backspace", "Delete", "Home", "End", "PageUp", "PageDown", "Minus", "Equal",
  "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Comma", "Period", "Slash", "Backquote",
]);

export const modifierKeyCodes = new Set([
  "MetaLeft", "MetaRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight", "ShiftLeft", "ShiftRight", "CapsLock", "Fn", "OSLeft", "OSRight",
]);

// The key's name from its physical position; a US keyboard's letters.
export function keyFromCode(code: string): string | null {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1]!;
  match = /^Digit([0-9])$/.exec(code);
  if (match) return match[1]!;
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  const arrows: Record<string, string> = { ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right" };
  if (arrows[code]) return arrows[code];
  return namedKeys.has(code) ? code : null;
}

interface KeyState {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function modifiersHeld(event: Omit<KeyState, "code">): Modifier[] {
  const held: Modifier[] = [];
  if (event.ctrlKey) held.push("CommandOrControl");
  if (event.metaKey) held.push("Super");
  if (event.altKey) held.push("Alt");
  if (event.shiftKey) held.push("Shift");
  return held;
}

export function acceleratorFromKeyEvent(event: KeyState): { ok: true; accelerator: string } | { ok: false; error: string } {
  const key = keyFromCode(event.code);
  if (!key) return { ok: false, error: "That key can't be used in a global shortcut." };
  if (!event.ctrlKey && !event.metaKey && !event.altKey && !/^F\d+$/.test(key)) {
    return { ok: false, error: "Include Ctrl, Super or Alt — only F-keys work without a modifier." };
  }
  return { ok: true, accelerator: [...modifiersHeld(event), key].join("+") };
}
