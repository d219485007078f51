// Settings opened from the editor to turn a feature on lead back to it, and only to an editor's route.

export function editorToReturnTo(back: string | null): string | null {
  if (!back || !/^\/(editor\/[A-Za-z0-9-]+|projects\/[A-Za-z0-9-]+\/clips\/[A-Za-z0-9-]+)$/.test(back)) return null;
  return back;
}
