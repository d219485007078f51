// Window-drag regions: the title bar is drawn over the page, so the page tells the shell where a
// press moves the window. The nearest element carrying the attribute decides; "false" opts out.
export const dragRegion = { "data-kovane-drag-region": "" } as const;
export const noDragRegion = { "data-kovane-drag-region": "false" } as const;
