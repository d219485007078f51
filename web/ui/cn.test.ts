import { describe, expect, it } from "vitest";

import { cn } from "./cn";

describe("cn", () => {
  it.each([
    { name: "a colour token overrides the default one", input: ["h-full bg-primary", "bg-danger"], expected: "h-full bg-danger" },
    { name: "a radius overrides the default one", input: ["skeleton-shimmer rounded-lg", "h-7 rounded-2xl"], expected: "skeleton-shimmer h-7 rounded-2xl" },
    { name: "a width limit overrides the default one", input: ["max-w-[28rem] p-5", "max-w-[24rem]"], expected: "p-5 max-w-[24rem]" },
    { name: "text size and colour are kept apart", input: ["text-[12.5px] text-muted-foreground", null, "text-danger"], expected: "text-[12.5px] text-danger" },
  ] as { name: string; input: (string | null)[]; expected: string }[])("$name", ({ input, expected }) => {
    expect(cn(...input)).toBe(expected);
  });
});
