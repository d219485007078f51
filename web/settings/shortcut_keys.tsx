// An accelerator ("CommandOrControl+Alt+1") shown as key caps.

import { Keycap } from "../ui/keycap";

// The modifiers as the global shortcuts grab them: "CommandOrControl" is the Ctrl key here and
// "Command" the Super key.
const displaySymbols: Record<string, string> = {
  commandorcontrol: "Ctrl",
  cmdorctrl: "Ctrl",
  commandorctrl: "Ctrl",
  cmdorcontrol: "Ctrl",
  control: "Ctrl",
  ctrl: "Ctrl",
  alt: "Alt",
  option: "Alt",
  shift: "Shift",
  super: "Super",
  meta: "Super",
  command: "Super",
  cmd: "Super",
  space: "Space",
  enter: "Enter",
  return: "Enter",
  escape: "Esc",
  esc: "Esc",
  backspace: "Backspace",
  delete: "Delete",
  del: "Delete",
  tab: "Tab",
  up: "↑",
  down: "↓",
  left: "←",
  right: "→",
};

const modifierOrder = ["Ctrl", "Alt", "Shift", "Super"];

// Modifiers first in the order Ctrl Alt Shift Super, then the other parts as written.
export function shortcutSymbols(accelerator: string): string[] {
  const symbols = accelerator
    .split("+")
    .filter((part) => part !== "")
    .map((part) => displaySymbols[part.toLowerCase()] ?? part.toUpperCase());
  const modifiers = modifierOrder.filter((symbol) => symbols.includes(symbol));
  return [...modifiers, ...symbols.filter((symbol) => !modifierOrder.includes(symbol))];
}

export function ShortcutKeys({ value }: { value: string | null | undefined }) {
  if (!value) return <span className="text-muted-foreground">None</span>;
  return (
    <span className="inline-flex items-center gap-0.5" aria-label={shortcutSymbols(value).join("+")} role="img">
      {shortcutSymbols(value).map((symbol, index) => (
        <Keycap key={index}>{symbol}</Keycap>
      ))}
    </span>
  );
}
