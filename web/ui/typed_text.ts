// What a text field shows while the user types in it. A field's value often comes back from a store
// (an edit history, the settings cache, a parent's draft) that can answer late, answer with an older
// text, or be replaced by a change finished elsewhere; none of that may take keys away from the user.
// So once the user types, the field shows exactly what was typed until it settles (focus leaves, or
// Enter or Escape ends the entry), and only then follows its value again.

import { useState, type ChangeEvent, type FocusEvent, type KeyboardEvent } from "react";

type Field = HTMLInputElement | HTMLTextAreaElement;

interface Handlers<E extends Field> {
  onChange?: ((event: ChangeEvent<E>) => void) | undefined;
  onBlur?: ((event: FocusEvent<E>) => void) | undefined;
  onKeyDown?: ((event: KeyboardEvent<E>) => void) | undefined;
}

// The props a controlled field passes to its element instead of its own. Keys that end an entry:
// Enter and Escape for one line, Escape alone where Enter starts a new line.
export function useTypedText<E extends Field>(
  value: string | number | readonly string[] | undefined,
  handlers: Handlers<E>,
  settleKeys: readonly string[] = ["Enter", "Escape"],
) {
  // null while the field follows its value.
  const [typed, setTyped] = useState<string | null>(null);
  if (value === undefined) return handlers;
  return {
    value: typed ?? value,
    onChange: (event: ChangeEvent<E>) => {
      setTyped(event.currentTarget.value);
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
