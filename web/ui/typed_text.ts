// What a text field shows while the user types in it. A field's value often comes back from a store
// (an edit history, the settings cache, a parent's draft) that can answer late, answer with an older
// text, or be replaced by a change finished elsewhere; none of that may take keys away from the user.
// So once the user types, the field shows what its owner made of the key at once (the typed text, or
// the owner's cleaned-up form of it), and holds that until it settles (focus leaves, or Enter or Escape
// ends the entry); only then does it follow its value again.

import { useState, type ChangeEvent, type FocusEvent, type KeyboardEvent } from "react";

type Field = HTMLInputElement | HTMLTextAreaElement;
type Value = string | number | readonly string[];

interface Handlers<E extends Field> {
  onChange?: ((event: ChangeEvent<E>) => void) | undefined;
  onBlur?: ((event: FocusEvent<E>) => void) | undefined;
  onKeyDown?: ((event: KeyboardEvent<E>) => void) | undefined;
}

// The text held while typing; `fresh` until the render that answers the key has been seen.
export interface Typed {
  text: string;
  fresh: boolean;
}

// After the owner's answer to a key: the typed text is held when the owner took it as typed; a value
// the owner made of it instead (digits only, a clamp) is shown and nothing is held.
export function afterAnswer(typed: Typed, value: Value): Typed | null {
  return String(value) === typed.text ? { text: typed.text, fresh: false } : null;
}

export const shownValue = (typed: Typed | null, value: Value) => (typed && !typed.fresh ? typed.text : value);

// The props a controlled field passes to its element instead of its own. Keys that end an entry:
// Enter and Escape for one line, Escape alone where Enter starts a new line.
export function useTypedText<E extends Field>(value: Value | undefined, handlers: Handlers<E>, settleKeys: readonly string[] = ["Enter", "Escape"]) {
  const [typed, setTyped] = useState<Typed | null>(null);
  if (value === undefined) return handlers;
  // Adjusted while rendering, so the answer to a key is never drawn over by the held text.
  if (typed?.fresh) setTyped(afterAnswer(typed, value));
  return {
    value: shownValue(typed, value),
    onChange: (event: ChangeEvent<E>) => {
      setTyped({ text: event.currentTarget.value, fresh: true });
      handlers.onChange?.(event);
    },
    onBlur: (event: FocusEvent<E>) => {
      handlers.onBlur?.(event);
      setTyped(null);
    },
    onKeyDown: (event: KeyboardEvent<E>) => {
      handlers.onKeyDown?.(event);
      // The field's own handler has committed or put back its value by now; the field shows that.
      if (settleKeys.includes(event.key) && !event.nativeEvent.isComposing) setTyped(null);
    },
  };
}
