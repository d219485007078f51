// Matching of shortcut combinations such as "mod+k" or "shift+mod+z" against key presses.

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

// What the focused element means for shortcuts: typing into it, or a control whose own keys matter.
export interface FocusKind {
  typing: boolean;
  control: boolean;
}

export interface Combination {
  key: string;
  mod: boolean;
  shift: boolean;
  alt: boolean;
}

export function parseCombination(text: string): Combination {
  const parts = text.toLowerCase().split("+");
  const key = parts[parts.length - 1] ?? "";
  const modifiers = new Set(parts.slice(0, -1));
  return { key, mod: modifiers.has("mod"), shift: modifiers.has("shift"), alt: modifiers.has("alt") };
}

export function hotkeyMatches(
  combination: Combination,
  press: KeyPress,
  focus: FocusKind,
  allowInInputs: boolean,
): boolean {
  if (focus.typing && !allowInInputs) return false;
  if (focus.control && !combination.mod) return false;
  const key = press.key === " " ? "space" : press.key.toLowerCase();
  if (key !== combination.key) return false;
  return (
    (press.metaKey || press.ctrlKey) === combination.mod &&
    press.shiftKey === combination.shift &&
    press.altKey === combination.alt
  );
}

const controlRoles = [
  "button",
  "link",
  "switch",
  "radio",
  "option",
  "slider",
  "tab",
  "menuitem",
  "menuitemcheckbox",
  "menuitemradio",
  "listbox",
  "combobox",
];

export function focusKind(element: Element | null): FocusKind {
  if (!element) return { typing: false, control: false };
  const tag = element.tagName.toLowerCase();
  const input = tag === "input" ? (element as HTMLInputElement) : null;
  const textInput =
    input !== null && !["button", "checkbox", "radio", "range", "submit", "reset", "color", "file"].includes(input.type);
  const typing = textInput || tag === "textarea" || (element as HTMLElement).isContentEditable === true;
  const controlSelector = [
    "button",
    "a[href]",
    "select",
    'input[type="radio"]',
    'input[type="range"]',
    ...controlRoles.map((role) => `[role="${role}"]`),
  ].join(",");
  const control = !typing && element.closest(controlSelector) !== null;
  return { typing, control };
}
