// The editor's outline while it loads: header bar, preview, timeline card and side panel. The router
// shows it too while the editor's own code loads, so it stands in the first frame after navigation.

import { Skeleton } from "../ui/skeleton";

export function EditorSkeleton() {
  return (
    <div className="flex h-full min-h-[560px] flex-col gap-3 p-3" aria-busy="true" aria-label="Loading editor">
      <Skeleton className="h-12 rounded-xl" />
      <div className="flex min-h-0 flex-1 gap-3">
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <Skeleton className="flex-1 rounded-xl" />
          <Skeleton className="h-36 rounded-xl" />
        </div>
        <Skeleton className="w-[300px] rounded-xl" />
      </div>
    </div>
  );
}
