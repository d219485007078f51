// The pickers of what to record on the screen: a display, a window (searchable, grouped by
// application, thumbnails loaded as cards come into view) or an area chosen on screen.

import { useQuery } from "@tanstack/react-query";
import { AppWindow, Check, Crop, ImageOff, Monitor, RefreshCw, Search, X } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { isCancelled } from "../data/error_presentation";
import { showErrorToast } from "../data/notices";
import { queryKeys } from "../data/query_keys";
import type { CaptureWindow, Display, Rect } from "../data/types";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { EmptyState } from "../ui/empty_state";
import { Input } from "../ui/input";
import { SegmentedControl } from "../ui/segmented_control";
import { Skeleton } from "../ui/skeleton";
import { Tooltip } from "../ui/tooltip";
import { AppIcon } from "./app_icon";
import { aspectRatioLabel, aspectRatios, displayFacts, formatRect } from "./sources";
import { groupWindowsByApp } from "./window_groups";

const thumbnailOptions = { staleTime: 15_000, retry: false } as const;

export function SourceCard({
  selected,
  onSelect,
  thumbnail,
  children,
  "aria-label": ariaLabel,
}: {
  selected: boolean;
  onSelect: () => void;
  thumbnail: ReactNode;
  children: ReactNode;
  "aria-label": string;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      aria-label={ariaLabel}
      onClick={onSelect}
      className={cn(
        "card-surface relative flex flex-col overflow-hidden text-left transition-[transform,box-shadow,border-color] duration-150",
        "hover:-translate-y-px hover:border-border-strong focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring",
        selected && "border-primary bg-primary-soft ring-2 ring-primary",
      )}
    >
      <div className="p-2 pb-0">{thumbnail}</div>
      <div className="min-w-0 p-2.5 pt-2">{children}</div>
      {selected && (
        <span className="absolute top-2 right-2 flex size-5 items-center justify-center rounded-full bg-primary text-primary-foreground">
          <Check className="size-3" aria-hidden />
        </span>
      )}
    </button>
  );
}

export function SourceThumbnail({
  src,
  loading,
  failed,
  fallback,
}: {
  src?: string | null;
  loading?: boolean;
  failed?: boolean;
  fallback?: ReactNode;
}) {
  return (
    <div className="flex aspect-[16/10] items-center justify-center overflow-hidden rounded-lg bg-muted text-muted-foreground">
      {src ? (
        <img src={src} alt="" draggable={false} className="size-full object-contain" />
      ) : loading ? (
        <Skeleton className="size-full rounded-none" />
      ) : fallback ? (
        fallback
      ) : failed ? (
        <ImageOff className="size-5" aria-hidden />
      ) : null}
    </div>
  );
}

function CardSkeletons({ count, min }: { count: number; min: number }) {
  return (
    <div className="grid gap-3" style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${min}px, 1fr))` }}>
      {Array.from({ length: count }, (_, index) => (
        <div key={index} className="card-surface p-2" aria-hidden>
          <Skeleton className="aspect-[16/10]" />
          <Skeleton className="mt-2 h-3.5 w-2/3" />
        </div>
      ))}
    </div>
  );
}

function DisplayCard({ display, selected, onSelect }: { display: Display; selected: boolean; onSelect: () => void }) {
  const thumb = useQuery({
    queryKey: queryKeys.displayThumb(display.id, 480),
    queryFn: () => api.getDisplayThumbnail(display.id, 480),
    ...thumbnailOptions,
  });
  return (
    <SourceCard
      selected={selected}
      onSelect={onSelect}
      aria-label={`${display.name}, ${display.pixel_width} by ${display.pixel_height}`}
      thumbnail={
        <SourceThumbnail
          src={thumb.data?.data_url}
          loading={thumb.isPending}
          failed={thumb.isError}
          fallback={thumb.isError ? <Monitor className="size-6" aria-hidden /> : undefined}
        />
      }
    >
      <span className="flex items-center gap-1.5">
        <span className="truncate text-[13px] font-medium">{display.name}</span>
        {display.is_main && (
          <Badge size="sm" variant={selected ? "primary" : "neutral"}>
            Main
          </Badge>
        )}
      </span>
      <span className="tabular block text-[12px] text-muted-foreground">{displayFacts(display)}</span>
    </SourceCard>
  );
}

export function DisplayPicker({
  displays,
  isLoading,
  error,
  onRetry,
  selectedId,
  onSelect,
}: {
  displays: readonly Display[] | undefined;
  isLoading: boolean;
  error: unknown;
  onRetry: () => void;
  selectedId: number | null;
  onSelect: (id: number) => void;
}) {
  if (error && !displays) return <ErrorPanel error={error} onRetry={onRetry} />;
  if (isLoading || !displays) return <CardSkeletons count={2} min={200} />;
  // A refresh that failed keeps the displays already listed and says so beside them.
  const refreshError = error ? <ErrorPanel compact className="mb-3" error={error} onRetry={onRetry} /> : null;
  if (displays.length === 0) {
    return (
      <>
      {refreshError}
      <EmptyState
        icon={<Monitor />}
        title="No displays found"
        description="kovane capture couldn't find a display to capture. Check Screen Recording permission, then refresh."
        action={<Button onClick={onRetry}>Refresh</Button>}
      />
      </>
    );
  }
  return (
    <>
      {refreshError}
      <div role="radiogroup" aria-label="Display" className="grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-3">
        {displays.map((display) => (
          <DisplayCard
            key={display.id}
            display={display}
            selected={display.id === selectedId}
            onSelect={() => onSelect(display.id)}
          />
        ))}
      </div>
    </>
  );
}

// Whether an element has come within 200 px of the visible part of the page; it stays true.
function useNearView<T extends Element>() {
  const ref = useRef<T>(null);
  const [near, setNear] = useState(typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (near || !element) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setNear(true);
      },
      { rootMargin: "200px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [near]);
  return [ref, near] as const;
}

function WindowCard({ window, selected, onSelect }: { window: CaptureWindow; selected: boolean; onSelect: () => void }) {
  const [ref, near] = useNearView<HTMLDivElement>();
  const thumb = useQuery({
    queryKey: queryKeys.windowThumb(window.id, 480),
    queryFn: () => api.getWindowThumbnail(window.id, 480),
    enabled: near,
    ...thumbnailOptions,
  });
  const title = window.title !== "" ? window.title : "Untitled Window";
  return (
    <div ref={ref}>
      <SourceCard
        selected={selected}
        onSelect={onSelect}
        aria-label={`${window.app_name}: ${window.title}`}
        thumbnail={
          <SourceThumbnail
            src={thumb.data?.data_url}
            loading={!near || thumb.isPending}
            failed={thumb.isError}
            fallback={thumb.isError ? <AppIcon bundleId={window.bundle_id} size={32} /> : undefined}
          />
        }
      >
        <span title={title} className="block truncate text-[13px] font-medium">
          {title}
        </span>
        <span className="flex items-center gap-1.5 text-[12px] text-muted-foreground">
          <span className="tabular">
            {Math.round(window.frame.width)} × {Math.round(window.frame.height)}
          </span>
          {!window.is_on_screen && (
            <Badge size="sm" variant="neutral">
              Hidden
            </Badge>
          )}
        </span>
      </SourceCard>
    </div>
  );
}

export function WindowPicker({
  windows,
  isLoading,
  isFetching,
  error,
  onRefresh,
  selectedId,
  onSelect,
}: {
  windows: readonly CaptureWindow[] | undefined;
  isLoading: boolean;
  isFetching: boolean;
  error: unknown;
  onRefresh: () => void;
  selectedId: number | null;
  onSelect: (id: number) => void;
}) {
  const [search, setSearch] = useState("");
  const groups = windows ? groupWindowsByApp(windows, search) : [];

  let body;
  if (error && !windows) {
    body = <ErrorPanel error={error} onRetry={onRefresh} />;
  } else if (isLoading || !windows) {
    body = <CardSkeletons count={4} min={180} />;
  } else if (windows.length === 0) {
    body = (
      <EmptyState
        icon={<AppWindow />}
        title="No windows available"
        description="Open the app you want to record, then refresh the list."
        action={<Button onClick={onRefresh}>Refresh</Button>}
      />
    );
  } else if (groups.length === 0) {
    body = (
      <EmptyState
        icon={<Search />}
        title="No matching windows"
        description={`Nothing matches “${search}”.`}
        action={<Button onClick={() => setSearch("")}>Clear Search</Button>}
      />
    );
  } else {
    body = (
      <div role="radiogroup" aria-label="Window" className="flex flex-col gap-5">
        {groups.map((group) => (
          <section key={group.key} aria-label={group.label}>
            <h3 className="mb-2 flex items-center gap-2 text-[13px] font-semibold">
              <AppIcon bundleId={group.bundleId} />
              <span className="truncate">{group.label}</span>
              <span className="tabular font-normal text-muted-foreground">{group.windows.length}</span>
            </h3>
            <div className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-3">
              {group.windows.map((window) => (
                <WindowCard
                  key={window.id}
                  window={window}
                  selected={window.id === selectedId}
                  onSelect={() => onSelect(window.id)}
                />
              ))}
            </div>
          </section>
        ))}
      </div>
    );
  }

  return (
    <div>
      <div className="mb-3 flex items-center gap-2">
        <div className="relative flex-1">
          <Search className="pointer-events-none absolute top-1/2 left-2 size-3.5 -translate-y-1/2 text-muted-foreground" aria-hidden />
          <Input
            placeholder="Search windows or apps"
            aria-label="Search windows"
            className="pl-7"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        <Tooltip content="Refresh windows">
          <Button size="icon" aria-label="Refresh windows" disabled={isFetching} onClick={onRefresh}>
            <RefreshCw className={cn(isFetching && "animate-spin")} />
          </Button>
        </Tooltip>
      </div>
      {error != null && windows && <ErrorPanel compact className="mb-3" error={error} onRetry={onRefresh} />}
      {body}
    </div>
  );
}

export function AreaPicker({
  area,
  aspectRatio,
  displays,
  onAspectRatioChange,
  onAreaChange,
}: {
  area: { display_id: number; rect: Rect } | null;
  aspectRatio: string;
  displays: readonly Display[] | undefined;
  onAspectRatioChange: (ratio: string) => void;
  onAreaChange: (area: { display_id: number; rect: Rect } | null) => void;
}) {
  const [selecting, setSelecting] = useState(false);
  const display = area ? displays?.find((candidate) => candidate.id === area.display_id) : undefined;
  const select = async () => {
    setSelecting(true);
    try {
      const selection = await api.selectArea(aspectRatio, "record");
      onAreaChange({ display_id: selection.display_id, rect: selection.rect });
    } catch (error) {
      if (!isCancelled(error)) showErrorToast(error, "Couldn't select an area");
    } finally {
      setSelecting(false);
    }
  };
  return (
    <div className="card-surface p-4">
      <div className="flex items-center gap-3">
        <span className="flex size-9 shrink-0 items-center justify-center rounded-lg border bg-card text-muted-foreground">
          <Crop className="size-4" aria-hidden />
        </span>
        <div className="min-w-0 flex-1">
          {area ? (
            <>
              <p className="tabular text-[13px] font-medium">{formatRect(area.rect)}</p>
              <p className="text-[12px] text-muted-foreground">
                {display ? `On ${display.name}` : "On an unavailable display — select the area again"}
              </p>
            </>
          ) : (
            <>
              <p className="text-[13px] font-medium">No area selected</p>
              <p className="text-[12px] text-muted-foreground">Drag across your screen to choose the region to record.</p>
            </>
          )}
        </div>
        {area && (
          <Tooltip content="Clear selected area">
            <Button variant="ghost" size="icon-sm" aria-label="Clear selected area" onClick={() => onAreaChange(null)}>
              <X />
            </Button>
          </Tooltip>
        )}
        <Button variant={area ? "secondary" : "primary"} loading={selecting} onClick={() => void select()}>
          {area ? "Reselect Area…" : "Select Area…"}
        </Button>
      </div>
      <div className="mt-3 flex items-center justify-between gap-3 border-t pt-3">
        <span className="text-[12.5px] font-medium">Aspect Ratio</span>
        <SegmentedControl
          size="sm"
          aria-label="Aspect ratio"
          value={aspectRatio}
          onValueChange={onAspectRatioChange}
          options={aspectRatios.map((value) => ({ value, label: aspectRatioLabel(value) }))}
        />
      </div>
    </div>
  );
}
