// A search snippet with the searched text marked. The snippet is outside text: it is only ever
// rendered as text nodes, the marks are elements built around them.

import { highlightParts } from "./palette_rows";

export function Snippet({ text, query }: { text: string; query: string }) {
  return (
    <>
      {highlightParts(text, query).map((part, index) =>
        part.match ? (
          <mark key={index} className="rounded-sm bg-primary-soft text-inherit">
            {part.text}
          </mark>
        ) : (
          <span key={index}>{part.text}</span>
        ),
      )}
    </>
  );
}
