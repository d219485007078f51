// The "Frame" tab: the styled frame around the recording, its background, spacing and shape.

import { chosenPictureProblem, useChosenPicture } from "../data/chosen_picture";
import { api } from "../data/commands";
import { showErrorToast } from "../data/notices";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { SegmentedControl } from "../ui/segmented_control";
import { Switch } from "../ui/switch";
import {
  aroundImageColours,
  backgroundSwatches,
  defaultFrame,
  editsEqual,
  frameDevices,
  type Background,
  type ExportChoice,
  type FrameStyle,
} from "./edit";
import { Hint, PanelSection, PercentSlider } from "./fields";
import { Select } from "../ui/select";
import { switchRowClass, type TabProps } from "./panel_props";
import { backgroundCss } from "./stage";
import { StylePresetsSection } from "./style_presets_section";

const shapes = [
  { value: "auto", label: "Match video", ratio: null },
  { value: "16:9", label: "16:9", ratio: 16 / 9 },
  { value: "4:3", label: "4:3", ratio: 4 / 3 },
  { value: "1:1", label: "1:1", ratio: 1 },
  { value: "9:16", label: "9:16", ratio: 9 / 16 },
];

// The preview's own reading of the image: a picture it cannot show is one the export refuses.
function BackgroundImageProblem({ path }: { path: string }) {
  const problem = chosenPictureProblem(useChosenPicture(path));
  return problem ? (
    <p className="text-[11px] text-danger" role="alert">
      {problem}
    </p>
  ) : null;
}

export function FrameTab(props: TabProps & { choice: ExportChoice; onChoiceChange: (choice: ExportChoice) => void }) {
  const { recording, edit, onApply, onPreview, onCommit } = props;
  const frame = edit.frame;
  const setFrame = (change: Partial<FrameStyle>, preview = false) => {
    if (!frame) return;
    const next = { ...edit, frame: { ...frame, ...change } };
    if (preview) onPreview(next);
    else onApply(next);
  };
  const setBackground = (background: Background) => setFrame({ background });
  const image = frame?.background.kind === "image" ? frame.background : null;
  const setImage = (change: Partial<Extract<Background, { kind: "image" }>>, preview = false) => {
    if (image) setFrame({ background: { ...image, ...change } }, preview);
  };
  const shape = frame?.aspect ? (shapes.find((entry) => entry.ratio && Math.abs(entry.ratio - frame.aspect!) <= 0.01)?.value ?? "auto") : "auto";
  const chooseImage = async () => {
    try {
      const chosen = await api.chooseMedia("image");
      if (!chosen) return;
      // Put on the frame as it stands once the file is chosen.
      onApply((current) => {
        if (!current.frame) return current;
        const previous = current.frame.background.kind === "image" ? current.frame.background : null;
        const background: Background = { kind: "image", path: chosen.path, fit: previous?.fit ?? "fill", blur: previous?.blur ?? 0, color: previous?.color ?? "#000000" };
        return { ...current, frame: { ...current.frame, background } };
      });
    } catch (error) {
      showErrorToast(error, "Couldn't use that image");
    }
  };
  return (
    <>
    <StylePresetsSection {...props} />
    <PanelSection title="Styled frame">
      <label className={switchRowClass}>
        <span>
          Styled frame
          <Hint>Place the recording on a background.</Hint>
        </span>
        <Switch checked={frame !== null} onCheckedChange={(on) => onApply({ ...edit, frame: on ? defaultFrame(recording.device_kind) : null })} />
      </label>
      {frame && (
        <>
          {recording.device_kind && (
            <div className="flex flex-col gap-1">
              <div className="flex items-center justify-between gap-3 text-[12.5px]">
                <span>Device</span>
                <Select
                  className="w-[150px]"
                  aria-label="Device"
                  value={frame.device ?? "none"}
                  options={frameDevices}
                  onValueChange={(value) => setFrame({ device: value === "none" ? null : value })}
                />
              </div>
              <Hint>A plain device outline drawn around the screen.</Hint>
            </div>
          )}
          <div className="flex flex-wrap gap-1.5" role="group" aria-label="Background">
            {backgroundSwatches.map((swatch) => (
              <button
                key={swatch.id}
                type="button"
                aria-label={swatch.label}
                aria-pressed={editsEqual(frame.background, swatch.background)}
                onClick={() => setBackground({ ...swatch.background })}
                className={cn("size-8 rounded-md border border-border", editsEqual(frame.background, swatch.background) && "outline-2 outline-ring")}
                style={{ background: backgroundCss(swatch.background) }}
              />
            ))}
          </div>
          <div className="flex gap-1.5">
            <Button size="xs" onClick={chooseImage}>
              {frame.background.kind === "image" ? "Another Image…" : "Image…"}
            </Button>
            <Button size="xs" onClick={() => setBackground({ kind: "transparent" })}>
              Transparent
            </Button>
          </div>
          {image && (
            <>
              <BackgroundImageProblem path={image.path} />
              <SegmentedControl
                size="sm"
                aria-label="Image fit"
                value={image.fit}
                options={[
                  { value: "fill", label: "Fill" },
                  { value: "fit", label: "Fit" },
                ]}
                onValueChange={(fit) => setImage({ fit: fit as "fill" | "fit" })}
              />
              <PercentSlider label="Blur" value={image.blur} step={5} onPreview={(blur) => setImage({ blur }, true)} onCommit={onCommit} />
              {image.fit === "fit" && (
                <div className="flex items-center justify-between gap-3 text-[12.5px]">
                  <span>Around the image</span>
                  <div className="flex gap-1" role="group" aria-label="Around the image">
                    {aroundImageColours.map((colour) => (
                      <button
                        key={colour}
                        type="button"
                        aria-label={colour}
                        title={colour}
                        aria-pressed={image.color.toLowerCase() === colour}
                        onClick={() => setImage({ color: colour })}
                        className="size-5 rounded-full border border-black/20 aria-pressed:outline-2 aria-pressed:outline-ring"
                        style={{ background: colour }}
                      />
                    ))}
                  </div>
                </div>
              )}
            </>
          )}
          {frame.background.kind === "transparent" && (
            <Hint>Exports as ProRes 4444 (.mov) or a PNG frame — the formats that keep transparency.</Hint>
          )}
          <PercentSlider label="Padding" value={frame.padding} max={25} onPreview={(padding) => setFrame({ padding }, true)} onCommit={onCommit} />
          <PercentSlider label="Corners" value={frame.radius} max={25} onPreview={(radius) => setFrame({ radius }, true)} onCommit={onCommit} />
          <PercentSlider label="Shadow" value={frame.shadow} onPreview={(shadow) => setFrame({ shadow }, true)} onCommit={onCommit} />
          <SegmentedControl
            size="sm"
            aria-label="Shape"
            value={shape}
            options={shapes.map(({ value, label }) => ({ value, label }))}
            onValueChange={(value) => setFrame({ aspect: shapes.find((entry) => entry.value === value)?.ratio ?? null })}
          />
          <Hint>The frame grows to this shape; the recording itself is never cropped or shrunk to fit.</Hint>
        </>
      )}
    </PanelSection>
    </>
  );
}
