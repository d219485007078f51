// A title on one line that may be cut: an automatic title keeps its time whole at the end (see
// titleParts). The element holding it lays its children in a row (flex, min-w-0).

import { titleParts } from "../data/format";

export function TitleText({ text }: { text: string }) {
  const { head, tail } = titleParts(text);
  return (
    <>
      <span className="min-w-0 truncate">{head}</span>
      {tail !== "" && <span className="shrink-0 whitespace-pre">{tail}</span>}
    </>
  );
}
