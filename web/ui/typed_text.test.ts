import { describe, expect, it } from "vitest";

import { afterAnswer, shownValue, type Typed } from "./typed_text";

// A field's life in steps: a key with the value its owner answered it with, a value arriving from
// elsewhere later, or the entry settling (focus gone, Enter or Escape).
type Step = { key: string; answer: string } | { outside: string } | { settle: true };

function shownAfter(start: string, steps: Step[]) {
  let value = start;
  let typed: Typed | null = null;
  for (const step of steps) {
    if ("key" in step) {
      value = step.answer;
      typed = afterAnswer({ text: step.key, fresh: true }, value);
    } else if ("outside" in step) {
      value = step.outside;
    } else {
      typed = null;
    }
  }
  return shownValue(typed, value);
}

describe("what a field shows while it is typed in", () => {
  it.each<{ name: string; steps: Step[]; shown: string }>([
    {
      name: "an older text answered late by a store does not take keys back",
      steps: [{ key: "Hel", answer: "Hel" }, { key: "Hell", answer: "Hell" }, { outside: "He" }],
      shown: "Hell",
    },
    {
      name: "a change finished elsewhere waits until the field settles",
      steps: [{ key: "Hello", answer: "Hello" }, { outside: "Title" }],
      shown: "Hello",
    },
    { name: "once settled the field follows its value", steps: [{ key: "Hello", answer: "Hello" }, { outside: "Title" }, { settle: true }], shown: "Title" },
    { name: "a key its owner cleans up shows the cleaned text", steps: [{ key: "12a", answer: "12" }], shown: "12" },
    { name: "a key its owner refuses is not shown", steps: [{ key: "x", answer: "" }], shown: "" },
    { name: "typing goes on after a cleaned key", steps: [{ key: "12a", answer: "12" }, { key: "123", answer: "123" }, { outside: "1" }], shown: "123" },
  ])("$name", ({ steps, shown }) => {
    expect(shownAfter("", steps)).toBe(shown);
  });
});
