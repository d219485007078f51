// The route "/": recovery, the next recording's defaults, capture cards, recent work and system status.

import { useSettingsQuery } from "../../data/queries";
import { PageContainer } from "../../ui/page";
import { Skeleton } from "../../ui/skeleton";
import { CaptureCards } from "./capture_cards";
import { audioSummary, qualityLabels, resolutionLabels } from "./labels";
import { RecentRecordings } from "./recent_recordings";
import { RecentScreenshots } from "./recent_screenshots";
import { RecoveryBanner } from "./recovery";
import { QuickActions, SystemStatus } from "./side_panels";

export function HomeHero() {
  const { data: settings } = useSettingsQuery();
  const recording = settings?.recording;
  return (
    <div>
      <h1 className="text-[26px] font-semibold tracking-[-0.02em] text-balance">Record. Capture. Create.</h1>
      {recording ? (
        <p role="note" aria-label="Next recording defaults" className="mt-1 font-mono text-[12px] text-muted-foreground">
          {resolutionLabels[recording.resolution ?? ""] ?? recording.resolution} · {recording.fps} fps ·{" "}
          {qualityLabels[recording.quality ?? ""] ?? recording.quality} quality ·{" "}
          {audioSummary(recording.system_audio, recording.microphone)}
        </p>
      ) : (
        <Skeleton className="mt-1.5 h-4 w-72" />
      )}
    </div>
  );
}

export function HomeScreen() {
  return (
    <PageContainer className="@container flex flex-col gap-6 pt-4">
      <RecoveryBanner />
      <div className="flex flex-col gap-4">
        <HomeHero />
        <CaptureCards />
      </div>
      <div className="grid gap-6 @min-[56rem]:grid-cols-[minmax(0,1fr)_320px]">
        <RecentRecordings />
        <div className="flex flex-col gap-6">
          <QuickActions />
          <SystemStatus />
        </div>
      </div>
      <RecentScreenshots />
    </PageContainer>
  );
}
