// Screenshots and scrolling captures from anywhere in the window, with their outcome notices.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";

import { api } from "../data/commands";
import { subscribeEvent } from "../data/events";
import { isCancelled } from "../data/error_presentation";
import { fileUrl } from "../data/file_url";
import { middleEllipsis } from "../data/format";
import { notice, scrollNoticeId, showErrorToast } from "../data/notices";
import { queryKeys } from "../data/query_keys";
import type { CaptureSource, Screenshot, ScreenshotOutcome, Settings } from "../data/types";
import { Button } from "../ui/button";

function savedScreenshot(outcome: ScreenshotOutcome): Screenshot | null {
  if (outcome.kind !== "saved") return null;
  const { kind: _kind, ...screenshot } = outcome;
  return screenshot;
}

function ScreenshotSavedToast({
  id,
  shot,
  onEdit,
}: {
  id: string | number;
  shot: Screenshot;
  onEdit: (route: string) => void;
}) {
  const thumbnail = fileUrl(shot.thumbnail_path ?? shot.file_path);
  const close = () => notice.dismiss(id);
  return (
    <div className="flex w-[356px] items-center gap-3 rounded-xl border border-border-strong bg-popover p-3 text-[13px] text-foreground shadow-pop">
      {thumbnail ? (
        <img src={thumbnail} alt="" className="h-12 w-20 shrink-0 rounded-md object-cover" draggable={false} />
      ) : (
        <div className="h-12 w-20 shrink-0 rounded-md bg-muted" />
      )}
      <div className="min-w-0 flex-1">
        <p className="font-medium">Screenshot saved</p>
        {/* Shortened once, in the middle: wrapped rather than cut again at its end. */}
        <p className="text-[12px] break-words text-muted-foreground" title={shot.title}>
          {middleEllipsis(shot.title, 38)}
        </p>
      </div>
      <div className="flex flex-col gap-1">
        <Button
          size="xs"
          variant="primary"
          onClick={() => {
            close();
            onEdit(`/screenshots/${encodeURIComponent(shot.id)}/edit`);
          }}
        >
          Edit
        </Button>
        <Button
          size="xs"
          onClick={() => {
            close();
            api.copyScreenshot(shot.id).then(
              () => notice.success("Copied to clipboard"),
              (error: unknown) => showErrorToast(error),
            );
          }}
        >
          Copy
        </Button>
        <Button
          size="xs"
          onClick={() => {
            close();
            api.revealScreenshot(shot.id).catch((error: unknown) => showErrorToast(error));
          }}
        >
          Reveal
        </Button>
      </div>
    </div>
  );
}

export function useQuickCapture() {
  const client = useQueryClient();
  const navigate = useNavigate();
  const [pending, setPending] = useState(false);
  const [scrolling, setScrolling] = useState(false);

  // The on-screen Done and Cancel end the capture without this screen: the host says when it ends.
  useEffect(() => {
    if (!scrolling) return;
    return subscribeEvent("screenshots://scroll-ended", () => setScrolling(false));
  }, [scrolling]);

  const refreshLists = () => {
    void client.invalidateQueries({ queryKey: queryKeys.screenshotsRoot });
    void client.invalidateQueries({ queryKey: queryKeys.storage });
  };
  const showSaved = (shot: Screenshot) =>
    notice.custom((id) => <ScreenshotSavedToast id={id} shot={shot} onEdit={(route) => void navigate(route)} />, {
      duration: 6000,
    });

  const capture = async (source: CaptureSource): Promise<Screenshot | null> => {
    setPending(true);
    try {
      const outcome = await api.takeScreenshot({ source, format: null, show_cursor: null });
      const shot = savedScreenshot(outcome);
      if (!shot) {
        notice.success("Copied to clipboard", { description: "Paste it wherever you need it." });
        return null;
      }
      refreshLists();
      const settings = client.getQueryData<Settings>(queryKeys.settings);
      if (settings?.screenshots.open_editor_after_capture === true) {
        void navigate(`/screenshots/${encodeURIComponent(shot.id)}/edit`);
      } else {
        showSaved(shot);
      }
      return shot;
    } catch (error) {
      showErrorToast(error, "Couldn't take the screenshot");
      return null;
    } finally {
      setPending(false);
    }
  };

  const captureActiveDisplay = async () => {
    let displayId: number;
    try {
      displayId = (await api.getActiveDisplay()).id;
    } catch (error) {
      showErrorToast(error, "Couldn't find a display to capture");
      return null;
    }
    return capture({ type: "display", display_id: displayId });
  };

  const captureArea = async () => {
    try {
      const selection = await api.selectArea("free", "screenshot");
      return capture({ type: "area", display_id: selection.display_id, rect: selection.rect });
    } catch (error) {
      showErrorToast(error);
      return null;
    }
  };

  const startScrolling = async () => {
    try {
      const selection = await api.selectArea("free", "screenshot");
      await api.startScrollCapture({ type: "area", display_id: selection.display_id, rect: selection.rect });
      setScrolling(true);
      notice.info("Scroll through it, then press Done", {
        id: scrollNoticeId,
        duration: Number.POSITIVE_INFINITY,
      });
    } catch (error) {
      if (!isCancelled(error)) showErrorToast(error, "Couldn't start the scrolling capture");
    }
  };

  const finishScrolling = async () => {
    notice.dismiss(scrollNoticeId);
    setScrolling(false);
    try {
      const shot = savedScreenshot(await api.finishScrollCapture());
      if (!shot) return null;
      refreshLists();
      showSaved(shot);
      return shot;
    } catch (error) {
      showErrorToast(error, "Couldn't join the scrolling capture");
      return null;
    }
  };

  const cancelScrolling = () => {
    notice.dismiss(scrollNoticeId);
    setScrolling(false);
    api.cancelScrollCapture().catch(() => undefined);
  };

  return {
    capture,
    captureActiveDisplay,
    captureArea,
    pending,
    scrolling,
    startScrolling,
    finishScrolling,
    cancelScrolling,
  };
}
