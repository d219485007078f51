// The screenshots screen's capture buttons: a display (the one under the pointer, or a chosen one)
// and a window picked from a searchable list.

import { useQuery } from "@tanstack/react-query";
import { AppWindow, ChevronDown, Monitor } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { queryKeys } from "../data/query_keys";
import type { CaptureWindow } from "../data/types";
import { AppIcon } from "../recorder/app_icon";
import { groupWindowsByApp } from "../recorder/window_groups";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { Input } from "../ui/input";
import { Menu, MenuContent, MenuItem, MenuLabel, MenuTrigger } from "../ui/menu";
import { Popover, PopoverContent, PopoverTrigger } from "../ui/popover";
import { Skeleton } from "../ui/skeleton";
import { Tooltip } from "../ui/tooltip";

export function DisplayCaptureButton({
  onCaptureMain,
  onCapture,
  disabled,
}: {
  onCaptureMain: () => void;
  onCapture: (displayId: number) => void;
  disabled: boolean;
}) {
  const displays = useQuery({ queryKey: queryKeys.displays, queryFn: api.listDisplays, staleTime: 10_000 });
  const list = displays.data ?? [];
  return (
    <div className="flex">
      <Button variant="primary" disabled={disabled} onClick={onCaptureMain} className={list.length > 1 ? "rounded-r-none" : undefined}>
        <Monitor aria-hidden />
        Display
      </Button>
      {list.length > 1 && (
        <Menu>
          <Tooltip content="Choose display">
            <MenuTrigger asChild>
              <Button
                variant="primary"
                size="icon"
                disabled={disabled}
                aria-label="Choose display to capture"
                className="rounded-l-none border-l border-primary-foreground/25"
              >
                <ChevronDown />
              </Button>
            </MenuTrigger>
          </Tooltip>
          <MenuContent align="end" className="min-w-[220px]">
            <MenuLabel>Capture Display</MenuLabel>
            {list.map((display) => (
              <MenuItem key={display.id} onSelect={() => onCapture(display.id)}>
                <Monitor aria-hidden />
                <span className="flex-1">
                  {display.name}
                  {display.is_main ? " (Main)" : ""}
                </span>
                <span className="tabular text-[11px] opacity-60">
                  {display.width} × {display.height}
                </span>
              </MenuItem>
            ))}
          </MenuContent>
        </Menu>
      )}
    </div>
  );
}

export function WindowCaptureMenu({ onPick, disabled }: { onPick: (window: CaptureWindow) => void; disabled: boolean }) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const listRef = useRef<HTMLDivElement>(null);
  const windows = useQuery({ queryKey: queryKeys.windows, queryFn: api.listWindows, staleTime: 0, enabled: open });
  const groups = windows.data ? groupWindowsByApp(windows.data, filter, { unknownLabel: "Unknown App", onScreenFirst: true }) : [];

  const changeOpen = (next: boolean) => {
    setOpen(next);
    if (!next) setFilter("");
  };
  // Arrow keys walk the window rows, stopping at either end.
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const rows = [...(listRef.current?.querySelectorAll<HTMLButtonElement>("button[data-window-row]") ?? [])];
    if (rows.length === 0) return;
    event.preventDefault();
    const current = rows.indexOf(document.activeElement as HTMLButtonElement);
    const next =
      current < 0 ? 0 : event.key === "ArrowDown" ? Math.min(rows.length - 1, current + 1) : Math.max(0, current - 1);
    rows[next]?.focus();
  };

  let body;
  if (windows.isPending) {
    body = Array.from({ length: 5 }, (_, index) => <Skeleton key={index} className="my-1 h-7" />);
  } else if (windows.isError) {
    body = <ErrorPanel compact error={windows.error} onRetry={() => void windows.refetch()} />;
  } else if (groups.length === 0) {
    body = (
      <p className="px-2 py-3 text-[12.5px] text-muted-foreground">
        {filter.trim() !== "" ? "No windows match your search." : "No windows available to capture."}
      </p>
    );
  } else {
    body = groups.map((group) => (
      <div key={group.key}>
        <div className="flex h-7 items-center gap-2 px-2 text-[12px] font-medium text-muted-foreground">
          <AppIcon bundleId={group.bundleId} size={16} />
          <span className="truncate">{group.label}</span>
        </div>
        {group.windows.map((window) => (
          <button
            key={window.id}
            type="button"
            data-window-row
            onClick={() => {
              changeOpen(false);
              onPick(window);
            }}
            className="flex h-8 w-full items-center gap-2 rounded-md pr-2 pl-8 text-left text-[12.5px] outline-none hover:bg-hover focus-visible:bg-primary focus-visible:text-primary-foreground"
          >
            <span className="min-w-0 flex-1 truncate">{window.title !== "" ? window.title : "Untitled Window"}</span>
            {!window.is_on_screen && (
              <Badge size="sm" variant="neutral">
                Hidden
              </Badge>
            )}
            <span className="tabular shrink-0 text-[11px] opacity-60">
              {Math.round(window.frame.width)} × {Math.round(window.frame.height)}
            </span>
          </button>
        ))}
      </div>
    ));
  }

  return (
    <Popover open={open} onOpenChange={changeOpen}>
      <PopoverTrigger asChild>
        <Button disabled={disabled}>
          <AppWindow aria-hidden />
          Window
          <ChevronDown aria-hidden />
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="w-[340px]">
        <div onKeyDown={onKey}>
          <Input
            autoFocus
            placeholder="Search windows"
            aria-label="Search windows"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
          />
          <div ref={listRef} role="group" aria-label="Windows" className="mt-2 max-h-[360px] overflow-y-auto">
            {body}
          </div>
        </div>
      </PopoverContent>
    </Popover>
  );
}
