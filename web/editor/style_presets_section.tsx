// Style presets in the "Frame" tab: a named look (frame, cursor, zoom setting and export choice) saved
// from this edit and applied to any recording.

import { useEffect, useState } from "react";

import { api } from "../data/commands";
import { notice, showErrorToast } from "../data/notices";
import { useStylePresets } from "../data/queries";
import { useSettings } from "../data/settings";
import type { PresetStore } from "../data/types";
import { Button } from "../ui/button";
import { Input } from "../ui/input";
import { Select } from "../ui/select";
import { Switch } from "../ui/switch";
import { applyStylePreset, matchStylePreset, normaliseCursor, styleContentFromEdit, type ExportChoice, type ExportPreset } from "./edit";
import { Hint, PanelSection } from "./fields";
import type { TabProps } from "./panel_props";
import { exportPresetLabels } from "../library/export_request";

export function StylePresetsSection({
  recording,
  edit,
  onApply,
  choice,
  onChoiceChange,
}: TabProps & { choice: ExportChoice; onChoiceChange: (choice: ExportChoice) => void }) {
  const presets = useStylePresets();
  const { settings } = useSettings();
  const store = presets.data;
  const [chosen, setChosen] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const list = store?.presets ?? [];
  const shown = chosen ?? matchStylePreset(edit, list, recording.cursor_drawn);
  const preset = list.find((entry) => entry.id === shown);
  useEffect(() => {
    if (chosen && !list.some((entry) => entry.id === chosen)) setChosen(null);
  }, [chosen, list]);

  const run = async (action: () => Promise<void>, failure: string) => {
    setBusy(true);
    try {
      await action();
    } catch (error) {
      showErrorToast(error, failure);
    } finally {
      setBusy(false);
    }
  };
  const keep = (next: PresetStore) => {
    presets.store(next);
  };
  const lessMotion = Boolean(settings?.recording.less_motion);

  const applyChosen = () => {
    if (!preset || preset.invalid) return;
    onApply(applyStylePreset(edit, preset, recording.cursor_drawn));
    const exported = preset.export as ExportChoice | undefined;
    if (exported) onChoiceChange({ ...choice, ...exported });
    const cursor = recording.cursor_drawn && normaliseCursor(preset.cursor) ? ", cursor" : "";
    const gentle = (preset.zoom as { less_motion?: boolean } | undefined)?.less_motion ? ", gentler zooms" : "";
    const label = exportPresetLabels[(exported?.preset ?? choice.preset) as ExportPreset] ?? "";
    notice.success(`Applied “${preset.name}”`, { description: `Frame${cursor}${gentle} and ${label} export. Undo with Ctrl+Z.` });
  };

  return (
    <PanelSection title="Style presets">
      {list.length === 0 && <Hint>Save this frame, cursor, zoom setting and export choice under a name, then apply it to any recording.</Hint>}
      {list.length > 0 && (
        <div className="flex gap-1.5">
          <Select
            aria-label="Style preset"
            className="flex-1"
            placeholder="Choose a preset"
            value={shown ?? undefined}
            options={list.map((entry) => ({
              value: entry.id,
              label: `${entry.name}${entry.id === store?.default_id ? " ★" : ""}${entry.invalid ? " (can't be applied)" : ""}`,
            }))}
            onValueChange={setChosen}
          />
          <Button size="sm" disabled={!preset || preset.invalid || busy} onClick={applyChosen}>
            Apply
          </Button>
        </div>
      )}
      <form
        className="flex gap-1.5"
        onSubmit={(event) => {
          event.preventDefault();
          if (name.trim() === "") return;
          void run(async () => {
            const saved = await api.saveStylePreset(null, styleContentFromEdit(name, edit, choice, lessMotion) as never);
            keep(saved.presets);
            setChosen(saved.id);
            setName("");
            notice.success("Style preset saved");
          }, "Couldn't save the preset");
        }}
      >
        <Input aria-label="Name this look" placeholder="Name this look" maxLength={40} value={name} onChange={(event) => setName(event.target.value)} className="h-8 flex-1 text-[12.5px]" />
        <Button size="sm" type="submit" disabled={name.trim() === "" || busy}>
          Save
        </Button>
      </form>
      {preset && (
        <>
          <label className="flex items-center justify-between text-[12.5px]">
            Default for new recordings
            <Switch
              checked={store?.default_id === preset.id}
              disabled={busy}
              onCheckedChange={(on) =>
                void run(async () => {
                  keep(await api.setDefaultStylePreset(on ? preset.id : null));
                }, "Couldn't change the default")
              }
            />
          </label>
          <div className="flex flex-wrap gap-1">
            <Button
              size="xs"
              disabled={busy}
              onClick={() =>
                void run(async () => {
                  const saved = await api.saveStylePreset(preset.id, styleContentFromEdit(preset.name, edit, choice, lessMotion) as never);
                  keep(saved.presets);
                  notice.success(`Updated “${preset.name}”`);
                }, "Couldn't update the preset")
              }
            >
              Update with current look
            </Button>
            <Button
              size="xs"
              disabled={busy}
              onClick={() =>
                void run(async () => {
                  const path = await api.exportStylePreset(preset.id);
                  if (path) notice.success("Preset exported", { description: path });
                }, "Couldn't export the preset")
              }
            >
              Export…
            </Button>
            <Button
              size="xs"
              variant="danger-ghost"
              disabled={busy}
              onClick={() =>
                void run(async () => {
                  keep(await api.deleteStylePreset(preset.id));
                  setChosen(null);
                }, "Couldn't delete the preset")
              }
            >
              Delete
            </Button>
          </div>
        </>
      )}
      <Button
        size="xs"
        variant="ghost"
        className="self-start"
        disabled={busy}
        onClick={() =>
          void run(async () => {
            const imported = await api.importStylePreset();
            if (!imported) return;
            keep(imported.presets);
            setChosen(imported.id);
            notice.success("Preset imported", { description: "Apply it to use its look on this recording." });
          }, "Couldn't import the preset")
        }
      >
        Import…
      </Button>
    </PanelSection>
  );
}
