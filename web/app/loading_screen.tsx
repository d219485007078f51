import { useEffect, useState } from "react";

import { dragRegion } from "../ui/drag_region";
import { Skeleton } from "../ui/skeleton";

// Empty at first, so a fast start never flashes the skeleton of the shell.
export function LoadingScreen() {
  const [showSkeleton, setShowSkeleton] = useState(false);
  useEffect(() => {
    const timer = window.setTimeout(() => setShowSkeleton(true), 300);
    return () => window.clearTimeout(timer);
  }, []);

  return (
    <div className="drag-region flex h-full" {...dragRegion} aria-busy="true" aria-label="Loading kovane capture">
      {showSkeleton && (
        <>
          <div className="flex w-[220px] shrink-0 flex-col gap-2 border-r px-3 pt-14">
            {Array.from({ length: 8 }, (_, index) => (
              <Skeleton key={index} className="h-7" />
            ))}
          </div>
          <div className="content-bg flex flex-1 flex-col gap-4 p-7 pt-16">
            <Skeleton className="h-8 w-72" />
            <div className="grid grid-cols-[5fr_8fr] gap-3">
              <Skeleton className="h-[148px] rounded-2xl" />
              <Skeleton className="h-[148px] rounded-2xl" />
            </div>
            <Skeleton className="h-48 rounded-2xl" />
          </div>
        </>
      )}
    </div>
  );
}
