// The drawn cursor of a recording made without the pointer in the picture: whether it is drawn, and
// how it moves and looks in the export.

import { Select } from "../ui/select";
import { Switch } from "../ui/switch";
import { editorCursor, type CursorLook, type CursorStyle } from "./edit";
import { Hint, PanelSection, PercentSlider, ValueSlider } from "./fields";
import { switchRowClass, type TabProps } from "./panel_props";

export const cursorLooks: { value: CursorLook; label: string }[] = [
  { value: "system", label: "System" },
  { value: "outline", label: "Large outline" },
  { value: "dot", label: "Dot" },
];

// Turning "Hide when still" on starts from two seconds.
export const hideWhenStillSeconds = 2;

export function CursorSection({ edit, onApply, onPreview, onCommit }: Pick<TabProps, "edit" | "onApply" | "onPreview" | "onCommit">) {
  const cursor = edit.cursor;
  const set = (change: Partial<CursorStyle>, preview = false) => {
    if (!cursor) return;
    const next = { ...edit, cursor: { ...cursor, ...change } };
    if (preview) onPreview(next);
    else onApply(next);
  };
  return (
    <PanelSection title="Cursor">
      <label className={switchRowClass}>
        <span>
          Draw the cursor
          <Hint>This recording was made without the pointer in the picture. Drawing it back in is the only way it appears.</Hint>
        </span>
        <Switch checked={Boolean(cursor)} onCheckedChange={(on) => onApply({ ...edit, cursor: on ? editorCursor : null })} />
      </label>
      {cursor && (
        <>
          <PercentSlider label="Smoothing" value={cursor.smoothing} step={5} onPreview={(smoothing) => set({ smoothing }, true)} onCommit={onCommit} />
          <ValueSlider
            label="Size"
            value={cursor.size}
            text={`${cursor.size.toFixed(1)}×`}
            min={0.5}
            max={3}
            step={0.1}
            onPreview={(size) => set({ size }, true)}
            onCommit={onCommit}
          />
          <div className="flex items-center justify-between gap-3 text-[12.5px]">
            <span>Style</span>
            <Select
              className="w-[150px]"
              aria-label="Style"
              value={cursor.look}
              options={cursorLooks}
              onValueChange={(look) => set({ look: look as CursorLook })}
            />
          </div>
          <label className={switchRowClass}>
            <span>Hide when still</span>
            <Switch
              checked={cursor.hide_idle_seconds !== null}
              onCheckedChange={(on) => set({ hide_idle_seconds: on ? hideWhenStillSeconds : null })}
            />
          </label>
          {cursor.hide_idle_seconds !== null && (
            <ValueSlider
              label="Fades after"
              value={cursor.hide_idle_seconds}
              text={`${cursor.hide_idle_seconds.toFixed(1)} s`}
              min={0.5}
              max={10}
              step={0.5}
              onPreview={(seconds) => set({ hide_idle_seconds: seconds }, true)}
              onCommit={onCommit}
            />
          )}
          <label className={switchRowClass}>
            <span>Motion blur on fast moves</span>
            <Switch checked={cursor.motion_blur} onCheckedChange={(motion_blur) => set({ motion_blur })} />
          </label>
          <Hint>The cursor is drawn when you export; the preview shows the recording as it is.</Hint>
        </>
      )}
    </PanelSection>
  );
}
