// The keyboard-first palette (Ctrl+K, or Super+K): library search through the host and a few fixed rows.

import { useQuery } from "@tanstack/react-query";
import { Command } from "cmdk";
import { Film, Image, LoaderCircle } from "lucide-react";
import { Dialog as DialogPrimitive, VisuallyHidden } from "radix-ui";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { useQuickCapture } from "../recorder/quick_capture";
import { Button } from "../ui/button";
import type { AppError } from "./app_error";
import { api } from "./commands";
import { useDebouncedValue, useHotkey } from "./hooks";
import {
  actionRows,
  bestFixedRow,
  fuzzyScore,
  hitKindLabel,
  hitRoute,
  navigateRows,
  type FixedRow,
} from "./palette_rows";
import { queryKeys } from "./query_keys";
import { Snippet } from "./snippet";
import { useStore } from "./store";
import { uiStore } from "./stores";
import type { SearchHit } from "./types";

const minimumSearch = 2;

const itemClasses =
  "flex min-h-8 items-center gap-2.5 rounded-lg px-2.5 py-1.5 text-[13px] data-[selected=true]:bg-primary data-[selected=true]:text-primary-foreground";
const groupClasses =
  "[&_[cmdk-group-heading]]:px-2.5 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:text-[11px] [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:text-subtle-foreground";

export function CommandPalette() {
  const open = useStore(uiStore, (state) => state.paletteOpen);
  const [typed, setTyped] = useState("");
  const search = useDebouncedValue(typed.trim(), 220);
  const navigate = useNavigate();
  const { captureActiveDisplay } = useQuickCapture();

  // Toggling by shortcut keeps the typed text; Escape and a click outside clear it.
  useHotkey("mod+k", () => uiStore.setPaletteOpen(!uiStore.get().paletteOpen), { allowInInputs: true });

  const searching = search.length >= minimumSearch;
  const results = useQuery<SearchHit[], AppError>({
    queryKey: queryKeys.search(search),
    queryFn: () => api.search(search),
    staleTime: 5000,
    enabled: open && searching,
  });

  const dismiss = () => {
    uiStore.setPaletteOpen(false);
    setTyped("");
  };
  const go = (route: string) => {
    dismiss();
    void navigate(route);
  };
  const chooseFixed = (row: FixedRow) => {
    if (row.route) {
      go(row.route);
      return;
    }
    uiStore.setPaletteOpen(false);
    void captureActiveDisplay();
  };

  const hits = searching ? (results.data ?? []) : [];

  // Return chooses what the user sees highlighted: while a search is on its way (typed, or asked) nothing
  // is, so a quick Return never runs an action instead of the hit it was meant for. Once it answers, its
  // first hit is, or without hits the action that matches the text best.
  const [selected, setSelected] = useState("");
  const moved = useRef(false);
  const answered = !searching || results.isError || (results.data !== undefined && !results.isFetching);
  const pending = (typed.trim().length >= minimumSearch && typed.trim() !== search) || !answered;
  useEffect(() => {
    moved.current = false;
    setSelected("");
  }, [search]);
  useEffect(() => {
    if (!searching || pending || moved.current) return;
    if ((results.data?.length ?? 0) > 0) {
      setSelected("hit:0");
      return;
    }
    const best = bestFixedRow([...actionRows, ...navigateRows], search);
    if (best) setSelected(best.match);
  }, [searching, pending, results.data, search]);
  const highlight = (value: string) => {
    if (pending && !moved.current && !value.startsWith("hit:")) return;
    setSelected(value);
  };
  const userMoved = () => {
    moved.current = true;
  };

  const fixedGroup = (heading: string, rows: FixedRow[]) => (
    <Command.Group heading={heading} className={groupClasses}>
      {rows.map((row) => (
        <Command.Item key={row.match} value={row.match} onSelect={() => chooseFixed(row)} className={itemClasses}>
          {row.label}
        </Command.Item>
      ))}
    </Command.Group>
  );

  return (
    <DialogPrimitive.Root open={open} onOpenChange={(next) => (next ? uiStore.setPaletteOpen(true) : dismiss())}>
      <DialogPrimitive.Portal>
        <DialogPrimitive.Overlay className="fixed inset-0 z-50 bg-black/25 animate-fade-in" />
        <DialogPrimitive.Content
          aria-describedby={undefined}
          className="fixed top-[14%] left-1/2 z-50 w-[calc(100vw-48px)] max-w-[620px] -translate-x-1/2 overflow-hidden rounded-2xl border border-border-strong bg-popover shadow-pop backdrop-blur-2xl animate-palette-in focus:outline-none"
        >
          <VisuallyHidden.Root>
            <DialogPrimitive.Title>Command palette</DialogPrimitive.Title>
          </VisuallyHidden.Root>
          <Command
            loop
            value={selected}
            onValueChange={highlight}
            onKeyDown={(event) => {
              if (event.key === "ArrowDown" || event.key === "ArrowUp") userMoved();
            }}
            onPointerMove={userMoved}
            shouldFilter={!searching}
            filter={(value, query) => fuzzyScore(value, query)}
            label="Command palette"
          >
            <Command.Input
              value={typed}
              onValueChange={setTyped}
              placeholder="Search your recordings and screenshots…"
              className="h-12 w-full border-b bg-transparent px-4 text-[14px] outline-none placeholder:text-subtle-foreground"
            />
            <Command.List className="max-h-[400px] overflow-y-auto p-1.5">
              {searching && results.isFetching && (
                <Command.Loading>
                  <div className="flex items-center gap-2 px-2.5 py-2 text-[13px] text-muted-foreground">
                    <LoaderCircle className="size-4 animate-spin" aria-hidden />
                    Searching…
                  </div>
                </Command.Loading>
              )}
              {searching && results.isError && !results.isFetching && (
                <div role="alert" className="m-1 flex items-center justify-between gap-3 rounded-lg bg-danger-soft px-3 py-2">
                  <span className="text-[12.5px]">Search isn't available right now. Your library is fine.</span>
                  <Button size="xs" onClick={() => void results.refetch()}>
                    Search Again
                  </Button>
                </div>
              )}
              <Command.Empty className="px-2.5 py-6 text-center text-[13px] text-muted-foreground">
                {search === "" ? "Type to search." : `Nothing matches “${search}”.`}
              </Command.Empty>
              {hits.length > 0 && (
                <>
                  <Command.Group heading="Library" className={groupClasses}>
                    {hits.map((hit, index) => (
                      <Command.Item
                        key={`${index}:${hit.kind}:${hit.recording_id ?? hit.screenshot_id ?? ""}`}
                        value={`hit:${index}`}
                        onSelect={() => {
                          const route = hitRoute(hit);
                          if (route) go(route);
                        }}
                        className={itemClasses}
                      >
                        {hit.kind === "screenshot" ? (
                          <Image className="size-4 shrink-0" aria-hidden />
                        ) : (
                          <Film className="size-4 shrink-0" aria-hidden />
                        )}
                        <span className="min-w-0 flex-1">
                          <span className="block truncate">{hit.title}</span>
                          {hit.snippet && (
                            <span className="cmd-muted block truncate text-[11.5px]">
                              <Snippet text={hit.snippet} query={search} />
                            </span>
                          )}
                        </span>
                        <span className="cmd-muted tabular shrink-0 text-[11.5px]">{hitKindLabel(hit)}</span>
                      </Command.Item>
                    ))}
                  </Command.Group>
                  <Command.Separator className="my-1 h-px bg-border" />
                </>
              )}
              {fixedGroup("Actions", actionRows)}
              {fixedGroup("Navigate", navigateRows)}
            </Command.List>
          </Command>
        </DialogPrimitive.Content>
      </DialogPrimitive.Portal>
    </DialogPrimitive.Root>
  );
}
