import type { ComponentProps } from "react";

import { useTypedText } from "./typed_text";

// A multi-line field that keeps what is typed like `Input`; Enter starts a new line, so only leaving
// the field or Escape ends the entry.
export function TextArea({ value, onChange, onBlur, onKeyDown, ...props }: ComponentProps<"textarea">) {
  const typed = useTypedText<HTMLTextAreaElement>(value, { onChange, onBlur, onKeyDown }, ["Escape"]);
  return <textarea {...props} {...typed} />;
}
