// An accelerator ("CommandOrControl+Alt+1") shown as key caps.

import { Keycap } from "../ui/keycap";

const displaySymbols: Record<string, string> = {
  commandorcontrol: "⌘",
  cmdorctrl: "⌘",
  command: "⌘",
  cmd: "⌘",
  super: "⌘",
  control: "⌃",
  ctrl: "⌃",
  shift: "⇧",
  alt: "⌥",
  option: "⌥",
  space: "Space",
  enter: "↩",
  return: "↩",
  escape: "Esc",
  backspace: "⌫",
  delete: "⌦",
  tab: "⇥",
  up: "↑",
  down: "↓",
  left: "←",
  right: "→",
};

const modifierOrder = ["⌃", "⌥", "⇧", "⌘"];

// Modifiers first in the order ⌃ ⌥ ⇧ ⌘, then the other parts as written.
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
    <span className="inline-flex items-center gap-0.5" aria-label={value} role="img">
      {shortcutSymbols(value).map((symbol, index) => (
        <Keycap key={index}>{symbol}</Keycap>
      ))}
    </span>
  );
}
