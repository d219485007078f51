// The library of still images: a searchable grid, the capture buttons, and the actions on one
// screenshot.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Check, Crop, Image, ListEnd, Search } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";

import { api } from "../data/commands";
import { ErrorPanel, RefreshError } from "../data/error_panel";
import { shareAnchor } from "../data/file_url";
import { useDebouncedValue, useHotkey } from "../data/hooks";
import { notice, showErrorToast } from "../data/notices";
import { useScreenshots } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import type { Screenshot } from "../data/types";
import { screenshotCardHeight } from "../library/library_view";
import { VirtualGrid } from "../library/virtual_grid";
import { useQuickCapture } from "../recorder/quick_capture";
import { Button } from "../ui/button";
import { ConfirmDialog } from "../ui/dialog";
import { EmptyState } from "../ui/empty_state";
import { Input } from "../ui/input";
import { PageHeader } from "../ui/page";
import { Tooltip } from "../ui/tooltip";
import { DisplayCaptureButton, WindowCaptureMenu } from "./capture_buttons";
import { ScreenshotCard, ScreenshotCardSkeleton, type ScreenshotActions } from "./screenshot_card";
import { copiedTextDescription, screenshotsSubtitle } from "./screenshot_view";

function useScreenshotActions(onTrash: (shot: Screenshot) => void): ScreenshotActions {
  const failed = (title: string) => (error: unknown) => showErrorToast(error, title);
  return {
    copy: (shot) => void api.copyScreenshot(shot.id).then(() => notice.success("Copied"), failed("Couldn't copy screenshot")),
    copyText: (shot) =>
      void api
        .copyScreenshotText(shot.id)
        .then((text) => notice.success("Text copied", { description: copiedTextDescription(text) }), failed("Couldn't read any text")),
    pin: (shot) =>
      void api
        .pinScreenshot(shot.id)
        .then(
          () => notice.success("Pinned", { description: "Drag it anywhere. Escape or Ctrl+W closes it." }),
          failed("Couldn't pin the screenshot"),
        ),
    open: (shot) => void api.openScreenshot(shot.id).catch(failed("Couldn't open screenshot")),
    reveal: (shot) => void api.revealScreenshot(shot.id).catch(failed("Couldn't reveal in the file manager")),
    share: (shot, anchor) =>
      void api.shareScreenshot(shot.id, shareAnchor(anchor)).catch(failed("Couldn't open the share sheet")),
    saveCopy: (shot) =>
      void api.saveScreenshotAs(shot.id).then((path) => {
        if (path) notice.success("Screenshot saved", { description: path });
      }, failed("Couldn't save the screenshot")),
    trash: onTrash,
  };
}

export default function ScreenshotsScreen() {
  const client = useQueryClient();
  const [typed, setTyped] = useState("");
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [trashing, setTrashing] = useState<Screenshot | null>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const quick = useQuickCapture();

  const filter = useDebouncedValue(typed, 250).trim();
  const query = useScreenshots(filter);
  const lastList = useRef<Screenshot[] | undefined>(undefined);
  if (query.data) lastList.current = query.data;
  const list = query.data ?? (query.isFetching ? lastList.current : undefined);
  const selected = selectedId ? list?.find((shot) => shot.id === selectedId) : undefined;

  const remove = useMutation({
    mutationFn: (shot: Screenshot) => api.deleteScreenshot(shot.id),
    onSuccess: (_, shot) => {
      void client.invalidateQueries({ queryKey: queryKeys.screenshotsRoot });
      void client.invalidateQueries({ queryKey: queryKeys.storage });
      notice.success("Moved to Trash");
      setTrashing(null);
      if (selectedId === shot.id) setSelectedId(null);
    },
    onError: (error) => showErrorToast(error, "Couldn't delete screenshot"),
  });
  const actions = useScreenshotActions(setTrashing);

  useHotkey("mod+f", () => searchRef.current?.focus(), { allowInInputs: true });
  useHotkey("mod+backspace", () => selected && setTrashing(selected), { enabled: !!selected });
  useHotkey("mod+c", () => selected?.file_exists && actions.copy(selected), { enabled: !!selected });
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape" && typed !== "") {
      event.preventDefault();
      event.stopPropagation();
      setTyped("");
    }
  };

  let content;
  if (list && list.length === 0 && filter !== "") {
    content = (
      <EmptyState
        icon={<Search />}
        title="No results"
        description={`No screenshots match “${filter}”.`}
        action={<Button onClick={() => setTyped("")}>Clear Search</Button>}
      />
    );
  } else if (list && list.length === 0) {
    content = (
      <EmptyState
        icon={<Image />}
        title="No screenshots yet"
        description="Capture a display, a window, or any area of your screen. Screenshots are saved here and to your screenshots folder."
        action={
          <>
            <Button variant="primary" loading={quick.pending} onClick={() => void quick.captureActiveDisplay()}>
              Capture Display
            </Button>
            <Button disabled={quick.pending} onClick={() => void quick.captureArea()}>
              <Crop aria-hidden />
              Capture Area
            </Button>
          </>
        }
      />
    );
  } else if (list) {
    content = (
      <VirtualGrid
        label="Screenshots"
        className="flex-1"
        innerClassName="mx-auto max-w-[1280px] px-7 pb-10"
        items={list}
        getKey={(shot) => shot.id}
        resetKey={filter}
        minItemWidth={220}
        itemHeight={screenshotCardHeight}
        renderItem={(shot) => (
          <ScreenshotCard
            shot={shot}
            selected={shot.id === selectedId}
            onSelect={() => setSelectedId(shot.id)}
            actions={actions}
          />
        )}
      />
    );
  } else if (query.isError) {
    content = (
      <div className="mx-auto w-full max-w-[512px] px-7">
        <ErrorPanel error={query.error} onRetry={() => void query.refetch()} />
      </div>
    );
  } else {
    content = (
      <div className="mx-auto w-full max-w-[1280px] px-7" aria-busy="true" aria-label="Loading screenshots">
        <div className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-4">
          {Array.from({ length: 10 }, (_, index) => (
            <ScreenshotCardSkeleton key={index} />
          ))}
        </div>
      </div>
    );
  }

  return (
    <div className="flex h-full flex-col">
      <div className="mx-auto w-full max-w-[1280px] shrink-0 px-7 pt-2">
        <PageHeader
          title="Screenshots"
          subtitle={<span className="tabular">{screenshotsSubtitle(list, filter, query.isError)}</span>}
          actions={
            <>
              <DisplayCaptureButton
                disabled={quick.pending}
                onCaptureMain={() => void quick.captureActiveDisplay()}
                onCapture={(display_id) => void quick.capture({ type: "display", display_id })}
              />
              <WindowCaptureMenu
                disabled={quick.pending}
                onPick={(window) => void quick.capture({ type: "window", window_id: window.id })}
              />
              <Button disabled={quick.pending || quick.scrolling} onClick={() => void quick.captureArea()}>
                <Crop aria-hidden />
                Area
              </Button>
              {quick.scrolling ? (
                <>
                  <Button variant="primary" onClick={() => void quick.finishScrolling()}>
                    <Check aria-hidden />
                    Done Scrolling
                  </Button>
                  <Button variant="ghost" onClick={quick.cancelScrolling}>
                    Cancel
                  </Button>
                </>
              ) : (
                <Tooltip content="Drag out a region, scroll through it, then press Done — the frames are joined into one tall image">
                  <Button disabled={quick.pending} onClick={() => void quick.startScrolling()}>
                    <ListEnd aria-hidden />
                    Scrolling
                  </Button>
                </Tooltip>
              )}
            </>
          }
        />
        <div className="mb-4 flex items-center gap-3">
          <div className="relative w-64">
            <Search className="pointer-events-none absolute top-1/2 left-2 size-3.5 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input
              ref={searchRef}
              type="search"
              placeholder="Search screenshots"
              aria-label="Search screenshots"
              aria-keyshortcuts="Control+F"
              className="pl-7"
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
              onKeyDown={onSearchKey}
            />
          </div>
          <p className="ml-auto hidden text-[12px] text-muted-foreground md:block">
            Double-click to open · Ctrl+C to copy · Ctrl+Backspace to move to Trash
          </p>
        </div>
      </div>
      <RefreshError query={query} className="mx-7 mb-3 shrink-0" />
      <div className="flex min-h-0 flex-1 flex-col">{content}</div>
      <ConfirmDialog
        open={trashing !== null}
        onOpenChange={(open) => !open && setTrashing(null)}
        title={`Move “${trashing?.title ?? ""}” to Trash?`}
        description="The screenshot file will be moved to the Trash. You can restore it from the Trash in the file manager."
        confirmLabel="Move to Trash"
        loading={remove.isPending}
        onConfirm={() => trashing && remove.mutate(trashing)}
      />
    </div>
  );
}
