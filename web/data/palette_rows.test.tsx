import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { actionRows, bestFixedRow, fuzzyScore, highlightParts, hitKindLabel, hitRoute, navigateRows } from "./palette_rows";
import { Snippet } from "./snippet";
import type { SearchHit } from "./types";

const hit = (fields: Partial<SearchHit>): SearchHit => ({
  kind: "recording",
  recording_id: "r1",
  screenshot_id: null,
  title: "Demo",
  snippet: null,
  start_seconds: null,
  ...fields,
});

describe("palette matching", () => {
  const rows = [...actionRows, ...navigateRows];
  const matching = (typed: string) => rows.filter((row) => fuzzyScore(row.match, typed) > 0).map((row) => row.label);

  it.each([
    { typed: "", expected: rows.map((row) => row.label) },
    { typed: "shot", expected: ["Screenshot the Screen Under the Pointer", "Open Screenshots"] },
    { typed: "PREF", expected: ["Open Screen Recorder", "Open Settings"] },
    { typed: "rcw", expected: ["Record a Window…"] },
    { typed: "zz", expected: [] },
  ])("typing “$typed” keeps the rows whose match text has it in order", ({ typed, expected }) => {
    expect(matching(typed)).toEqual(expected);
  });

  it("ranks closer matches first", () => {
    expect(fuzzyScore("Record Window", "rec")).toBeGreaterThan(fuzzyScore("Open Screen Recorder full screen", "rec"));
    expect(fuzzyScore("Record Area", "area")).toBeGreaterThan(fuzzyScore("Record Area", "rda"));
  });

  // Highlighted for Return once a search finds nothing in the library.
  it.each([
    { typed: "Screenshot capture", expected: "Screenshot the Screen Under the Pointer" },
    { typed: "settings", expected: "Open Settings" },
    { typed: "rec", expected: "Record a Window…" },
    { typed: "zz", expected: null },
  ])("the best row for “$typed” is $expected", ({ typed, expected }) => {
    expect(bestFixedRow(rows, typed)?.label ?? null).toBe(expected);
  });
});

describe("search hits", () => {
  it.each([
    { name: "a caption line", value: hit({ recording_id: "r 1", start_seconds: 75.9 }), route: "/recordings/r%201?t=75", label: "Recording · 01:15" },
    { name: "a recording", value: hit({}), route: "/recordings/r1", label: "Recording" },
    { name: "a recording at the start", value: hit({ start_seconds: 0 }), route: "/recordings/r1?t=0", label: "Recording · 00:00" },
    { name: "a recording without id", value: hit({ recording_id: null }), route: null, label: "Recording" },
    { name: "a screenshot", value: hit({ kind: "screenshot", recording_id: null, screenshot_id: "s1" }), route: "/screenshots/s1/edit", label: "Screenshot" },
    { name: "a screenshot without id", value: hit({ kind: "screenshot", recording_id: null, screenshot_id: null }), route: "/screenshots", label: "Screenshot" },
  ])("$name", ({ value, route, label }) => {
    expect(hitRoute(value)).toBe(route);
    expect(hitKindLabel(value)).toBe(label);
  });

  it.each([
    { text: "Intro to the demo", query: "DEMO", parts: [["Intro to the ", false], ["demo", true]] },
    { text: "a-b-a", query: "a", parts: [["a", true], ["-b-", false], ["a", true]] },
    { text: "nothing here", query: "zz", parts: [["nothing here", false]] },
    { text: "blank query", query: "  ", parts: [["blank query", false]] },
  ])("marks “$query” in “$text”", ({ text, query, parts }) => {
    expect(highlightParts(text, query).map((part) => [part.text, part.match])).toEqual(parts);
  });

  it("renders a snippet as text, never as markup", () => {
    const html = renderToStaticMarkup(<Snippet text={'<img src=x onerror="alert(1)"> said hello'} query="hello" />);
    expect(html).not.toContain("<img");
    expect(html).toContain("&lt;img src=x");
    expect(html).toContain("<mark");
    expect(html).toContain(">hello</mark>");
  });
});
